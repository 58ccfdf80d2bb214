// trackdata/gpxscan.cpp -- GPX track points by keyword, over a mapped file.
#include "gpxscan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kqstring.h"
#include "textwords.h"
#include "zerutime.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
// hold (gpxReadDecimalPlain when nothing follows that could continue the
// number); everything else goes to strtod.
double readNumber(const char* text) {
  double value;
  const char* after = gpxReadDecimalPlain(text, nullptr, &value);
  const int next = after ? *after | 0x20 : 0;  // lower case of a letter
  if (!after || next == 'e' || next == 'x') return std::strtod(text, nullptr);
  return value;
}

}  // namespace

// ---- Decimals -----------------------------------------------------------------

namespace {

// The value of the digits m read as an integer, k of them after the point,
// `digits` in all: m / 10^k when the division is exact (gpxscan.h), else
// false.
bool decimalValue(std::uint64_t m, long digits, long k, bool negative, double* value) {
  static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  if (digits == 0 || digits > 19 || m > (std::uint64_t(1) << 53)) return false;
  const double v = double(m) / powers[k];
  *value = negative ? -v : v;
  return true;
}

// How many of the 8 bytes of w, from the first, are ASCII digits.
int digitRun(std::uint64_t w) {
  const std::uint64_t other = nonDigitBytes(w);
  return other ? __builtin_ctzll(other) / 8 : 8;
}

// The value of the first n (1..8) bytes of w, all digits: shifted to the
// top, the bytes before them read as leading zeros; then pairs, quads and
// the two halves are joined by one multiply each.
std::uint64_t digitsValue(std::uint64_t w, int n) {
  w = (w << (8 * (8 - n))) & 0x0F0F0F0F0F0F0F0Fu;
  w = (w * (10 * 256 + 1)) >> 8;
  w = ((w & 0x00FF00FF00FF00FFu) * (100 * 65536 + 1)) >> 16;
  return ((w & 0x0000FFFF0000FFFFu) * (10000 * 4294967296u + 1)) >> 32;
}

const std::uint64_t powersOfTen[] = {1,         10,         100,         1000,       10000,
                                     100000,    1000000,    10000000,    100000000};

// gpxReadDecimal, in line for the one-pass reading: up to 7 whole digits
// and up to 15 after the point, 8 bytes at a time, where at least 32 bytes
// lie before end (a sign, 7 digits, the point and two words of 8 after
// it); anything else byte by byte.
inline __attribute__((always_inline)) const char* readDecimal(const char* p, const char* end,
                                                              double* value) {
  if (end - p < 32) return gpxReadDecimalPlain(p, end, value);
  const char* const text = p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::uint64_t w = textWord(p);
  const int whole = digitRun(w);
  if (whole == 8) return gpxReadDecimalPlain(text, end, value);
  std::uint64_t m = whole ? digitsValue(w, whole) : 0;
  p += whole;
  int fraction = 0;
  if (*p == '.') {
    w = textWord(++p);
    fraction = digitRun(w);
    if (fraction) m = m * powersOfTen[fraction] + digitsValue(w, fraction);
    p += fraction;
    if (fraction == 8) {
      w = textWord(p);
      const int more = digitRun(w);
      if (more == 8) return gpxReadDecimalPlain(text, end, value);
      if (more) m = m * powersOfTen[more] + digitsValue(w, more);
      fraction += more;
      p += more;
    }
  }
  return decimalValue(m, whole + fraction, fraction, negative, value) ? p : nullptr;
}

}  // namespace

const char* gpxReadDecimalPlain(const char* p, const char* end, double* value) {
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  // More than 19 digits may wrap m (unsigned, so defined): such texts fail.
  std::uint64_t m = 0;
  const char* const whole = p;
  for (unsigned d; p != end && (d = unsigned(*p) - '0') <= 9; ++p) m = m * 10 + d;
  const long wholeDigits = p - whole;
  long fraction = 0;
  if (p != end && *p == '.') {
    const char* const part = ++p;
    for (unsigned d; p != end && (d = unsigned(*p) - '0') <= 9; ++p) m = m * 10 + d;
    fraction = p - part;
  }
  return decimalValue(m, wholeDigits + fraction, fraction, negative, value) ? p : nullptr;
}

const char* gpxReadDecimal(const char* p, const char* end, double* value) {
  return readDecimal(p, end, value);
}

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

