// trackdata/pointtext.cpp -- text formats of points, coordinates and extents.
#include "pointtext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zerutime.h"

namespace {


// Latitude and longitude of a packed position in degrees; a value that
// holds no position leaves 0, 0.
void packedToDegrees(const tzEllipsoid* ellipsoid, tzPacked packed, double* lat, double* lon) {
  double latLon[2] = {0, 0};
  tzPackedToLatLon(ellipsoid, packed, 0, latLon);
  *lat = latLon[0] * tzDegreesPerRadian;
  *lon = latLon[1] * tzDegreesPerRadian;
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

namespace {

// round(|value| * 10^decimals), an exact half to even, from the exact
// binary value: |value| = m / 2^shift from the IEEE 754 fields.
std::uint64_t scaledExactly(double value, std::uint64_t ten) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = int(bits >> 52) & 0x7FF;
  const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) |
                          (biased ? std::uint64_t(1) << 52 : 0);  // 0: subnormal
  // m < 2^53, and shift >= 23 since |value| < 2^30.
  const int shift = biased ? 1075 - biased : 1074;
  // |value| * 10^decimals = scaled / 2^shift, scaled < 2^83: rounded to an
  // integer q, ties to even. From a shift of 90 the product is below 2^-7.
  // scaled is held in two 64-bit words: m splits at bit 32, so each partial
  // product (< 2^62 and < 2^51) is exact.
  const std::uint64_t low = (m & 0xFFFFFFFFu) * ten, high = (m >> 32) * ten;
  const std::uint64_t lo = low + (high << 32);
  const std::uint64_t hi = (high >> 32) + (lo < low);
  // Bit k of scaled, and whether any bit below k is set.
  auto bit = [&](int k) { return (k < 64 ? lo >> k : hi >> (k - 64)) & 1; };
  auto below = [&](int k) {
    if (k <= 64) return (k == 64 ? lo : lo & ((std::uint64_t(1) << k) - 1)) != 0;
    return lo != 0 || (hi & ((std::uint64_t(1) << (k - 64)) - 1)) != 0;
  };
  std::uint64_t q = 0;
  if (shift < 90) {
    q = shift < 64 ? lo >> shift | hi << (64 - shift) : hi >> (shift - 64);  // < 2^60
    // The rest, scaled mod 2^shift, against half of 2^shift.
    const bool halfOrMore = bit(shift - 1) != 0, moreThanHalf = halfOrMore && below(shift - 1);
    if (moreThanHalf || (halfOrMore && (q & 1))) ++q;
  }
  return q;
}

// The same by one multiplication in doubles where that decides it: the
// product x is within half a unit of its last place (at most 2^-13 below
// 2^40) of the exact one, so unless its fraction lies that close to a
// half, both round to the same integer. The rest (about one value in
// 2,000 at 2^40, far fewer for smaller x) takes the exact way.
std::uint64_t scaled(double value, std::uint64_t ten) {
  const double x = std::fabs(value) * double(ten);
  if (x < 1099511627776.0) {  // 2^40
    const std::uint64_t whole = std::uint64_t(x);
    const double fraction = x - double(whole);  // exact
    if (fraction < 0.5 - 0x1p-12) return whole;
    if (fraction > 0.5 + 0x1p-12) return whole + 1;
  }
  return scaledExactly(value, ten);
}

// "00" to "99": the digits of a number two at a time.
constexpr char twoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

int fixedToText(double value, int width, int decimals, char* out) {
  static const std::uint64_t powersOfTen[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
  if (!(std::fabs(value) < 1e9) || decimals < 0 || decimals > 9 || width < 0 || width > 40) {
    const int n = std::snprintf(out, 64, "%*.*f", width, decimals, value);
    return n < 0 ? 0 : n < 64 ? n : 63;  // what the 64 bytes hold
  }
  std::uint64_t q = scaled(value, powersOfTen[decimals]);  // < 10^18
  // q's digits from the last, two at a time (in 32-bit work once q fits),
  // at least decimals + 1 of them, ending at digits + 24; the 16-byte
  // copies below read at most 16 bytes past them.
  char digits[40];
  char* const last = digits + 24;
  std::memset(last, '0', 16);
  char* s = last;
  for (; q > 0xFFFFFFFFu; q /= 100) std::memcpy(s -= 2, twoDigits + 2 * (q % 100), 2);
  std::uint32_t rest = std::uint32_t(q);
  for (; rest >= 100; rest /= 100) std::memcpy(s -= 2, twoDigits + 2 * (rest % 100), 2);
  if (rest >= 10)
    std::memcpy(s -= 2, twoDigits + 2 * rest, 2);
  else
    *--s = char('0' + rest);
  while (last - s < decimals + 1) *--s = '0';
  const int wholeDigits = int(last - s) - decimals;
  const bool negative = std::signbit(value);
  const int length = int(negative) + wholeDigits + (decimals > 0 ? decimals + 1 : 0);
  const int pad = width > length ? width - length : 0;
  // Every write stays inside out's 64 bytes: pad + length <= 40 + 21, and
  // a 16-byte copy starts at most at 40 - 1.
  std::memset(out, ' ', 40);
  char* p = out + pad;
  if (negative) *p++ = '-';
  std::memcpy(p, s, 16);  // the whole part, more than it needs
  p += wholeDigits;
  if (decimals > 0) {
    *p++ = '.';
    std::memcpy(p, s + wholeDigits, 16);
    p += decimals;
  }
  *p = '\0';
  return pad + length;
}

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

int latLonText(const double latLon[2], int minutes, char* out) {
  const double lat = latLon[0] * tzDegreesPerRadian, lon = latLon[1] * tzDegreesPerRadian;
  if (!minutes) {  // "%10.6f %11.6f": each number has its 64 bytes of room
    const int n = fixedToText(lat, 10, 6, out);
    out[n] = ' ';
    return n + 1 + fixedToText(lon, 11, 6, out + n + 1);
  }
  char latWhole[32], lonWhole[32];
  double latMinutes, lonMinutes;
  splitMinutes(lat, latWhole, sizeof latWhole, &latMinutes);
  splitMinutes(lon, lonWhole, sizeof lonWhole, &lonMinutes);
  return std::snprintf(out, latLonTextSize, "%3s:%06.3f %4s:%06.3f", latWhole, latMinutes, lonWhole,
                       lonMinutes);
}

const char* latLonToText(const double latLon[2], int minutes) {
  static char text[latLonTextSize];
  latLonText(latLon, minutes, text);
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
  std::snprintf(text, sizeof text, "%10.6f %11.6f %.f", lat, lon,
                tzChordToArc(extent->radius) * tzMeanRadius(ellipsoid));
  return text;
}
