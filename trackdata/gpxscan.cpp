// trackdata/gpxscan.cpp -- GPX track points by keyword, over a mapped file.
#include "gpxscan.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kqstring.h"
#include "zerutime.h"

namespace {

constexpr double radiansPerDegree = 0.017453292519943295;

// Elevation and time values hold at most 31 characters: their end tag must
// begin within 32 positions after the opening tag.
constexpr int valueWindow = 32;

// Copies the value after an opening tag at `value` up to its end tag into
// dst (32 bytes). The end tag must begin within the value window and before
// the element's end `limit` (so a value is never taken from the next
// element). Returns the position just past the end tag, or null when it is
// not found: the element then fails, since a value that cannot be read
// whole would otherwise pass as a missing elevation of 0.
const char* copyValue(const char* value, const char* limit, const char* end, const char* endTag,
                      int endTagLength, char* dst) {
  const long room = limit - value;
  for (int k = 0; k < valueWindow && k < room; ++k) {
    if (gpxKeywordAt(value + k, end, endTag, endTagLength, 1)) {
      std::memcpy(dst, value, k);
      dst[k] = '\0';
      return value + k + endTagLength;
    }
  }
  return nullptr;
}

}  // namespace

bool gpxKeywordAt(const char* text, const char* end, const char* keyword, int n, int fold) {
  return text < end && end - text >= n && kqStrNCmp(text, keyword, n, fold) == 0;
}

int scanTrackPoint(const tzEllipsoid* ellipsoid, const char* element, int length, const char* end,
                   gpsLoc* point) {
  char lat[256] = "", lon[256] = "", ele[valueWindow] = "", time[valueWindow] = "";
  const char* limit = element + length;  // the '<' of "</trkpt>"
  const char* p = element + 6;           // just after "<trkpt"
  while (p < limit) {
    if (gpxKeywordAt(p, end, "lat=", 4, 1)) {
      p = kqNextFieldN(p + 4, end, lat, sizeof lat);
      if (!p) return gpxLatAtLineEnd;
    } else if (gpxKeywordAt(p, end, "lon=", 4, 1)) {
      p = kqNextFieldN(p + 4, end, lon, sizeof lon);
      if (!p) return gpxLonAtLineEnd;
    } else if (gpxKeywordAt(p, end, "<ele>", 5, 1)) {
      p = copyValue(p + 5, limit, end, "</ele>", 6, ele);
      if (!p) return gpxPointBad;
    } else if (gpxKeywordAt(p, end, "<time>", 6, 1)) {
      p = copyValue(p + 6, limit, end, "</time>", 7, time);
      if (!p) return gpxPointBad;
    } else {
      ++p;
    }
  }
  if (!lat[0] || !lon[0] || !time[0]) return gpxPointBad;

  // Text that is no number reads as 0; numbers out of range (1e999, inf,
  // nan, beyond the poles or the date line, elevations whose centimetres do
  // not fit in 32 bits) fail the element rather than pack nonsense.
  const double latLon[2] = {std::strtod(lat, nullptr), std::strtod(lon, nullptr)};
  if (!(std::fabs(latLon[0]) <= 90.0) || !(std::fabs(latLon[1]) <= 180.0)) return gpxPointBad;
  const double centimetres = std::trunc((std::strtod(ele, nullptr) + 0.005) * 100);
  if (!(centimetres >= -2147483648.0 && centimetres <= 2147483647.0)) return gpxPointBad;

  const double radians[2] = {latLon[0] * radiansPerDegree, latLon[1] * radiansPerDegree};
  tzLatLonToPacked(ellipsoid, radians, &point->position, nullptr);
  point->elevation = std::int32_t(centimetres);
  point->time = gpxTimeToSecs(time);
  return point->time == zeruBadTime ? gpxPointBad : gpxPointOk;
}

void gpxScanStart(gpxScan* scan, const char* base, int size, int variant) {
  scan->base = base;
  scan->end = base + (size > 0 ? size : 0);
  scan->next = base;
  scan->variant = variant;
}

int gpxNextElement(gpxScan* scan, const tzEllipsoid* ellipsoid, gpsLoc* point, int* offset,
                   int* code) {
  const bool exact = scan->variant == gpxScanExactTag;
  const char* const end = scan->end;
  for (const char* p = scan->next; p < end; ++p) {
    if (!gpxKeywordAt(p, end, exact ? "<trkpt " : "<trkpt", exact ? 7 : 6, !exact)) continue;
    const long room = end - p;
    int i = 0;
    while (i < gpxElementWindow && i < room && !gpxKeywordAt(p + i, end, "</trkpt>", 8, 1)) ++i;
    const bool found = i < gpxElementWindow && i < room;
    if (!found) i = gpxElementWindow;
    // Past "</trkpt>", or 520 bytes past the start of an element without an
    // end in the window (any "<trkpt" inside those bytes is passed over).
    scan->next = room > i + 8 ? p + i + 8 : end;
    *offset = int(p - scan->base);
    *code = found ? scanTrackPoint(ellipsoid, p, i, end, point) : gpxNoEndTag;
    return *code == gpxPointOk ? gpxScanPoint : gpxScanFailed;
  }
  scan->next = end;
  return gpxScanEnd;
}