// The end of every point: text that is no number reads as 0 (the caller's
// readNumber); numbers out of range (1e999, inf, nan, beyond the poles or
// the date line, elevations whose centimetres do not fit in 32 bits) fail
// the element rather than pack nonsense; so does a failed time.
int finishPoint(const tzEllipsoid* ellipsoid, double lat, double lon, double metres,
                std::uint32_t time, gpsLoc* point, int* why) {
  *why = gpxCauseBadPosition;
  if (!(std::fabs(lat) <= 90.0) || !(std::fabs(lon) <= 180.0)) return gpxPointBad;
  const double centimetres = std::trunc((metres + 0.005) * 100);
  *why = gpxCauseBadElevation;
  if (!(centimetres >= -2147483648.0 && centimetres <= 2147483647.0)) return gpxPointBad;

  const double radians[2] = {lat * tzRadiansPerDegree, lon * tzRadiansPerDegree};
  tzLatLonToPacked(ellipsoid, radians, &point->position, nullptr);
  point->elevation = std::int32_t(centimetres);
  point->time = time;
  *why = time == zeruBadTime ? gpxCauseBadTime : gpxCauseNone;
  return time == zeruBadTime ? gpxPointBad : gpxPointOk;
}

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
    p = kqFindByte4(p, limit, '<', 'l', 'L', 'L');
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
  return finishPoint(ellipsoid, readNumber(lat), readNumber(lon), readNumber(ele),
                     gpxTimeToSecs(time), point, why);
}

// ---- One pass over an element ---------------------------------------------
//
// The plain reading above looks at an element's bytes twice: the search
// for its end, then the keyword walk of scanPoint. oneWalk does both at
// once, for the elements that nearly every file holds: it makes the
// keyword walk of scanPoint and tests every '<' it meets for the end tag
// or the next start tag, as the end search would, so it must see every
// '<' in order. The walk jumps over only two kinds of bytes: a lat/lon
// value that is a plain decimal in quotes (no '<' or '>' in it), and an
// <ele>/<time> value up to its end tag when no other '<' comes first. The
// numbers are read in place, not copied. Whatever else it meets (an
// element that fails, that has no end within the window, a value that is
// not plain, "/>" closing the start tag) makes it give up, and the plain
// reading then reads the element from its start: so both readings give
// the same results on every input, which the tests check on random text.

// The bytes that the walk must stop at: '<' and 'l'/'L' (the first bytes of
// its keywords), and while the start tag is open its end, '>'.
inline bool isWalkByte(char c, bool tagOpen) {
  return c == '<' || (c | 0x20) == 'l' || (tagOpen && c == '>');
}

// The first walk byte in [p, stop), or stop when there is none (also when
// p >= stop). Reads only inside [p, stop).
inline const char* nextWalkByte(const char* p, const char* stop, bool tagOpen) {
  // In compact files the next tag or attribute follows at once.
  if (p < stop && isWalkByte(*p, tagOpen)) return p;
  return kqFindByte4(p, stop, '<', 'l', 'L', tagOpen ? '>' : '<');
}

// A lat= or lon= value at text as kqNextFieldN reads it when it is a plain
// decimal (gpxReadDecimal) in double or single quotes, followed by a
// byte that is neither a line end nor the end of the bytes. Writes the
// number and returns where kqNextFieldN would go on (past one ',' and the
// blanks on the line); null for any other value.
inline __attribute__((always_inline)) const char* quotedNumber(const char* text, const char* end,
                                                               double* value) {
  if (text >= end || (*text != '"' && *text != '\'')) return nullptr;
  const char* p = readDecimal(text + 1, end, value);
  if (!p || p == end || *p != *text) return nullptr;
  if (++p == end) return nullptr;
  if (*p == ',') ++p;
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f')) ++p;
  if (p == end || *p == '\0' || *p == '\n' || *p == '\r') return nullptr;
  return p;
}

// A keyword as 8 bytes to compare with the 8 bytes at a place at once:
// `bits` its bytes, `mask` 0xFF over its length, `fold` 0x20 over its
// letters when case is folded (a byte | 0x20 is a small letter exactly
// when the byte is that letter in either case).
struct keyword8 {
  std::uint64_t bits, mask, fold;
};
constexpr keyword8 makeKeyword(const char* text, bool fold) {
  keyword8 k{0, 0, 0};
  for (int i = 0; text[i]; ++i) {
    k.bits |= std::uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
    k.mask |= std::uint64_t(0xFF) << (8 * i);
    if (fold && text[i] >= 'a' && text[i] <= 'z') k.fold |= std::uint64_t(0x20) << (8 * i);
  }
  return k;
}
constexpr keyword8 endTagWord = makeKeyword("</trkpt>", true),
                   anyStartWord = makeKeyword("<trkpt", true),
                   exactStartWord = makeKeyword("<trkpt ", false),
                   eleWord = makeKeyword("<ele>", true), timeWord = makeKeyword("<time>", true),
                   latWord = makeKeyword("lat=", true), lonWord = makeKeyword("lon=", true),
                   eleEndWord = makeKeyword("</ele>", true),
                   timeEndWord = makeKeyword("</time>", true);

// gpxKeywordAt(text, end, keyword, ...) where 8 bytes at text lie before end.
inline bool wordIs(std::uint64_t w, const keyword8& k) { return ((w | k.fold) & k.mask) == k.bits; }

// The first '<' in [p, stop), or stop when there is none.
inline const char* nextLess(const char* p, const char* stop) {
  return kqFindByte4(p, stop, '<', '<', '<', '<');
}

