// trackdata/gpxscan.cpp -- GPX track points by keyword, over a mapped file.
#include "gpxscan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kqstring.h"
#include "zerutime.h"

namespace {



// Copies the value after an opening tag at `value` up to its end tag into
// dst (gpxValueWindow bytes). The end tag must begin within the value
// window and before the element's end `limit` (so a value is never taken
// from the next element). Returns the position just past the end tag, or null when it is
// not found: the element then fails, since a value that cannot be read
// whole would otherwise pass as a missing elevation of 0.
const char* copyValue(const char* value, const char* limit, const char* end, const char* endTag,
                      int endTagLength, char* dst) {
  const long room = limit - value;
  const char* const stop = value + (room < gpxValueWindow ? room : gpxValueWindow);
  // Only a '<' can begin the end tag: jump from one to the next.
  for (const char* q = value; q < stop; ++q) {
    q = static_cast<const char*>(std::memchr(q, '<', size_t(stop - q)));
    if (!q) break;
    if (gpxKeywordAt(q, end, endTag, endTagLength, 1)) {
      const int k = int(q - value);
      std::memcpy(dst, value, size_t(k));
      dst[k] = '\0';
      return q + endTagLength;
    }
  }
  return nullptr;
}

// A byte as kqStrNCmp compares it: ASCII capitals folded to small letters.
inline int foldedByte(char c, int fold) {
  const int b = static_cast<unsigned char>(c);
  return fold && b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b;
}

// std::strtod(text, nullptr), faster for the plain decimals that GPX files
// hold: a sign, at most 19 digits with or without a point, and nothing that
// could continue the number (an exponent, a hexadecimal prefix). When the
// digits as an integer m are at most 2^53 and there are k <= 19 digits after
// the point, m and 10^k are exact doubles and the one division m / 10^k is
// rounded correctly, so the result is the correctly rounded value that
// strtod returns (Clinger's fast path). Everything else goes to strtod.
double readNumber(const char* text) {
  static const double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                       1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                       1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // More than 19 digits may wrap m (unsigned, so defined): such texts go to
  // strtod below.
  std::uint64_t m = 0;
  const char* const whole = p;
  for (unsigned d; (d = unsigned(*p) - '0') <= 9; ++p) m = m * 10 + d;
  const long wholeDigits = p - whole;
  long fraction = 0;
  if (*p == '.') {
    const char* const part = ++p;
    for (unsigned d; (d = unsigned(*p) - '0') <= 9; ++p) m = m * 10 + d;
    fraction = p - part;
  }
  const long digits = wholeDigits + fraction;
  const int next = *p | 0x20;  // lower case of a letter
  if (digits == 0 || digits > 19 || next == 'e' || next == 'x' || m > (std::uint64_t(1) << 53))
    return std::strtod(text, nullptr);
  const double value = double(m) / powersOfTen[fraction];
  return negative ? -value : value;
}

}  // namespace

bool gpxKeywordAt(const char* text, const char* end, const char* keyword, int n, int fold) {
  if (!(text < end && end - text >= n)) return false;
  if (n <= 0) return kqStrNCmp(text, keyword, n, fold) == 0;  // no keyword of the scan
  // The compare of kqStrNCmp over n bytes, in line: the scan makes several
  // per point, most of them settled by the first or second byte.
  for (int k = 0; k < n; ++k)
    if (foldedByte(text[k], fold) != foldedByte(keyword[k], fold)) return false;
  return true;
}

