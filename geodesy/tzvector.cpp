// geodesy/tzvector.cpp -- vector operations and chord distances on the unit
// sphere, and two small plane operations.
#include "terranum.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kThreeHalfPi = 4.71238898038469;

// c * P(c^2) is the series of 2 asin(c/2), cut after the term in c^19.
// These decimal constants, not the exact fractions, define the results.
double arcSeries(double x) {
  const double c1 = 0.04166666666666666;   // 1/24
  const double c2 = 0.0046875;             // 3/640
  const double c3 = 0.00069754464285714;   // 5/7168
  const double c4 = 0.00011867947048611;   // 35/294912
  const double c5 = 2.184781161222e-05;    // 63/2883584
  const double c6 = 4.23651475173e-06;     // 231/54525952
  const double c7 = 8.5234642029e-07;      // 143/167772160
  const double c8 = 1.7626649317e-07;      // 6435/36507222016
  const double c9 = 3.723743565e-08;       // 12155/326417514496
  return 1.0 +
         x * (c1 + x * (c2 + x * (c3 + x * (c4 + x * (c5 + x * (c6 + x * (c7 + x * (c8 + x * c9))))))));
}

// sin and versine from a squared chord already known to lie in [0, 4].
void sinVers(double x, double out[2]) {
  // With x the squared chord of angle θ, x = 2(1 − cos θ), so the versine 1 − cos θ is x/2 and
  // sin² θ = vers(2 − vers) = x − vers². For example, x = 2 (a quarter circle) gives vers = 1 and
  // sin = 1.
  const double vers = x / 2.0;
  // x - vers^2 = x (1 - x/4) >= 0, but rounding can leave a tiny negative
  // near x = 4, whose root would be NaN.
  const double s = x - vers * vers;
  out[1] = vers;
  out[0] = s > 0 ? std::sqrt(s) : 0.0;
}

}  // namespace

// Works in place (dst == src) because each component of src is read before that same component of
// dst is written. A squared length below tzEpsilon returns 0 and leaves dst unchanged.
double tzNormalize(const Ivek8* src, Ivek8* dst) {
  const double s = src->x * src->x + src->y * src->y + src->z * src->z;
  if (s < tzEpsilon) return 0.0;
  const double l = std::sqrt(s);
  const double k = 1.0 / l;
  dst->x = k * src->x;
  dst->y = k * src->y;
  dst->z = k * src->z;
  return l;
}

double tzNormalize2(const double src[2], double dst[2]) {
  const double s = src[0] * src[0] + src[1] * src[1];
  if (s < tzEpsilon) return 0.0;
  const double l = std::sqrt(s);
  const double k = 1.0 / l;
  dst[0] = k * src[0];
  dst[1] = k * src[1];
  return l;
}

// For unit vectors the result lies in [0, 4], the range that tzChordSqToSinVers accepts.
double tzChordSq(const Ivek8* a, const Ivek8* b) {
  const double dx = b->x - a->x, dy = b->y - a->y, dz = b->z - a->z;
  return dx * dx + dy * dy + dz * dz;
}

void tzCross(const Ivek8* a, const Ivek8* b, Ivek8* out) {
  out->x = a->y * b->z - a->z * b->y;
  out->y = a->z * b->x - a->x * b->z;
  out->z = a->x * b->y - a->y * b->x;
}

// For (nearly) opposite points the sum's squared length falls below tzEpsilon, so tzNormalize
// leaves out holding the raw sum.
void tzMidpoint(const Ivek8* a, const Ivek8* b, Ivek8* out) {
  const Ivek8 sum = {a->x + b->x, a->y + b->y, a->z + b->z};
  *out = sum;
  tzNormalize(out, out);
}

// East is the z axis crossed with v, made unit; north is v crossed with east. For example, v =
// (1,0,0) gives east (0,1,0) and north (0,0,1).
void tzLocalFrame(const Ivek8* v, Ivek8* east, Ivek8* north) {
  const double x = v->x, y = v->y, z = v->z;
  const double rho2 = x * x + y * y;
  if (rho2 <= tzEpsilon) {  // at a pole
    *east = {0.0, 1.0, 0.0};
    *north = {z > 0 ? -1.0 : 1.0, 0.0, 0.0};
    return;
  }
  const double rho = std::sqrt(rho2);
  const Ivek8 e = {-y / rho, x / rho, 0.0};
  *east = e;
  *north = {-z * e.y, z * e.x, rho};
}

void tzSphLatLonToVec(const double latLon[2], Ivek8* v) {
  double sinLat, cosLat, sinLon, cosLon;
  tzSinCos(latLon[0], &sinLat, &cosLat);
  tzSinCos(latLon[1], &sinLon, &cosLon);
  v->x = cosLat * cosLon;
  v->y = cosLat * sinLon;
  v->z = sinLat;
}

void tzVecToSphLatLon(const Ivek8* v, double latLon[2]) {
  const double rho2 = v->y * v->y + v->x * v->x;
  // atan2 with the equatorial radius keeps the latitude in [-π/2, π/2] and stays accurate near the
  // poles, where asin(z) would not.
  const double lat = std::atan2(v->z, std::sqrt(rho2));
  const double lon = rho2 > tzEpsilon ? std::atan2(v->y, v->x) : 0.0;
  latLon[0] = lat;
  latLon[1] = lon;
}

// The arc is c·P(c²) with c = √x, so the root is taken once.
double tzChordSqToArc(double x) {
  if (x < tzEpsilon) return 0.0;
  return std::sqrt(x) * arcSeries(x);
}

double tzChordToArc(double c) {
  const double x = c * c;
  if (x < tzEpsilon) return 0.0;
  return c * arcSeries(x);
}

