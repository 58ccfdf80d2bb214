// trailbase on logs shaped as real devices and apps write them, read back
// through baseview: times with zone offsets and fractions, points with long
// extension data, and every sample log against gpsbabel's reading of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "gpxfixture.h"
#include "toolrun.h"

namespace {

using testkit::runTool;
using testkit::writeFile;

struct dumped {
  double lat, lon, ele;
  std::string time;  // UTC, as the tools show it: "2014-02-19  9:05:03"
};

// The points of a database as baseview -p lists them, in table order.
std::vector<dumped> dumpPoints(const std::string& dbPath) {
  auto r = runTool("baseview", {"-p", dbPath});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<dumped> points;
  const std::regex line(R"(^ *\d+ +(-?[\d.]+) +(-?[\d.]+) +(-?[\d.]+) (\d{4}-\d\d-\d\d [ \d]\d:\d\d:\d\d) \()");
  std::smatch m;
  for (std::size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string text = r.out.substr(start, end - start);
    if (std::regex_search(text, m, line))
      points.push_back({std::atof(m[1].str().c_str()), std::atof(m[2].str().c_str()),
                        std::atof(m[3].str().c_str()), m[4].str()});
  }
  return points;
}

// Runs trailbase on one log and returns the database's points.
std::vector<dumped> build(const testkit::tempDir& tmp, const std::string& gpx) {
  writeFile(tmp / "log.gpx", gpx);
  auto r = runTool("trailbase", {tmp / "log.gpx", tmp / "log.zeru"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("failed pts: 0\n"), std::string::npos) << r.err;
  return dumpPoints(tmp / "log.zeru");
}

// OpenTracks and other phone apps: local times with milliseconds and the
// zone offset, here +01:00 across midnight and the turn of the year.
TEST(TrailbaseRealLogs, PhoneAppTimesWithZoneOffset) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
      "<gpx version=\"1.1\" creator=\"OpenTracks\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
      "xmlns:opentracks=\"http://opentracksapp.com/xmlschemas/v1\">\n"
      "<trk>\n<name><![CDATA[New Year walk]]></name>\n<type><![CDATA[walking]]></type>\n<trkseg>\n";
  auto point = [](const char* lat, const char* lon, const char* time) {
    return std::string("<trkpt lat=\"") + lat + "\" lon=\"" + lon + "\">\n<ele>512.3</ele>\n<time>" +
           time + "</time>\n<extensions><opentracks:speed>1.25</opentracks:speed>"
           "<opentracks:accuracy_horizontal>3.8</opentracks:accuracy_horizontal></extensions>\n"
           "</trkpt>\n";
  };
  const std::string gpx = head + point("46.368811", "14.113942", "2025-01-01T00:58:30.250+01:00") +
                          point("46.368902", "14.114061", "2025-01-01T01:00:00.000+01:00") +
                          point("46.369017", "14.114233", "2025-01-01T01:01:15.9+01:00") +
                          "</trkseg>\n</trk>\n</gpx>\n";
  testkit::tempDir tmp;
  const std::vector<dumped> points = build(tmp, gpx);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].time, "2024-12-31 23:58:30");
  EXPECT_EQ(points[1].time, "2025-01-01  0:00:00");
  EXPECT_EQ(points[2].time, "2025-01-01  0:01:15");
  EXPECT_DOUBLE_EQ(points[0].ele, 512.30);
  EXPECT_NEAR(points[2].lat, 46.369017, 1e-6);
}

// Garmin units and Garmin Connect exports: TrackPointExtension blocks and
// more, well over the 512 bytes a point was once allowed; one point without
// extension data between them is not passed over.
TEST(TrailbaseRealLogs, GarminPointsWithLongExtensions) {
  const std::uint32_t t0 = gpxfix::secs(2024, 6, 15, 7, 59, 58);
  std::string ext =
      "<extensions>\n"
      "  <gpxtpx:TrackPointExtension>\n"
      "    <gpxtpx:atemp>21.0</gpxtpx:atemp><gpxtpx:hr>128</gpxtpx:hr><gpxtpx:cad>84</gpxtpx:cad>\n"
      "  </gpxtpx:TrackPointExtension>\n"
      "  <gpxpx:PowerExtension><gpxpx:PowerInWatts>212</gpxpx:PowerInWatts></gpxpx:PowerExtension>\n"
      "  <ns3:TrackPointExtension>\n";
  for (int k = 0; k < 20; ++k)
    ext += "    <ns3:Sensor id=\"" + std::to_string(k) + "\"><ns3:Value>0.000</ns3:Value></ns3:Sensor>\n";
  ext += "  </ns3:TrackPointExtension>\n</extensions>\n";
  ASSERT_GT(ext.size(), 1500u);
  std::string gpx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx creator=\"Garmin Connect\" version=\"1.1\">\n<trk><name>Morning ride</name><trkseg>\n";
  for (int k = 0; k < 5; ++k) {
    char open[128];
    std::snprintf(open, sizeof open, "<trkpt lat=\"46.%06d\" lon=\"14.%06d\">\n<ele>%d.5</ele>\n",
                  360000 + k * 100, 110000 + k * 100, 500 + k);
    gpx += open;
    gpx += "<time>" + gpxfix::text(t0 + std::uint32_t(k)) + "</time>\n";
    if (k != 2) gpx += ext;
    gpx += "</trkpt>\n";
  }
  gpx += "</trkseg></trk>\n</gpx>\n";
  testkit::tempDir tmp;
  const std::vector<dumped> points = build(tmp, gpx);
  ASSERT_EQ(points.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_DOUBLE_EQ(points[std::size_t(k)].ele, 500 + k + 0.5);
    EXPECT_EQ(points[std::size_t(k)].time, gpxfix::shown(t0 + std::uint32_t(k)));
  }
}

