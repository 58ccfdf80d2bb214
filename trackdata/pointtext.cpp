// trackdata/pointtext.cpp -- text formats of points, coordinates and extents.
#include "pointtext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "zerutime.h"

namespace {

constexpr double degreesPerRadian = 57.29577951308232;

// Latitude and longitude of a packed position in degrees; a value that
// holds no position leaves 0, 0.
void packedToDegrees(const tzEllipsoid* ellipsoid, tzPacked packed, double* lat, double* lon) {
  double latLon[2] = {0, 0};
  tzPackedToLatLon(ellipsoid, packed, 0, latLon);
  *lat = latLon[0] * degreesPerRadian;
  *lon = latLon[1] * degreesPerRadian;
}

// Whole degrees with the value's sign and the minutes of the absolute
// value. The sign is written as text so that values between -1 and 0
// degrees keep it ("-0"); an int cannot hold a negative zero.
void splitMinutes(double degrees, char* whole, int size, double* minutes) {
  const double magnitude = std::fabs(degrees);
  const double wholeDegrees = std::trunc(magnitude);
  std::snprintf(whole, size, "%s%.0f", degrees < 0 ? "-" : "", wholeDegrees);
  *minutes = (magnitude - wholeDegrees) * 60.0;
}

}  // namespace

const char* pointToText(const tzEllipsoid* ellipsoid, const gpsLoc* point) {
  static char text[256];
  double lat, lon;
  packedToDegrees(ellipsoid, point->position, &lat, &lon);
  int year, month, day;
  const std::uint32_t second = point->time % 86400u;
  daysToDate(int(point->time / 86400u) + zeruEpochDay, &year, &month, &day);
  std::snprintf(text, sizeof text, "%10.6f %11.6f %7.2f %04d-%02d-%02d %2d:%02d:%02d", lat, lon,
                point->elevation / 100.0, year + 1900, month + 1, day + 1, int(second / 3600),
                int(second / 60 % 60), int(second % 60));
  return text;
}

const char* latLonToText(const double latLon[2], int minutes) {
  static char text[256];
  const double lat = latLon[0] * degreesPerRadian, lon = latLon[1] * degreesPerRadian;
  if (!minutes) {
    std::snprintf(text, sizeof text, "%10.6f %11.6f", lat, lon);
    return text;
  }
  char latWhole[32], lonWhole[32];
  double latMinutes, lonMinutes;
  splitMinutes(lat, latWhole, sizeof latWhole, &latMinutes);
  splitMinutes(lon, lonWhole, sizeof lonWhole, &lonMinutes);
  std::snprintf(text, sizeof text, "%3s:%06.3f %4s:%06.3f", latWhole, latMinutes, lonWhole,
                lonMinutes);
  return text;
}

const char* pointToGpx(const tzEllipsoid* ellipsoid, const gpsLoc* point) {
  static char text[256];
  double lat, lon;
  packedToDegrees(ellipsoid, point->position, &lat, &lon);
  char time[64];
  std::snprintf(time, sizeof time, "%s", secsToText(point->time));
  if (time[10] == ' ') {
    time[10] = 'T';
    std::strcat(time, "Z");  // secsToText gives 19 characters
  }
  std::snprintf(text, sizeof text,
                "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%.2f</ele><time>%s</time></trkpt>", lat, lon,
                point->elevation / 100.0, time);
  return text;
}

const char* extentToText(const tzEllipsoid* ellipsoid, const extent* extent) {
  static char text[256];
  double lat, lon;
  packedToDegrees(ellipsoid, extent->centre, &lat, &lon);
  const double meanRadius = (ellipsoid->a + ellipsoid->a + ellipsoid->b) / 3;
  std::snprintf(text, sizeof text, "%10.6f %11.6f %.f", lat, lon,
                tzChordToArc(extent->radius) * meanRadius);
  return text;
}
