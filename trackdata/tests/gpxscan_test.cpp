#include "gpxscan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "exactbytes.h"
#include "kqmap.h"
#include "toolrun.h"

namespace {

// scanTrackPoint on a whole element text, as the element scan calls it.
int scanElement(const std::string& text, gpsLoc* point) {
  exactBytes bytes(text);
  const std::size_t close = text.find("</trkpt>") != std::string::npos ? text.find("</trkpt>")
                                                                        : text.find("</TRKPT>");
  const int length = close == std::string::npos ? int(text.size()) : int(close);
  return scanTrackPoint(tzDefaultEllipsoid(), bytes.begin(), length, bytes.end(), point);
}

const char* const goodTime = "<time>2014-02-19T13:35:54Z</time>";

std::string element(const std::string& attributes, const std::string& children) {
  return "<trkpt " + attributes + ">" + children + "</trkpt>";
}

struct scanned {
  std::vector<int> results, codes, offsets;
  std::vector<gpsLoc> points;
};

scanned scanAll(const char* base, int size, int variant) {
  scanned s;
  gpxScan scan;
  gpxScanStart(&scan, base, size, variant);
  gpsLoc point{};
  int offset = -1, code = -1, rc;
  while ((rc = gpxNextElement(&scan, tzDefaultEllipsoid(), &point, &offset, &code)) != gpxScanEnd) {
    s.results.push_back(rc);
    s.codes.push_back(code);
    s.offsets.push_back(offset);
    if (rc == gpxScanPoint) s.points.push_back(point);
  }
  return s;
}

// Maps the text as a file, as the tools do (in the guarded build the last
// byte stands right before an inaccessible page), and scans it.
scanned scanMapped(const std::string& text, int variant) {
  testkit::tempDir dir;
  testkit::writeFile(dir / "t.gpx", text);
  kqMappedFile map{};
  if (kqMapFile((dir / "t.gpx").c_str(), &map) != 0) {
    ADD_FAILURE() << "cannot map";
    return {};
  }
  scanned s = scanAll(kqMapBase(&map), kqMapSize(&map), variant);
  kqUnmapFile(&map);
  return s;
}

}  // namespace

