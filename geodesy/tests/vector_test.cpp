// Vector operations, chords and the plane operations.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "terranum.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Compares each component on its own with an absolute tolerance: the default 1e-15 suits unit
// vectors, and a tolerance of 0 asks for exact equality, used where an output must stay untouched
// or come out exact.
void expectVec(const Ivek8& v, double x, double y, double z, double tol = 1e-15) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// A plain dot product, so lengths and right angles are checked without the functions under test.
double dot(const Ivek8& a, const Ivek8& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

TEST(Vector, NormalizeCrossMidpoint) {
  Ivek8 dst = {7, 7, 7};
  const Ivek8 zero = {0, 0, 0};
  // The destination is filled with 7s beforehand so that any write would show; a zero vector
  // returns length 0 and writes nothing.
  EXPECT_EQ(tzNormalize(&zero, &dst), 0.0);
  expectVec(dst, 7, 7, 7, 0);  // untouched
  const Ivek8 tiny = {1e-11, 1e-11, 0};  // squared length 2e-22 < 2.46e-22
  EXPECT_EQ(tzNormalize(&tiny, &dst), 0.0);
  expectVec(dst, 7, 7, 7, 0);
  Ivek8 v = {3, 0, 4};
  // The return is the length before scaling: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
  EXPECT_EQ(tzNormalize(&v, &v), 5.0);  // in place
  expectVec(v, 0.6, 0, 0.8);

  double p[2] = {-3, 4}, q[2] = {7, 7};
  const double zero2[2] = {0, 0};
  // The two-component version keeps the same rule: zero input returns 0 and q keeps its 7.
  EXPECT_EQ(tzNormalize2(zero2, q), 0.0);
  EXPECT_EQ(q[0], 7);
  EXPECT_EQ(tzNormalize2(p, p), 5.0);
  EXPECT_DOUBLE_EQ(p[0], -0.6);
  EXPECT_DOUBLE_EQ(p[1], 0.8);

  const Ivek8 x = {1, 0, 0}, y = {0, 1, 0}, minusX = {-1, 0, 0};
  Ivek8 c;
  // Swapping the operands flips the sign, which pins the right-handed order: x cross y is +z.
  tzCross(&x, &y, &c);
  expectVec(c, 0, 0, 1, 0);
  tzCross(&y, &x, &c);
  expectVec(c, 0, 0, -1, 0);
  // Squared chords between unit vectors: opposite points give 4, and points a right angle apart
  // give 1 + 1 = 2.
  EXPECT_EQ(tzChordSq(&x, &minusX), 4.0);
  EXPECT_EQ(tzChordSq(&x, &y), 2.0);

  Ivek8 m;
  // The midpoint is the normalised sum: (1, 1, 0) has length sqrt 2, giving sqrt(0.5) in x and y.
  tzMidpoint(&x, &y, &m);
  expectVec(m, std::sqrt(0.5), std::sqrt(0.5), 0);
  tzMidpoint(&x, &minusX, &m);  // opposite: the sum cannot be made unit
  expectVec(m, 0, 0, 0, 0);
  Ivek8 a = x;
  tzMidpoint(&a, &y, &a);  // output may be an input
  expectVec(a, std::sqrt(0.5), std::sqrt(0.5), 0);
}

TEST(Vector, LocalFrame) {
  // East and north are not defined by the position alone at the poles, so these rows fix the frame
  // chosen there: east along +y at both poles, and north toward -x from the north pole and +x from
  // the south.
  struct { const char* note; Ivek8 v, east, north; } const rows[] = {
      {"equator, prime meridian", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"equator, 90 east", {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
      {"north pole", {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
      {"south pole", {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    Ivek8 e, n;
    tzLocalFrame(&r.v, &e, &n);
    expectVec(e, r.east.x, r.east.y, r.east.z);
    expectVec(n, r.north.x, r.north.y, r.north.z);
  }
  // Anywhere else: east, north, up form a right-handed orthonormal frame.
  std::mt19937_64 rng(3);
  // Latitudes stay within 1.5 rad, short of the poles at about 1.5708, so the random cases never
  // reach the pole frames fixed above.
  std::uniform_real_distribution<double> lat(-1.5, 1.5), lon(-kPi, kPi);
  for (int i = 0; i < 200; ++i) {
    const double ll[2] = {lat(rng), lon(rng)};
    Ivek8 v, e, n, up;
    tzSphLatLonToVec(ll, &v);
    tzLocalFrame(&v, &e, &n);
    ASSERT_NEAR(dot(e, e), 1, 1e-15);
    ASSERT_NEAR(dot(n, n), 1, 1e-15);
    ASSERT_NEAR(dot(e, v), 0, 1e-15);
    ASSERT_NEAR(dot(n, v), 0, 1e-15);
    ASSERT_GT(n.z, 0);  // north points up the globe
    tzCross(&e, &n, &up);
    // East cross north must give back the position itself, to a squared chord under 1e-30, so up
    // points outward and the frame is right-handed.
    ASSERT_LT(tzChordSq(&up, &v), 1e-30);
  }
}

TEST(Vector, SphericalLatLon) {
  // Latitude and longitude are in radians; each row is also converted back, and the last one puts
  // x and z negative with y exactly 0, so the longitude comes back as pi.
  struct { double lat, lon; Ivek8 v; } const rows[] = {
      {0, 0, {1, 0, 0}},
      {0, kPi / 2, {0, 1, 0}},
      {kPi / 2, 0, {0, 0, 1}},
      {-kPi / 4, kPi, {-std::sqrt(0.5), 0, -std::sqrt(0.5)}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.lat << " " << r.lon);
    const double ll[2] = {r.lat, r.lon};
    Ivek8 v;
    tzSphLatLonToVec(ll, &v);
    expectVec(v, r.v.x, r.v.y, r.v.z);
    double back[2];
    tzVecToSphLatLon(&r.v, back);
    EXPECT_NEAR(back[0], r.lat, 1e-15);
    EXPECT_NEAR(back[1], r.lon, 1e-15);
  }
  // Longitude 0 on the axis, whatever tiny x and y say.
  const Ivek8 nearPole = {-1e-12, 1e-12, -1};
  double ll[2];
  tzVecToSphLatLon(&nearPole, ll);
  // Near the pole x and y are tiny but nonzero; the longitude must still be exactly 0 and the
  // latitude within 1e-11 of -pi/2.
  EXPECT_EQ(ll[1], 0.0);
  EXPECT_NEAR(ll[0], -kPi / 2, 1e-11);
}

TEST(Chord, ArcSeries) {
  EXPECT_EQ(tzChordToArc(0.0), 0.0);
  EXPECT_EQ(tzChordSqToArc(1e-23), 0.0);
  EXPECT_EQ(tzChordSqToArc(-1.0), 0.0);
  EXPECT_NEAR(tzChordToArc(1.0), kPi / 3, 1.1e-8);  // 1.0471975409..., series cut
  // The whole sphere: the cut series gives 2.7834 rather than pi; extents of
  // radius 2 print through this value.
  EXPECT_NEAR(tzChordToArc(2.0), 2.7833892134908, 1e-12);
  // A squared chord of 4 gives exactly the arc of chord 2, so both entry points share the same cut
  // series.
  EXPECT_EQ(tzChordSqToArc(4.0), tzChordToArc(2.0));
  for (double c : {1e-9, 1e-4, 0.01, 0.3, 0.5, 1.0, 1.5, 1.99}) {
    SCOPED_TRACE(c);
    // The arc is odd in the chord: a negative chord gives exactly the negated arc.
    EXPECT_EQ(tzChordToArc(-c), -tzChordToArc(c));
    EXPECT_NEAR(tzChordSqToArc(c * c), tzChordToArc(c), 1e-15);
    // Only chords up to 0.3 are held to the exact arc 2 asin(c/2); larger ones are checked only
    // for agreement between the two entry points.
    if (c <= 0.3) {
      EXPECT_NEAR(tzChordToArc(c), 2 * std::asin(c / 2), 1e-15 * c);
    }
  }
}

TEST(Chord, SineAndVersine) {
  double out[2] = {7, 7};
  // out[0] is the sine and out[1] the versine, 1 - cos, of the central angle; chord sqrt 2 is a
  // right angle, so both are 1.
  ASSERT_EQ(tzChordToSinVers(std::sqrt(2.0), out), 0);  // a right angle
  EXPECT_NEAR(out[0], 1.0, 1e-15);
  EXPECT_NEAR(out[1], 1.0, 1e-15);
  ASSERT_EQ(tzChordSqToSinVers(4.0, out), 0);  // opposite points
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 2.0);
  ASSERT_EQ(tzChordToSinVers(0.0, out), 0);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
  for (double c : {0.01, 0.7, 1.9}) {
    SCOPED_TRACE(c);
    // The central angle of chord c on the unit sphere: for c = 1.9, 2 asin(0.95) is about 2.506
    // rad.
    const double theta = 2 * std::asin(c / 2);
    ASSERT_EQ(tzChordToSinVers(c, out), 0);
    EXPECT_NEAR(out[0], std::sin(theta), 1e-15);
    EXPECT_NEAR(out[1], 1 - std::cos(theta), 1e-15);
  }
  // Out of range: 1, nothing written.
  double keep[2] = {7, 7};
  // Chords above 2 or below 0, and squared chords above 4 or below 0, return 1.
  EXPECT_EQ(tzChordToSinVers(2.0000001, keep), 1);
  EXPECT_EQ(tzChordToSinVers(-1e-300, keep), 1);
  EXPECT_EQ(tzChordSqToSinVers(4.0000001, keep), 1);
  EXPECT_EQ(tzChordSqToSinVers(-0.5, keep), 1);
  EXPECT_EQ(keep[0], 7);
  EXPECT_EQ(keep[1], 7);
}

TEST(Plane, AzimuthAndPseudoAngle) {
  // The azimuth runs clockwise from north over (east, north), in [0, 2 pi): east is pi/2, west 3
  // pi/2, and the zero direction gives 0.
  struct { double e, n, az; } const az[] = {
      {0, 1, 0},          {1, 0, kPi / 2},  {0, -1, kPi},
      {-1, 0, 3 * kPi / 2}, {0, 0, 0},       {1, 1, kPi / 4},
      {-1, 1, 7 * kPi / 4}, {1e-23, -5, kPi},  // a tiny east counts as 0
  };
  for (const auto& r : az) {
    SCOPED_TRACE(testing::Message() << r.e << " " << r.n);
    const double dir[2] = {r.e, r.n};
    EXPECT_NEAR(tzAzimuth(dir), r.az, 1e-15);
  }
  // Angles run counterclockwise from +a toward +b; on the axes and diagonals they are exact, while
  // (2, 1) gives pi/6, not its true angle of about 0.4636.
  struct { double a, b, q; } const pseudo[] = {
      {1, 0, 0},         {0, 1, kPi / 2},  {-1, 0, kPi},     {0, -1, 3 * kPi / 2},
      {1, 1, kPi / 4},   {2, 1, kPi / 6},  {-1, -1, 5 * kPi / 4}, {1, -1, 7 * kPi / 4},
      {0, 0, tzUndefined},
  };
  for (const auto& r : pseudo) {
    SCOPED_TRACE(testing::Message() << r.a << " " << r.b);
    EXPECT_NEAR(tzPseudoAngle(r.a, r.b), r.q, 1e-15);
  }
  // The result for the zero input is checked against a literal as well as against tzUndefined
  // above.
  EXPECT_EQ(tzPseudoAngle(0, 0), -1.79769313486231e308);
}

TEST(Plane, Circumcircle) {
  const double p1[2] = {0, 0}, p2[2] = {2, 0}, p3[2] = {0, 2};
  double c[2] = {7, 7};
  // With both legs on the axes the centre is the midpoint (1, 1) of the hypotenuse, and the radius
  // half of 2 sqrt 2.
  EXPECT_DOUBLE_EQ(tzCircumcircle(p1, p2, p3, c), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(c[0], 1.0);
  EXPECT_DOUBLE_EQ(c[1], 1.0);
  // Any order, off the origin.
  const double q1[2] = {5, 3}, q2[2] = {2, 6}, q3[2] = {-1, 3};  // on the circle about (2, 3), r 3
  // The points are passed in rotated order, so the result must not depend on which vertex comes
  // first.
  EXPECT_DOUBLE_EQ(tzCircumcircle(q2, q3, q1, c), 3.0);
  EXPECT_DOUBLE_EQ(c[0], 2.0);
  EXPECT_DOUBLE_EQ(c[1], 3.0);
  // Collinear or coincident points: undefined, centre not written.
  const double l3[2] = {4, 0};
  double keep[2] = {7, 7};
  // Collinear points and a repeated point both give tzUndefined and leave keep at its 7s.
  EXPECT_EQ(tzCircumcircle(p1, p2, l3, keep), tzUndefined);
  EXPECT_EQ(tzCircumcircle(p1, p1, p3, keep), tzUndefined);
  EXPECT_EQ(keep[0], 7);
  EXPECT_EQ(keep[1], 7);
}

TEST(Sphere, SightDirectionsAndDestination) {
  const Ivek8 x = {1, 0, 0}, y = {0, 1, 0}, north = {0, 0, 1};
  double a[2] = {7, 7}, b[2] = {7, 7};
  // Coincident points: 0, neither direction written.
  EXPECT_EQ(tzSightDirections(6e6, &x, 10, &x, 10, a, b), 0.0);
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(b[1], 7);
  // From (1,0,0) the point (0,1,0) lies east; from there it lies west.
  EXPECT_DOUBLE_EQ(tzSightDirections(1, &x, 0, &y, 0, a, b), 2.0);
  EXPECT_NEAR(a[0], 1, 1e-15);
  EXPECT_NEAR(a[1], 0, 1e-15);
  EXPECT_NEAR(b[0], -1, 1e-15);
  EXPECT_NEAR(b[1], 0, 1e-15);
  // Heights lengthen the line; null directions are allowed.
  EXPECT_DOUBLE_EQ(tzSightDirections(1, &x, 1, &north, 1, nullptr, a), 8.0);
  EXPECT_NEAR(a[0], 0, 1e-15);  // at the pole north is (-1, 0, 0): x lies "south"
  EXPECT_NEAR(a[1], -1, 1e-15);

  Ivek8 out = {7, 7, 7};
  const double east[2] = {1, 0};
  // A negative chord returns 1 and leaves out as it was; a zero chord below returns the start
  // point itself.
  EXPECT_EQ(tzDestination(1, &x, east, -0.1, &out), 1);
  expectVec(out, 7, 7, 7, 0);
  EXPECT_EQ(tzDestination(6371000, &north, east, 0, &out), 0);
  expectVec(out, 0, 0, 1, 0);
  // Chord sqrt 2 on the unit sphere is 90 degrees, so heading east from (1, 0, 0) reaches (0, 1,
  // 0).
  EXPECT_EQ(tzDestination(1, &x, east, std::sqrt(2.0), &out), 0);
  expectVec(out, 0, 1, 0);

  // A destination lies at the asked chord and in the asked direction.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> lat(-1.4, 1.4), lon(-kPi, kPi), ang(0, 2 * kPi),
      len(1, 9000000);
  const double r = 6371008.77138;
  for (int i = 0; i < 200; ++i) {
    const double ll[2] = {lat(rng), lon(rng)};
    Ivek8 v, w;
    tzSphLatLonToVec(ll, &v);
    const double az = ang(rng), c = len(rng);
    // The direction is (east, north) = (sin az, cos az), the clockwise-from-north order of
    // tzAzimuth.
    const double dir[2] = {std::sin(az), std::cos(az)};
    ASSERT_EQ(tzDestination(r, &v, dir, c, &w), 0);
    double toward[2];
    // The way back must match: the square root of the distance returned equals the chord asked to
    // a relative 1e-8, and the direction toward w equals the one given.
    const double m = tzSightDirections(r, &v, 0, &w, 0, toward, nullptr);
    ASSERT_NEAR(std::sqrt(m), c, 1e-8 * c);
    ASSERT_NEAR(toward[0], dir[0], 1e-9);
    ASSERT_NEAR(toward[1], dir[1], 1e-9);
  }
}