// The end tag of an <ele> or <time> value at `value`: the value's first '<'
// if it begins endTag within the value window and before stop, with 8
// bytes before end; else null.
const char* valueEnd(const char* value, const char* stop, const char* end, const keyword8& endTag) {
  const char* const bound = stop - value < gpxValueWindow ? stop : value + gpxValueWindow;
  const char* q = nextLess(value, bound);
  return q < bound && end - q >= 8 && wordIs(textWord(q), endTag) ? q : nullptr;
}

// gpxFindKeyword of the variant's start tag, comparing 8 bytes at once
// where they lie before end.
const char* findStartTag(const char* from, const char* end, bool exact) {
  const keyword8& word = exact ? exactStartWord : anyStartWord;
  for (const char* p = nextLess(from, end); p < end; p = nextLess(p + 1, end)) {
    if (end - p >= 8 ? wordIs(textWord(p), word)
                     : gpxKeywordAt(p, end, exact ? "<trkpt " : "<trkpt", exact ? 7 : 6, !exact))
      return p;
  }
  return nullptr;
}

// The element whose start tag is at p, in one pass (above): stop is the end
// of its window, exact the variant's start tag. Returns true with *limit
// at its "</trkpt>" and *code, *why and the point as scanPoint gives them;
// false when the plain reading must read it.
bool oneWalk(const tzEllipsoid* ellipsoid, const char* p, const char* stop, const char* end,
             bool exact, gpsLoc* point, const char** limit, int* code, int* why) {
  double lat = 0, lon = 0, metres = 0;
  bool haveLat = false, haveLon = false;
  const char* time = nullptr;
  int timeLength = 0;
  bool tagOpen = true;  // until its first '>' or '<'
  const keyword8& startWord = exact ? exactStartWord : anyStartWord;
  for (const char* q = p + 6;;) {
    q = nextWalkByte(q, stop, tagOpen);
    // No end within the window, the file's end, or keywords that might run
    // past it: the plain reading compares byte by byte.
    if (q == stop || end - q < 8) return false;
    const std::uint64_t w = textWord(q);
    if (*q == '>') {  // only while the tag is open
      if (q[-1] == '/') return false;
      tagOpen = false;
      ++q;
    } else if (*q == '<') {
      tagOpen = false;
      if (wordIs(w, endTagWord)) {
        *limit = q;
        break;
      }
      if (wordIs(w, startWord)) return false;
      if (wordIs(w, eleWord)) {
        const char* v = q + 5;
        if (!(q = valueEnd(v, stop, end, eleEndWord))) return false;
        // The '<' at q ends the number as the copy's terminator would.
        if (readDecimal(v, end, &metres) != q) {
          char copy[gpxValueWindow];
          std::memcpy(copy, v, size_t(q - v));
          copy[q - v] = '\0';
          metres = readNumber(copy);
        }
        q += 6;
      } else if (wordIs(w, timeWord)) {
        time = q + 6;
        if (!(q = valueEnd(time, stop, end, timeEndWord))) return false;
        timeLength = int(q - time);
        q += 7;
      } else {
        ++q;
      }
    } else if (wordIs(w, latWord)) {
      if (!(q = quotedNumber(q + 4, end, &lat))) return false;
      haveLat = true;
    } else if (wordIs(w, lonWord)) {
      if (!(q = quotedNumber(q + 4, end, &lon))) return false;
      haveLon = true;
    } else {
      ++q;
    }
  }
  // Elements without a position or a time fail: the plain reading says why.
  if (!haveLat || !haveLon || timeLength == 0 || time[0] == '\0') return false;
  *code = finishPoint(ellipsoid, lat, lon, metres, gpxTimeToSecsN(time, timeLength), point, why);
  return true;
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
  scan->plainOnly = false;
}

int gpxNextElement(gpxScan* scan, const tzEllipsoid* ellipsoid, gpsLoc* point, int* offset,
                   int* code) {
  const bool exact = scan->variant == gpxScanExactTag;
  const char* const startTag = exact ? "<trkpt " : "<trkpt";
  const int startLength = exact ? 7 : 6;
  const char* const end = scan->end;
  if (const char* p = findStartTag(scan->next, end, exact)) {
    const long room = end - p;
    const char* const stop = p + (room < gpxElementWindow ? room : gpxElementWindow);
    *offset = int(p - scan->base);
    const char* limit;
    if (!scan->plainOnly &&
        oneWalk(ellipsoid, p, stop, end, exact, point, &limit, code, &scan->cause)) {
      scan->next = limit + 8;
      return *code == gpxPointOk ? gpxScanPoint : gpxScanFailed;
    }
    // An empty element, <trkpt lat=".." lon=".."/>, ends with its start tag:
    // it holds no time and fails on its own. Searching on for "</trkpt>"
    // would join it to the next element, one point's position with the
    // next one's time. The start tag ends at its first '>'; a '<' before
    // it means the tag is broken (and bounds this search to the tag).
    const char* tagEnd = p + 1;
    tagEnd = kqFindByte4(tagEnd, stop, '>', '<', '<', '<');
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