namespace {

// scanTrackPoint, which also says why an element failed (*why, a gpxCause).
int scanPoint(const tzEllipsoid* ellipsoid, const char* element, int length, const char* end,
              gpsLoc* point, int* why) {
  *why = gpxCauseBadValue;
  char lat[256] = "", lon[256] = "", ele[gpxValueWindow] = "", time[gpxValueWindow] = "";
  const char* limit = element + length;  // the '<' of "</trkpt>"
  const char* p = element + 6;           // just after "<trkpt"
  while (p < limit) {
    // Every keyword begins with '<' or an 'l' in either case: bytes that
    // cannot begin one are passed over without comparing.
    p = kqFindByte3(p, limit, '<', 'l', 'L');
    if (p == limit) break;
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
  *why = !lat[0] || !lon[0] ? gpxCauseBadPosition : gpxCauseNoTime;
  if (!lat[0] || !lon[0] || !time[0]) return gpxPointBad;

  // Text that is no number reads as 0; numbers out of range (1e999, inf,
  // nan, beyond the poles or the date line, elevations whose centimetres do
  // not fit in 32 bits) fail the element rather than pack nonsense.
  const double latLon[2] = {readNumber(lat), readNumber(lon)};
  *why = gpxCauseBadPosition;
  if (!(std::fabs(latLon[0]) <= 90.0) || !(std::fabs(latLon[1]) <= 180.0)) return gpxPointBad;
  const double centimetres = std::trunc((readNumber(ele) + 0.005) * 100);
  *why = gpxCauseBadElevation;
  if (!(centimetres >= -2147483648.0 && centimetres <= 2147483647.0)) return gpxPointBad;

  const double radians[2] = {latLon[0] * tzRadiansPerDegree, latLon[1] * tzRadiansPerDegree};
  tzLatLonToPacked(ellipsoid, radians, &point->position, nullptr);
  point->elevation = std::int32_t(centimetres);
  point->time = gpxTimeToSecs(time);
  *why = point->time == zeruBadTime ? gpxCauseBadTime : gpxCauseNone;
  return point->time == zeruBadTime ? gpxPointBad : gpxPointOk;
}

}  // namespace

int scanTrackPoint(const tzEllipsoid* ellipsoid, const char* element, int length, const char* end,
                   gpsLoc* point) {
  int why;
  return scanPoint(ellipsoid, element, length, end, point, &why);
}

const char* gpxFindKeyword(const char* from, const char* end, const char* keyword, int n,
                           int fold) {
  // Jumps from one first byte to the next; the compare settles the rest.
  for (const char* p = from; p < end; ++p) {
    p = static_cast<const char*>(std::memchr(p, keyword[0], size_t(end - p)));
    if (!p) return nullptr;
    if (gpxKeywordAt(p, end, keyword, n, fold)) return p;
  }
  return nullptr;
}

void gpxScanStart(gpxScan* scan, const char* base, int size, int variant) {
  scan->base = base;
  scan->end = base + (size > 0 ? size : 0);
  scan->next = base;
  scan->variant = variant;
  scan->cause = gpxCauseNone;
}

int gpxNextElement(gpxScan* scan, const tzEllipsoid* ellipsoid, gpsLoc* point, int* offset,
                   int* code) {
  const bool exact = scan->variant == gpxScanExactTag;
  const char* const startTag = exact ? "<trkpt " : "<trkpt";
  const int startLength = exact ? 7 : 6;
  const char* const end = scan->end;
  if (const char* p = gpxFindKeyword(scan->next, end, startTag, startLength, !exact)) {
    const long room = end - p;
    const char* const stop = p + (room < gpxElementWindow ? room : gpxElementWindow);
    *offset = int(p - scan->base);
    // An empty element, <trkpt lat=".." lon=".."/>, ends with its start tag:
    // it holds no time and fails on its own. Searching on for "</trkpt>"
    // would join it to the next element, one point's position with the
    // next one's time. The start tag ends at its first '>'; a '<' before
    // it means the tag is broken (and bounds this search to the tag).
    const char* tagEnd = p + 1;
    tagEnd = kqFindByte3(tagEnd, stop, '>', '<', '<');
    if (tagEnd < stop && *tagEnd == '>' && tagEnd[-1] == '/') {
      scan->next = tagEnd + 1;
      *code = scanPoint(ellipsoid, p, int(tagEnd - 1 - p), end, point, &scan->cause);
      return *code == gpxPointOk ? gpxScanPoint : gpxScanFailed;
    }
    // The element ends at the first "</trkpt>". It has no end when the next
    // element's start tag, the end of the file or the window comes first:
    // it then fails alone and the scan goes on at the next start tag, so
    // that no point is passed over or joined to this one.
    const char* q = p + 1;  // the element's own '<' begins no end tag
    bool found = false;
    while (q < stop) {
      q = static_cast<const char*>(std::memchr(q, '<', size_t(stop - q)));
      if (!q) break;
      if (gpxKeywordAt(q, end, "</trkpt>", 8, 1)) {
        found = true;
        break;
      }
      if (gpxKeywordAt(q, end, startTag, startLength, !exact)) break;
      ++q;
    }
    if (found) {
      scan->next = q + 8;
      *code = scanPoint(ellipsoid, p, int(q - p), end, point, &scan->cause);
    } else {
      scan->next = p + startLength;
      *code = gpxNoEndTag;
      scan->cause = gpxCauseNoEndTag;
    }
    return *code == gpxPointOk ? gpxScanPoint : gpxScanFailed;
  }
  scan->next = end;
  return gpxScanEnd;
}