int tzChordToSinVers(double c, double out[2]) {
  if (c < 0 || c > 2.0) return 1;
  sinVers(c * c, out);
  return 0;
}

int tzChordSqToSinVers(double x, double out[2]) {
  if (x < 0 || x > 4.0) return 1;
  sinVers(x, out);
  return 0;
}

// dir is (east, north), and the azimuth runs clockwise from north into [0, 2π). For example,
// (-1,-1) gives atan2 = -3π/4, plus 2π is 5π/4. A direction with both parts near zero gives 0.
double tzAzimuth(const double dir[2]) {
  const double e = dir[0], n = dir[1];
  if (std::fabs(e) < tzEpsilon) return n < -tzEpsilon ? tzPi : 0.0;
  if (std::fabs(n) < tzEpsilon) {
    if (e < -tzEpsilon) return kThreeHalfPi;
    return e > tzEpsilon ? kHalfPi : 0.0;
  }
  const double alpha = std::atan2(e, n);
  return alpha >= 0 ? alpha : alpha + kTwoPi;
}

// q grows with the angle of (a, b) from the positive a axis, one unit per quadrant, in [0, 4). For
// example, (0,1) gives q = 1 (π/2), (-1,0) gives 2 (π), and (1,-1) gives 3.5 (7π/4).
double tzPseudoAngle(double a, double b) {
  const double s = std::fabs(a) + std::fabs(b);
  if (s < tzEpsilon) return tzUndefined;
  double q = b / s;
  if (a < 0)
    q = 2.0 - q;
  else if (b < 0)
    q = q + 4.0;
  return q * tzPi / 2.0;
}

// Subtracting the circle equation at p1 from those at p2 and p3 gives two linear equations in the
// centre, solved by Cramer's rule. Since d2 = −d1, both tests reject collinear points and return
// tzUndefined without writing centre. Example: (0,0), (2,0), (0,2) give centre (1,1) and radius
// √2.
double tzCircumcircle(const double p1[2], const double p2[2], const double p3[2],
                      double centre[2]) {
  const double x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1], x3 = p3[0], y3 = p3[1];
  const double a1 = 2.0 * (x2 - x1), b1 = 2.0 * (y2 - y1);
  const double a2 = 2.0 * (x3 - x1), b2 = 2.0 * (y3 - y1);
  const double k1 = x2 * x2 - x1 * x1 + y2 * y2 - y1 * y1;
  const double k2 = x3 * x3 - x1 * x1 + y3 * y3 - y1 * y1;
  const double d1 = a2 * b1 - a1 * b2;
  const double d2 = b2 * a1 - b1 * a2;
  if (std::fabs(d1) < tzEpsilon || std::fabs(d2) < tzEpsilon) return tzUndefined;
  const double cy = (a2 * k1 - a1 * k2) / d1;
  const double cx = (b2 * k1 - b1 * k2) / d2;
  centre[0] = cx;
  centre[1] = cy;
  const double dx = x1 - cx, dy = y1 - cy;
  return std::sqrt(dx * dx + dy * dy);
}

// Local direction at the unit vector v of the spatial vector d: its
// components along v's east and north, made unit.
static void localDirection(const Ivek8* v, const Ivek8& d, double dir[2]) {
  Ivek8 east, north;
  tzLocalFrame(v, &east, &north);
  dir[0] = d.x * east.x + d.y * east.y;  // east has no z component
  dir[1] = d.x * north.x + d.y * north.y + d.z * north.z;
  // A d along v (straight up or down) leaves dir near zero, which tzNormalize2 does not rescale.
  tzNormalize2(dir, dir);
}

// Each end is lifted to radius r + h. m is the squared straight-line distance, and each direction
// is that line seen from its own end in the local east/north frame. Returns 0 without writing
// either direction when the ends coincide.
double tzSightDirections(double r, const Ivek8* va, double ha, const Ivek8* vb, double hb,
                         double dirA[2], double dirB[2]) {
  const double ra = r + ha, rb = r + hb;
  const Ivek8 pa = {ra * va->x, ra * va->y, ra * va->z};
  const Ivek8 pb = {rb * vb->x, rb * vb->y, rb * vb->z};
  const double m = tzChordSq(&pa, &pb);
  if (m < tzEpsilon) return 0.0;
  if (dirA) localDirection(va, {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z}, dirA);
  if (dirB) localDirection(vb, {pa.x - pb.x, pa.y - pb.y, pa.z - pb.z}, dirB);
  return m;
}

int tzDestination(double r, const Ivek8* v, const double dir[2], double c, Ivek8* out) {
  if (c < 0) return 1;
  if (c < tzEpsilon) {
    *out = *v;
    return 0;
  }
  Ivek8 east, north;
  tzLocalFrame(v, &east, &north);
  const Ivek8 t = {east.x * dir[0] + north.x * dir[1], east.y * dir[0] + north.y * dir[1],
                   north.z * dir[1]};
  const double half = r / 2.0;
  // f is (r² − c²)/(2r), written as a product to keep precision when c is close to r.
  const double f = (r - c) * (r + c) / (r + r);
  const double along = half + f;  // r - c^2/(2r): the component along v
  const double g = half - f;      // c^2/(2r)
  // p = side·t + along·v satisfies |p − r·v|² = side² + g² = c² and |p|² = r². Example: r = 1, c =
  // √2 gives along 0 and side 1, a quarter circle. t is the unit tangent only when dir is unit.
  const double q = (c - g) * (c + g);
  if (q < tzEpsilon) {
    *out = *v;
    return 0;
  }
  const double side = std::sqrt(q);
  const Ivek8 p = {side * t.x + along * v->x, side * t.y + along * v->y,
                   side * t.z + along * v->z};
  *out = p;
  tzNormalize(out, out);
  return 0;
}
