// gpxfixture.h -- small GPX track logs for the whole-tool tests of trailbase
// and geostamp. Times are made with the C library's UTC calendar, not with
// the suite's own, so the tests check the suite against an outside clock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace gpxfix {

// 1990-01-01 00:00:00 UTC as a Unix time: the suite's epoch.
constexpr long long unixEpoch1990 = 631152000;

inline std::uint32_t secs(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return static_cast<std::uint32_t>(timegm(&tm) - unixEpoch1990);
}

// "2014-02-19T09:05:03Z" (gpx) or "2014:02:19 09:05:03" (exif).
inline std::string text(std::uint32_t t, bool exif = false) {
  std::time_t u = static_cast<std::time_t>(t + unixEpoch1990);
  std::tm tm{};
  gmtime_r(&u, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, exif ? "%Y:%m:%d %H:%M:%S" : "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// "2014-02-19  9:05:03": the tools' own form, hour padded with a blank.
inline std::string shown(std::uint32_t t) {
  std::time_t u = static_cast<std::time_t>(t + unixEpoch1990);
  std::tm tm{};
  gmtime_r(&u, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %2d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

struct pt {
  double lat, lon;  // degrees
  double ele;       // metres
  std::uint32_t t;  // seconds since 1990
};

inline std::string trkpt(const pt& p) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%.3f</ele><time>%s</time></trkpt>\n", p.lat,
                p.lon, p.ele, text(p.t).c_str());
  return buf;
}

// A whole document around `body` (track-point elements or anything else).
inline std::string docText(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"solvane tests\">\n<trk><trkseg>\n" +
         body + "</trkseg></trk>\n</gpx>\n";
}

inline std::string doc(const std::vector<pt>& points) {
  std::string body;
  for (const pt& p : points) body += trkpt(p);
  return docText(body);
}

}  // namespace gpxfix
