// geodesy/terranum.cpp -- ellipsoid, position vectors and packed positions.
//
// Operation order follows the library's published formulas exactly (the
// build has no fused multiply-add), so float64 results are identical on
// every platform the platform check accepts.
#include "terranum.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

// Scale of a stored component: 2^31 - 8, so that the centre of the largest
// step still fits in an int32.
constexpr double kPackScale = 2147483640.0;
constexpr double kPackStep = 4.656612890424627e-10;  // 1 / kPackScale as a float64
// Fine offsets are in units of 2.8e-9 / 127 of the unit radius.
constexpr double kFineScale = 357142857.14285713;     // 1 / 2.8e-9
constexpr double kFineUnit = 2.8e-9;
constexpr double kFineInv127 = 0.007874015748031496;  // 1 / 127

// Component i of v (0 = x, 1 = y, 2 = z).
double comp(const Ivek8& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// Truncation toward zero to int32. A unit vector never leaves the range;
// anything else (too long a vector, NaN) saturates instead of being
// undefined behaviour.
std::int32_t truncWord(double d) {
  if (d != d) return 0;
  if (d >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
  if (d <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(d);
}

// Low 8 bits of the truncated fine residual, as a signed byte.
std::int8_t fineByte(double residual) {
  std::int32_t n = truncWord(residual * kFineScale * 127.0);
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(n & 0xFF));
}

// Derived fields of the suite's ellipsoid; tests check that
// tzEllipsoidInit(tzSuiteA, tzSuiteB) reproduces them bit for bit.
constexpr tzEllipsoid kSuiteEllipsoid = {
    tzSuiteA,           tzSuiteB,           40680631590769.0,    40408299983324.25,
    272331607444.7499,  1.0067394967755916, 255032810859236.03,  10001965.729140453,
};

char buildText[24];  // "Mmm dd yyyy hh:mm:ss", filled on first request

}  // namespace

int tzEllipsoidInit(double a, double b, tzEllipsoid* e) {
  if (a < 1.0 || b < 1.0) return 1;
  e->a = a;
  e->b = b;
  e->a2 = a * a;
  e->b2 = b * b;
  e->a2MinusB2 = (a + b) * (a - b);
  e->a2OverB2 = e->a2 / e->b2;
  const double e2 = e->a2MinusB2 / e->a2;  // first eccentricity squared
  // Area series of an oblate ellipsoid, 4 pi b^2 sum((n+1)/(2n+1) e2^n),
  // cut after n = 8 and halved. Summed term by term from the left: a
  // nested (Horner) evaluation changes the last digit.
  const double p2 = e2 * e2, p3 = p2 * e2, p4 = p3 * e2, p5 = p4 * e2, p6 = p5 * e2,
               p7 = p6 * e2, p8 = p7 * e2;
  e->halfArea = kTwoPi * e->b2 *
                (1.0 + 0.6666666666666666 * e2 + 0.6 * p2 + 0.5714285714285714 * p3 +
                 0.5555555555555556 * p4 + 0.5454545454545454 * p5 + 0.5384615384615384 * p6 +
                 0.5333333333333333 * p7 + 0.5294117647058824 * p8);
  // Meridian quadrant a (1 - e2) (pi/2) (1 + 3/4 e2 + 45/64 e2^2 + ...).
  e->quadrant = (e->b2 / a) *
                (1.0 + 0.75 * e2 + 0.703125 * p2 + 0.68359375 * p3 + 0.67291259765625 * p4) *
                tzPi / 2.0;
  return 0;
}

const tzEllipsoid* tzDefaultEllipsoid() { return &kSuiteEllipsoid; }

int tzPlatformCheck(const char** text) {
  if (text) {
    if (buildText[0] == '\0') {
      static const char date[] = __DATE__;
      static const char time[] = __TIME__;
      int n = 0;
      for (int i = 0; i < 12 && date[i]; ++i) buildText[n++] = date[i];
      buildText[n++] = ' ';
      for (int i = 0; i < 10 && time[i]; ++i) buildText[n++] = time[i];
      buildText[n] = '\0';
    }
    *text = buildText;
  }
  // -8: float64 is IEEE 754 binary64.
  if (sizeof(double) != 8 || !std::numeric_limits<double>::is_iec559) return -8;
  // -6: int32 words are two's complement and truncate toward zero.
  volatile double minusHalf = -0.5;
  volatile std::int32_t minusFive = -5;
  if (static_cast<std::int32_t>(minusHalf * kPackScale) != -1073741820 ||
      (minusFive & ~3) != -8)
    return -6;
  // -4: packed positions are stored little-endian, in the machine's order.
  const std::int32_t one = 1;
  unsigned char bytes[4];
  std::memcpy(bytes, &one, 4);
  if (bytes[0] != 1) return -4;
  // -2: float64 arithmetic rounds to nearest without extended precision.
  volatile double tenth = 0.1, fifth = 0.2, tiny = 1.1102230246251565e-16;  // 2^-53
  if (tenth + fifth != 0.30000000000000004 || 1.0 + tiny != 1.0 ||
      1.0 + tiny + tiny != 1.0)
    return -2;
  return tzVersion;
}

void tzSinCos(double angle, double* sine, double* cosine) {
  *sine = std::sin(angle);
  *cosine = std::cos(angle);
}

void tzLatLonToVec(const tzEllipsoid* e, const double latLon[2], Ivek8* v) {
  double sinLat, cosLat, sinLon, cosLon;
  tzSinCos(latLon[0], &sinLat, &cosLat);
  tzSinCos(latLon[1], &sinLon, &cosLon);
  const double c = cosLat * e->a2;
  const double s = sinLat * e->b2;
  const double r = 1.0 / std::sqrt(s * s + c * c);
  v->x = r * c * cosLon;
  v->y = r * c * sinLon;
  v->z = r * s;
}

void tzVecToLatLon(const tzEllipsoid* e, const Ivek8* v, double latLon[2]) {
  const double rho2 = v->x * v->x + v->y * v->y;
  if (rho2 < tzEpsilon) {
    latLon[0] = v->z > 0 ? kHalfPi : -kHalfPi;
    latLon[1] = 0.0;
    return;
  }
  latLon[0] = std::atan2(e->a2 * v->z, e->b2 * std::sqrt(rho2));
  latLon[1] = std::atan2(v->y, v->x);
}

// Scales (p x, p y, q z) to unit length: p = b2, q = a2 turns a geocentric
// direction into the surface normal, the exchange turns it back.
static void scaleToUnit(double p, double q, const Ivek8* in, Ivek8* out) {
  const double rho2 = in->x * in->x + in->y * in->y;
  if (rho2 < tzEpsilon) {
    *out = *in;
    return;
  }
  const double rho = std::sqrt(rho2);
  const double d = rho * p;
  const double w = q * in->z;
  const double r = 1.0 / std::sqrt(d * d + w * w);
  const double f = d * r / rho;
  out->x = f * in->x;
  out->y = f * in->y;
  out->z = r * q * in->z;
}

void tzGeocentricToNormal(const tzEllipsoid* e, const Ivek8* v, Ivek8* normal) {
  scaleToUnit(e->b2, e->a2, v, normal);
}

void tzNormalToGeocentric(const tzEllipsoid* e, const Ivek8* normal, Ivek8* v) {
  scaleToUnit(e->a2, e->b2, normal, v);
}

double tzGeocentricRadius(const tzEllipsoid* e, const Ivek8* v) {
  const double rho2 = v->x * v->x + v->y * v->y;
  if (rho2 < tzEpsilon) return e->b;
  const double rho = std::sqrt(rho2);
  const double u = rho * e->b2;
  const double w = e->a2 * v->z;
  const double g = std::sqrt(w * w + u * u);
  if (g < tzEpsilon) return e->b;
  const double sinLat = w / g;  // of the geodetic latitude of the surface point
  const double cosLat = u / g;
  const double n = e->a2 / std::sqrt(e->a2 * (cosLat * cosLat) + e->b2 * (sinLat * sinLat));
  return cosLat * n / rho;
}

void tzVecToPacked(const Ivek8* v, tzPacked* packed, std::int8_t* fine) {
  const double ax = std::fabs(v->x), ay = std::fabs(v->y), az = std::fabs(v->z);
  const int k = (az > ax && az > ay) ? 2 : (ay > ax) ? 1 : 0;
  const int i1 = (k + 1) % 3, i2 = (k + 2) % 3;
  // Truncate toward zero, then clear the flag bits (toward minus infinity).
  std::int32_t w0 = truncWord(comp(*v, i1) * kPackScale) & ~3;
  std::int32_t w1 = truncWord(comp(*v, i2) * kPackScale) & ~3;
  if (fine) {
    // Residuals against the centre of each step.
    fine[0] = fineByte(comp(*v, i1) - (w0 | 2) * kPackStep);
    fine[1] = fineByte(comp(*v, i2) - (w1 | 2) * kPackStep);
  }
  w0 |= k + 1;
  if (comp(*v, k) < 0) w1 |= 2;
  packed->w0 = w0;
  packed->w1 = w1;
}

void tzPackedToVec(tzPacked packed, std::uint16_t fine, Ivek8* v) {
  double c0 = 0.0, c1 = 0.0;
  if (fine != 0) {
    const auto lo = static_cast<std::int8_t>(fine & 0xFF);
    const auto hi = static_cast<std::int8_t>(fine >> 8);
    c0 = lo * kFineUnit * kFineInv127;
    c1 = hi * kFineUnit * kFineInv127;
  }
  const int k = (packed.w0 & 3) - 1;
  if (k < 0) return;  // no position
  // Clearing bit 0 and setting bit 1 gives the centre of the word's step,
  // whatever the flag bits hold.
  const double s1 = ((packed.w0 & ~1) | 2) * kPackStep + c0;
  const double s2 = ((packed.w1 & ~1) | 2) * kPackStep + c1;
  double s = 1.0 - s1 * s1 - s2 * s2;
  s = s > 0 ? std::sqrt(s) : 0.0;
  // Components k + 1 and k + 2 (mod 3) are s1 and s2, component k the
  // signed rest. Chosen by selects: stores by a computed index into a small
  // array, read back at once, stall the processor's store forwarding (this
  // was most of geostamp's time in the unpacking).
  const double r = (packed.w1 & 2) ? -s : s;
  v->x = k == 0 ? r : k == 1 ? s2 : s1;
  v->y = k == 1 ? r : k == 2 ? s2 : s1;
  v->z = k == 2 ? r : k == 0 ? s2 : s1;
}

void tzLatLonToPacked(const tzEllipsoid* e, const double latLon[2], tzPacked* packed,
                      std::int8_t* fine) {
  Ivek8 v;
  tzLatLonToVec(e, latLon, &v);
  tzVecToPacked(&v, packed, fine);
}

void tzPackedToLatLon(const tzEllipsoid* e, tzPacked packed, std::uint16_t fine,
                      double latLon[2]) {
  // Converting the vector that a no-position value leaves unwritten would
  // read an unset record: such a value leaves latLon as it was.
  if (!tzHasPosition(packed)) return;
  Ivek8 v;
  tzPackedToVec(packed, fine, &v);
  tzVecToLatLon(e, &v, latLon);
}