TEST(ScanTrackPoint, ValuesAndCodes) {
  const std::string t = goodTime;
  struct { const char* note; std::string text; int code; std::int32_t elevation; } const rows[] = {
      {"complete point", element("lat=\"46.05\" lon=\"14.51\"", "<ele>295.4</ele>" + t), 0, 29540},
      {"capitals everywhere",
       "<TRKPT LAT=\"46.05\" LON=\"14.51\"><ELE>295.4</ELE><TIME>2014-02-19T13:35:54Z</TIME></TRKPT>",
       0, 29540},
      {"lon first, lat last on the line", element("lon='14.51' lat='46.05'", t), 0, 0},
      {"unquoted values", element("lat=46.05 lon=14.51 ", t), 0, 0},
      {"no elevation", element("lat=\"46.05\" lon=\"14.51\"", t), 0, 0},
      {"elevation -3.456", element("lat=\"1\" lon=\"2\"", "<ele>-3.456</ele>" + t), 0, -345},
      {"elevation 3.456", element("lat=\"1\" lon=\"2\"", "<ele>3.456</ele>" + t), 0, 346},
      {"later elevation wins", element("lat=\"1\" lon=\"2\"", "<ele>1</ele><ele>2</ele>" + t), 0, 200},
      {"elevation of 63 characters",
       element("lat=\"1\" lon=\"2\"", "<ele>" + std::string(60, '0') + "7.5</ele>" + t), 0, 750},
      {"poles and date line are in range", element("lat=\"-90\" lon=\"180\"", t), 0, 0},
      {"and so is the other side", element("lat=\"90\" lon=\"-180\"", t), 0, 0},
      {"lat ends its line", "<trkpt lat=\"46.05\"\n lon=\"14.51\">" + t + "</trkpt>", 1, 0},
      {"unquoted lat ends its line", "<trkpt lat=46.05\n lon=14.51>" + t + "</trkpt>", 1, 0},
      {"lon ends its line", "<trkpt lat=\"46.05\" lon=\"14.51\"\r\n>" + t + "</trkpt>", 2, 0},
      {"time with a zone offset",
       element("lat=\"1\" lon=\"2\"", "<time>2014-02-19T14:35:54+01:00</time>"), 0, 0},
      {"microseconds and an offset: 32 characters",
       element("lat=\"1\" lon=\"2\"", "<time>2014-02-19T14:35:54.123456+01:00</time>"), 0, 0},
      {"time with an offset the reader refuses",
       element("lat=\"1\" lon=\"2\"", "<time>2014-02-19T14:35:54+01:00:00</time>"), 3, 0},
      {"no time", element("lat=\"1\" lon=\"2\"", "<ele>5</ele>"), 3, 0},
      {"empty time", element("lat=\"1\" lon=\"2\"", "<time></time>"), 3, 0},
      {"no latitude", element("lon=\"2\"", t), 3, 0},
      {"no longitude", element("lat=\"1\"", t), 3, 0},
      {"elevation of 64 characters (no end tag in the window)",
       element("lat=\"1\" lon=\"2\"", "<ele>" + std::string(61, '0') + "7.5</ele>" + t), 3, 0},
      {"time end tag only after the element",
       "<trkpt lat=\"1\" lon=\"2\"><time>2014-02-19T13:35:54Z</trkpt></time>", 3, 0},
      {"elevation without end tag", element("lat=\"1\" lon=\"2\"", "<ele>5" + t), 3, 0},
      // Out-of-range numbers fail the element instead of packing nonsense.
      {"latitude beyond the pole", element("lat=\"90.000001\" lon=\"2\"", t), 3, 0},
      {"longitude beyond the date line", element("lat=\"1\" lon=\"-180.5\"", t), 3, 0},
      {"latitude 1e999", element("lat=\"1e999\" lon=\"2\"", t), 3, 0},
      {"longitude inf", element("lat=\"1\" lon=\"inf\"", t), 3, 0},
      {"latitude nan", element("lat=\"nan\" lon=\"2\"", t), 3, 0},
      {"elevation 1e999", element("lat=\"1\" lon=\"2\"", "<ele>1e999</ele>" + t), 3, 0},
      {"elevation -inf", element("lat=\"1\" lon=\"2\"", "<ele>-inf</ele>" + t), 3, 0},
      {"elevation nan", element("lat=\"1\" lon=\"2\"", "<ele>nan</ele>" + t), 3, 0},
      {"elevation beyond 32-bit centimetres", element("lat=\"1\" lon=\"2\"", "<ele>21474836.48</ele>" + t), 3, 0},
      {"largest elevation", element("lat=\"1\" lon=\"2\"", "<ele>21474836.47</ele>" + t), 0, 2147483647},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    gpsLoc point{};
    ASSERT_EQ(scanElement(r.text, &point), r.code);
    if (r.code == 0) {
      EXPECT_EQ(point.elevation, r.elevation);
      EXPECT_EQ(point.time, 761664954u);
    }
  }
}

TEST(ScanTrackPoint, PositionUsesTheEllipsoid) {
  gpsLoc point{};
  ASSERT_EQ(scanElement(element("lat=\"46.05\" lon=\"14.51\"", goodTime), &point), 0);
  const double latLon[2] = {46.05 * 0.017453292519943295, 14.51 * 0.017453292519943295};
  tzPacked expect;
  tzLatLonToPacked(tzDefaultEllipsoid(), latLon, &expect, nullptr);
  EXPECT_EQ(point.position.w0, expect.w0);
  EXPECT_EQ(point.position.w1, expect.w1);
}

TEST(ScanTrackPoint, ValuesStopAtTheEndOfTheBytes) {
  // Elements cut right after a value: the field and value copies meet the
  // end of the bytes as a line end and never read beyond it.
  const char* const cuts[] = {
      "<trkpt lat=\"46.05",  // quoted field open at the end
      "<trkpt lat=46.05",
      "<trkpt lat=\"1\" lon=\"2\"><ele>12",
      "<trkpt lat=\"1\" lon=\"2\"><time>2014-02-19T13:35:54Z</tim",
      "<trkpt lat=",
  };
  for (const char* text : cuts) {
    SCOPED_TRACE(text);
    exactBytes bytes(text);
    gpsLoc point{};
    EXPECT_NE(scanTrackPoint(tzDefaultEllipsoid(), bytes.begin(), bytes.size, bytes.end(), &point), 0);
  }
}

TEST(ElementScan, CountsFailuresAndGoesOn) {
  const std::string good = element("lat=\"46.05\" lon=\"14.51\"", "<ele>1</ele>" + std::string(goodTime));
  const std::string bad = element("lat=\"46.05\" lon=\"14.51\"", "<ele>1</ele>");
  const std::string file = "<gpx><trk><trkseg>\n" + good + "\n" + bad + "\n" + good + "\n</trkseg>";
  const scanned s = scanMapped(file, gpxScanAnyCase);
  ASSERT_EQ(s.results, (std::vector<int>{gpxScanPoint, gpxScanFailed, gpxScanPoint}));
  EXPECT_EQ(s.codes, (std::vector<int>{0, 3, 0}));
  const int first = int(file.find("<trkpt"));
  const int second = first + int(good.size()) + 1;
  EXPECT_EQ(s.offsets, (std::vector<int>{first, second, second + int(bad.size()) + 1}));
  EXPECT_EQ(s.points.size(), 2u);
}