// Every sample log holds the points that gpsbabel reads from it, with the
// same times (in UTC, whole seconds) and positions, except the points
// trailbase rightly refuses: those without a time and those before 1990,
// which the database's time scale cannot hold.
TEST(TrailbaseRealLogs, SamplesReadAsGpsbabelReadsThem) {
  const std::string samples = testkit::samplesDir() + "/gpx";
  if (!testkit::exists(samples)) GTEST_SKIP() << "no sample folder " << samples;
  if (!testkit::haveProgram("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  const char* const files[] = {
      "gpsbabel_expertgps.gpx", "gpsbabel_fitwrite-track.gpx", "gpsbabel_tcxtest.gpx",
      "gpscorrelate_timeback.gpx", "gpscorrelate_track7.gpx", "gpxgo_file.gpx",
      "gpxgo_iso8859-1encoded.gpx", "gpxgo_visnjan.gpx", "gpxpy_Mojstrovka.gpx", "gpxpy_around-visnjan-with-car.gpx",
      "gpxpy_cerknicko-jezero-without-elevations.gpx", "gpxpy_cerknicko-jezero.gpx",
      "gpxpy_korita-zbevnica.gpx", "gpxpy_track-with-empty-segment.gpx",
      "gpxpy_track-with-less-sec-time.gpx", "opentracks_gpx_timezone.gpx"};
  int refused = 0, read = 0;
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string path = samples + "/" + name;
    int status = 0;
    const auto records = testkit::csvRecords(testkit::runShell(
        "TZ=UTC gpsbabel -t -i gpx -f '" + path + "' -o unicsv,utc=0 -F - 2>/dev/null", &status));
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(records.empty());
    const std::vector<std::string>& head = records[0];
    auto column = [&head](const char* title) {
      return int(std::find(head.begin(), head.end(), title) - head.begin());
    };
    const int lat = column("Latitude"), lon = column("Longitude"), date = column("Date"),
              time = column("Time");
    std::vector<dumped> want;
    for (std::size_t k = 1; k < records.size(); ++k) {
      const std::vector<std::string>& r = records[k];
      int y, mo, d, h, mi, sec;
      if (date >= int(r.size()) || time >= int(r.size()) ||
          std::sscanf(r[std::size_t(date)].c_str(), "%d/%d/%d", &y, &mo, &d) != 3 ||
          std::sscanf(r[std::size_t(time)].c_str(), "%d:%d:%d", &h, &mi, &sec) != 3 || y < 1990) {
        ++refused;  // no time, or before the epoch
        continue;
      }
      char shown[64];
      std::snprintf(shown, sizeof shown, "%04d-%02d-%02d %2d:%02d:%02d", y, mo, d, h, mi, sec);
      want.push_back({std::atof(r[std::size_t(lat)].c_str()), std::atof(r[std::size_t(lon)].c_str()),
                      0, shown});
    }
    testkit::tempDir tmp;
    auto r = runTool("trailbase", {path, tmp / "s.zeru"});
    std::vector<dumped> got;
    if (r.status == 0) got = dumpPoints(tmp / "s.zeru");
    // Tracks are sorted by start time: compare the points as sets.
    auto order = [](const dumped& a, const dumped& b) {
      return std::tie(a.time, a.lat, a.lon) < std::tie(b.time, b.lat, b.lon);
    };
    std::sort(want.begin(), want.end(), order);
    std::sort(got.begin(), got.end(), order);
    ASSERT_EQ(got.size(), want.size()) << r.err;
    for (std::size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(want[k].time);
      EXPECT_EQ(got[k].time, want[k].time);
      EXPECT_NEAR(got[k].lat, want[k].lat, 2e-6);  // 6 decimals of a 1.2 cm packed position
      EXPECT_NEAR(got[k].lon, want[k].lon, 2e-6);
    }
    read += int(got.size());
  }
  EXPECT_EQ(read, 3008);
  EXPECT_EQ(refused, 12 + 184 + 1 + 358);  // fitwrite, Mojstrovka, cerknicko, korita
}

}  // namespace
