/*
 * Checks the text forms of track points: pointToText's fixed-width line of latitude, longitude,
 * elevation and time; latLonToText in decimal degrees or in degrees and minutes; pointToGpx, whose
 * trkpt line scanTrackPoint reads back to the same point; and extentToText. The helpers pack
 * degree coordinates on the default ellipsoid, so every row can be written in plain degrees.
 */
#include "pointtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gpxscan.h"

namespace {

constexpr double radiansPerDegree = 0.017453292519943295;

// tzLatLonToPacked takes radians with latitude first, so the degrees are converted before packing.
tzPacked packedAt(double latDeg, double lonDeg) {
  const double latLon[2] = {latDeg * radiansPerDegree, lonDeg * radiansPerDegree};
  tzPacked p;
  tzLatLonToPacked(tzDefaultEllipsoid(), latLon, &p, nullptr);
  return p;
}

// Elevation is in hundredths of a metre, as the rows show: 29540 prints 295.40 and -1234 prints
// -12.34.
gpsLoc pointAt(double latDeg, double lonDeg, std::int32_t elevation, std::uint32_t time) {
  gpsLoc p;
  p.position = packedAt(latDeg, lonDeg);
  p.elevation = elevation;
  p.time = time;
  return p;
}

}  // namespace

TEST(PointText, Line) {
  const tzEllipsoid* e = tzDefaultEllipsoid();
  // Times count seconds from 1990-01-01 0:00:00, which is what time 0 prints. 761648703 is 16251 s
  // before 761664954, so it prints 9:05:03 instead of 13:35:54. The hour is padded with a blank,
  // not a zero.
  struct { gpsLoc point; const char* text; } const rows[] = {
      {pointAt(46.05, 14.51, 29540, 761664954), " 46.050000   14.510000  295.40 2014-02-19 13:35:54"},
      {pointAt(-33.9, -70.25, -1234, 761648703), "-33.900000  -70.250000  -12.34 2014-02-19  9:05:03"},
      {gpsLoc{{0, 0}, 0, 0}, "  0.000000    0.000000    0.00 1990-01-01  0:00:00"},  // no position
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_STREQ(pointToText(e, &r.point), r.text);
  }
}

// A non-zero minutes flag prints degrees:minutes with three decimals, so 46.5 becomes 46:30.000.
// The minus sign is kept when the whole degrees are 0.
TEST(PointText, LatLonInDegreesAndMinutes) {
  struct { double lat, lon; int minutes; const char* text; } const rows[] = {
      {46.5, -13.25, 0, " 46.500000  -13.250000"},
      {46.5, -13.25, 1, " 46:30.000  -13:15.000"},
      {-0.5, -0.25, 1, " -0:30.000   -0:15.000"},  // regression: the sign of less than 1 deg
      {0.5, 0.25, 1, "  0:30.000    0:15.000"},
      {-89.75, -179.5, 1, "-89:45.000 -179:30.000"},
      {10 + 59.9996 / 60, 0, 1, " 10:60.000    0:00.000"},  // rounding not carried
      {0, 0, 7, "  0:00.000    0:00.000"},  // any non-zero flag
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // latLonToText also takes radians, latitude first.
    const double latLon[2] = {r.lat * radiansPerDegree, r.lon * radiansPerDegree};
    EXPECT_STREQ(latLonToText(latLon, r.minutes), r.text);
  }
}

// The GPX line must scan back to the same time, elevation and position, even though its hour is
// blank-padded.
TEST(PointText, GpxLineScansBack) {
  const tzEllipsoid* e = tzDefaultEllipsoid();
  const gpsLoc point = pointAt(46.05, 14.51, 29540, 761648703);
  const std::string line = pointToGpx(e, &point);
  EXPECT_EQ(line,
            "<trkpt lat=\"46.050000\" lon=\"14.510000\"><ele>295.40</ele>"
            "<time>2014-02-19T 9:05:03Z</time></trkpt>");
  gpsLoc back{};
  // scanTrackPoint gets the start of the line, the length up to the closing tag, and the end of
  // the buffer. It returns 0 on success.
  const int length = int(line.find("</trkpt>"));
  ASSERT_EQ(scanTrackPoint(e, line.data(), length, line.data() + line.size(), &back), 0);
  EXPECT_EQ(back.time, point.time);  // the blank after 'T' reads back
  EXPECT_EQ(back.elevation, point.elevation);
  EXPECT_STREQ(pointToText(e, &back), pointToText(e, &point));
}

// extentToText prints the centre, then a whole number of metres. A zero extent prints 0, 1e-4
// prints 637, and 2.0, the whole sphere, prints 17732997.
TEST(PointText, Extent) {
  const tzEllipsoid* e = tzDefaultEllipsoid();
  struct { extent value; const char* text; } const rows[] = {
      {{packedAt(46.05, 14.51), 0.0}, " 46.050000   14.510000 0"},
      {{{0, 0}, 2.0}, "  0.000000    0.000000 17732997"},  // whole sphere, centre without position
      {{packedAt(-10, 20), 1e-4}, "-10.000000   20.000000 637"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_STREQ(extentToText(e, &r.value), r.text);
  }
}