TEST(ElementScan, EmptyElementStandsAlone) {
  // <trkpt .../> holds no time: it fails by itself, and the next element
  // keeps its own position (joined, the first position would take the
  // second element's time).
  const std::string good = element("lat=\"46.05\" lon=\"14.51\"", goodTime);
  for (int variant : {gpxScanAnyCase, gpxScanExactTag}) {
    SCOPED_TRACE(variant);
    const std::string file = "<trkseg>\n<trkpt lat=\"1\" lon=\"2\"/>\n" + good + "\n</trkseg>";
    const scanned s = scanMapped(file, variant);
    ASSERT_EQ(s.results, (std::vector<int>{gpxScanFailed, gpxScanPoint}));
    EXPECT_EQ(s.codes[0], gpxPointBad);
    EXPECT_EQ(s.offsets, (std::vector<int>{int(file.find("<trkpt")), int(file.find(good))}));
    ASSERT_EQ(s.points.size(), 1u);
    gpsLoc alone;
    ASSERT_EQ(scanElement(good, &alone), gpxPointOk);
    EXPECT_EQ(std::memcmp(&s.points[0], &alone, sizeof alone), 0);
  }
}

TEST(ElementScan, LongElementsAndTheWindow) {
  // A Garmin-style point with 3000 bytes of extension data reads whole.
  const std::string ext = "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>128</gpxtpx:hr>" +
                          std::string(2900, ' ') + "</gpxtpx:TrackPointExtension></extensions>";
  const std::string good = element("lat=\"1\" lon=\"2\"", goodTime);
  for (int variant : {gpxScanAnyCase, gpxScanExactTag}) {
    SCOPED_TRACE(variant);
    const scanned s = scanMapped(element("lat=\"46\" lon=\"14\"", "<ele>5</ele>" + ext + goodTime), variant);
    ASSERT_EQ(s.results, (std::vector<int>{gpxScanPoint}));
    EXPECT_EQ(s.points[0].elevation, 500);
    EXPECT_EQ(s.points[0].time, 761664954u);

    // An end tag that begins at gpxElementWindow - 1 is inside the window;
    // at gpxElementWindow it is not, and the element fails alone: the good
    // element right after its end tag is still found.
    for (int at : {gpxElementWindow - 1, gpxElementWindow}) {
      SCOPED_TRACE(at);
      std::string edge = "<trkpt lat=\"1\" lon=\"2\">" + std::string(goodTime);
      edge += std::string(std::size_t(at) - edge.size(), ' ') + "</trkpt>\n" + good;
      const scanned e = scanMapped(edge, variant);
      const int first = at < gpxElementWindow ? gpxScanPoint : gpxScanFailed;
      ASSERT_EQ(e.results, (std::vector<int>{first, gpxScanPoint}));
      EXPECT_EQ(e.codes[0], at < gpxElementWindow ? gpxPointOk : gpxNoEndTag);
      EXPECT_EQ(e.offsets[1], int(edge.rfind("<trkpt")));
    }
  }
}

TEST(ElementScan, ElementWithoutEndStopsAtTheNextElement) {
  // A point cut off by a device (no "</trkpt>") and a point without
  // elevation right after it: the first fails alone and the second keeps
  // its own values. Joined, the second would take the first's elevation,
  // and a time-less second point the first one's time.
  const std::string cut = "<trkpt lat=\"1\" lon=\"2\"><ele>7</ele>" + std::string(goodTime) + "\n";
  const std::string next = element("lat=\"3\" lon=\"4\"", goodTime) + "\n";
  const std::string timeless = element("lat=\"5\" lon=\"6\"", "<ele>9</ele>") + "\n";
  for (int variant : {gpxScanAnyCase, gpxScanExactTag}) {
    SCOPED_TRACE(variant);
    const std::string file = "<trkseg>\n" + cut + next + cut + timeless + cut;
    const scanned s = scanMapped(file, variant);
    ASSERT_EQ(s.results, (std::vector<int>{gpxScanFailed, gpxScanPoint, gpxScanFailed,
                                           gpxScanFailed, gpxScanFailed}));
    EXPECT_EQ(s.codes, (std::vector<int>{gpxNoEndTag, 0, gpxNoEndTag, gpxPointBad, gpxNoEndTag}));
    gpsLoc alone;
    ASSERT_EQ(scanElement(next, &alone), gpxPointOk);
    EXPECT_EQ(std::memcmp(&s.points[0], &alone, sizeof alone), 0);
    const std::size_t second = file.find(next);
    EXPECT_EQ(s.offsets, (std::vector<int>{9, int(second), int(second + next.size()),
                                           int(second + next.size() + cut.size()),
                                           int(file.size() - cut.size())}));
  }
}

TEST(ElementScan, ExactTagVariant) {
  const std::string t = goodTime;
  const std::string file = "<TRKPT lat=\"1\" lon=\"2\">" + t + "</TRKPT>\n" +  // capitals: not seen
                           "<trkpt\nlat=\"1\" lon=\"2\">" + t + "</trkpt>\n" +   // no blank: not seen
                           "<trkpt lat=\"1\" lon=\"2\">" + t + "</TrkPt>\n";     // end tag in any case
  const scanned exact = scanMapped(file, gpxScanExactTag);
  ASSERT_EQ(exact.results, (std::vector<int>{gpxScanPoint}));
  EXPECT_EQ(exact.offsets[0], int(file.rfind("<trkpt ")));
  EXPECT_EQ(scanMapped(file, gpxScanAnyCase).points.size(), 3u);
}

TEST(ElementScan, FileEndingMidElement) {
  // Every prefix of a two-point file, mapped against the end of the
  // mapping: no read past the last byte, and each cut element fails or is
  // not seen, while the complete ones before it are found.
  const std::string good = element("lat=\"46.05\" lon=\"14.51\"", "<ele>295.4</ele>" + std::string(goodTime));
  const std::string file = good + "\n" + good;
  for (int variant : {gpxScanAnyCase, gpxScanExactTag}) {
    for (std::size_t length = 1; length <= file.size(); ++length) {
      SCOPED_TRACE(length);
      const scanned s = scanMapped(file.substr(0, length), variant);
      const std::size_t complete = length >= file.size() ? 2 : length >= good.size() ? 1 : 0;
      ASSERT_EQ(s.points.size(), complete);
      for (std::size_t k = 0; k < s.results.size(); ++k) {
        if (s.results[k] == gpxScanFailed) {
          EXPECT_EQ(s.codes[k], gpxNoEndTag);
        }
      }
    }
  }
}

TEST(ElementScan, EmptyAndTinyInputs) {
  gpxScan scan;
  gpsLoc point;
  int offset = -1, code = -1;
  gpxScanStart(&scan, nullptr, 0, gpxScanAnyCase);
  EXPECT_EQ(gpxNextElement(&scan, tzDefaultEllipsoid(), &point, &offset, &code), gpxScanEnd);
  exactBytes tag("<trkpt");
  gpxScanStart(&scan, tag.begin(), tag.size, gpxScanAnyCase);
  EXPECT_EQ(gpxNextElement(&scan, tzDefaultEllipsoid(), &point, &offset, &code), gpxScanFailed);
  EXPECT_EQ(code, gpxNoEndTag);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(gpxNextElement(&scan, tzDefaultEllipsoid(), &point, &offset, &code), gpxScanEnd);
}

TEST(ElementScan, RealWorldFiles) {
  const std::string dir = testkit::samplesDir() + "/gpx/";
  if (!testkit::exists(dir)) GTEST_SKIP() << "sample folder " << dir << " not present";
  struct { const char* file; std::size_t points, failed; } const rows[] = {
      {"gpxpy_cerknicko-jezero.gpx", 296, 0},
      {"gpxpy_cerknicko-jezero-without-elevations.gpx", 295, 1},  // last point has no time
      {"gpxpy_around-visnjan-with-car.gpx", 104, 0},  // one line, no line end
      {"gpsbabel_tcxtest.gpx", 1202, 0},              // CRLF
      {"gpscorrelate_track7.gpx", 49, 0},             // south and west, no elevations
      {"gpxpy_korita-zbevnica.gpx", 513, 358},        // points without time
      {"gpxpy_Mojstrovka.gpx", 0, 184},               // times in 1901
      {"gpxpy_track-with-less-sec-time.gpx", 2, 0},   // .000+01:00
      {"opentracks_gpx_timezone.gpx", 1, 0},          // .179+01:15
      {"gpsbabel_fitwrite-track.gpx", 52, 12},        // fractions without 'Z'; 12 points without time
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    const std::string text = testkit::readFile(dir + r.file);
    ASSERT_FALSE(text.empty());
    const scanned s = scanMapped(text, gpxScanAnyCase);
    EXPECT_EQ(s.points.size(), r.points);
    EXPECT_EQ(s.results.size() - s.points.size(), r.failed);
  }
}
