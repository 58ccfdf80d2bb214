// Ellipsoid set-up, version check, latitude/longitude conversions and the
// packed position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "terranum.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kStep = 4.656612890424627e-10;  // 1 / 2147483640
constexpr double kS = 2147483640.0;

tzEllipsoid suite() {
  tzEllipsoid e;
  EXPECT_EQ(tzEllipsoidInit(tzSuiteA, tzSuiteB, &e), 0);
  return e;
}

// A random unit vector, uniform on the sphere.
Ivek8 randomUnit(std::mt19937_64& rng) {
  std::normal_distribution<double> n(0.0, 1.0);
  Ivek8 v = {n(rng), n(rng), n(rng)};
  EXPECT_GT(tzNormalize(&v, &v), 0.0);
  return v;
}

double comp(const Ivek8& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

}  // namespace

TEST(Ellipsoid, SuiteAxesGiveTheExactDerivedValues) {
  const tzEllipsoid e = suite();
  // Compared with ==: every tool relies on these bits (halfArea's last digit
  // depends on summing the area series term by term).
  EXPECT_EQ(e.a, 6378137.0);
  EXPECT_EQ(e.b, 6356752.31414);
  EXPECT_EQ(e.a2, 40680631590769.0);
  EXPECT_EQ(e.b2, 40408299983324.25);
  EXPECT_EQ(e.a2MinusB2, 272331607444.7499);
  EXPECT_EQ(e.a2OverB2, 1.0067394967755916);
  EXPECT_EQ(e.halfArea, 255032810859236.03);
  EXPECT_EQ(e.quadrant, 10001965.729140453);
  EXPECT_EQ(std::memcmp(&e, tzDefaultEllipsoid(), sizeof e), 0);
}

TEST(Ellipsoid, SphereAndRejectedAxes) {
  struct { double a, b; int rc; } const rows[] = {
      {0.5, 6356752.31414, 1},
      {6378137.0, 0.999999, 1},
      {-1.0, -1.0, 1},
      {1.0, 1.0, 0},  // an axis of exactly 1.0 is accepted
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.a << " " << r.b);
    tzEllipsoid e;
    std::memset(&e, 0x5A, sizeof e);
    tzEllipsoid before = e;
    EXPECT_EQ(tzEllipsoidInit(r.a, r.b, &e), r.rc);
    if (r.rc != 0) {
      EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0) << "record touched";
    }
  }
  // A sphere: no flattening, so the series reduce to their first terms.
  tzEllipsoid s;
  ASSERT_EQ(tzEllipsoidInit(1000.0, 1000.0, &s), 0);
  EXPECT_EQ(s.a2MinusB2, 0.0);
  EXPECT_DOUBLE_EQ(s.halfArea, 2 * kPi * 1e6);
  EXPECT_DOUBLE_EQ(s.quadrant, kPi / 2 * 1000.0);
}

TEST(PlatformCheck, VersionAndBuildText) {
  EXPECT_EQ(tzPlatformCheck(nullptr), 20);
  const char* text = nullptr;
  ASSERT_EQ(tzPlatformCheck(&text), 20);
  ASSERT_NE(text, nullptr);
  // "Feb 19 2014 13:35:54": the compiler's date, a blank, its time.
  ASSERT_EQ(std::strlen(text), 20u) << text;
  EXPECT_EQ(text[11], ' ');
  EXPECT_EQ(text[14], ':');
  EXPECT_EQ(text[17], ':');
  const char* again = nullptr;
  tzPlatformCheck(&again);
  EXPECT_EQ(again, text);
}

TEST(LatLon, ToVectorIsGeocentric) {
  const tzEllipsoid e = suite();
  tzEllipsoid sphere;
  ASSERT_EQ(tzEllipsoidInit(tzSuiteA, tzSuiteA, &sphere), 0);
  std::mt19937_64 rng(20140219);
  std::uniform_real_distribution<double> lat(-kPi / 2, kPi / 2), lon(-kPi, kPi);
  for (int i = 0; i < 2000; ++i) {
    const double ll[2] = {lat(rng), lon(rng)};
    Ivek8 v;
    tzLatLonToVec(&e, ll, &v);
    ASSERT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0, 1e-15);
    // The geocentric latitude psi of a surface point: tan psi = (b2/a2) tan phi.
    const double psi = std::atan2(v.z, std::hypot(v.x, v.y));
    ASSERT_NEAR(psi, std::atan(e.b2 / e.a2 * std::tan(ll[0])), 1e-14);
    ASSERT_NEAR(std::atan2(v.y, v.x), ll[1], 1e-14);
    double back[2];
    tzVecToLatLon(&e, &v, back);
    ASSERT_NEAR(back[0], ll[0], 1e-15);
    ASSERT_NEAR(back[1], ll[1], 1e-15);
    // On a sphere the plain spherical vector.
    Ivek8 s, plain;
    tzLatLonToVec(&sphere, ll, &s);
    tzSphLatLonToVec(ll, &plain);
    ASSERT_NEAR(tzChordSq(&s, &plain), 0.0, 1e-30);
  }
  // Geodetic and geocentric latitude differ most near 45 degrees, by about
  // 11.5 minutes of arc on this ellipsoid.
  const double at45[2] = {kPi / 4, 0.0};
  Ivek8 v;
  tzLatLonToVec(&e, at45, &v);
  EXPECT_NEAR(kPi / 4 - std::atan2(v.z, v.x), 0.0033584, 1e-7);
}

TEST(LatLon, FromVectorOnTheAxisAndAtAnyLength) {
  const tzEllipsoid e = suite();
  struct { Ivek8 v; double lat, lon; } const rows[] = {
      {{0, 0, 1}, kPi / 2, 0},
      {{0, 0, -1}, -kPi / 2, 0},
      {{0, 0, 0}, -kPi / 2, 0},  // no direction: counts as not north
      {{1e-12, 0, 1}, kPi / 2, 0},  // rho^2 = 1e-24 is below the zero test
      {{-5, 0, 0}, 0, kPi},
      {{0, -3, 0}, 0, -kPi / 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.v.x << " " << r.v.y << " " << r.v.z);
    double ll[2] = {7, 7};
    tzVecToLatLon(&e, &r.v, ll);
    EXPECT_EQ(ll[0], r.lat);
    EXPECT_EQ(ll[1], r.lon);
  }
  // Length does not matter.
  const double ll[2] = {0.7, -2.1};
  Ivek8 v;
  tzLatLonToVec(&e, ll, &v);
  Ivek8 long_ = {v.x * 6e6, v.y * 6e6, v.z * 6e6};
  double back[2];
  tzVecToLatLon(&e, &long_, back);
  EXPECT_NEAR(back[0], 0.7, 1e-15);
  EXPECT_NEAR(back[1], -2.1, 1e-15);
}

TEST(LatLon, NormalAndGeocentricRadius) {
  const tzEllipsoid e = suite();
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> lat(-kPi / 2, kPi / 2), lon(-kPi, kPi);
  for (int i = 0; i < 1000; ++i) {
    const double ll[2] = {lat(rng), lon(rng)};
    Ivek8 v, normal, back, plain;
    tzLatLonToVec(&e, ll, &v);
    // The surface normal at geodetic (phi, lambda) is the spherical vector
    // of (phi, lambda).
    tzGeocentricToNormal(&e, &v, &normal);
    tzSphLatLonToVec(ll, &plain);
    ASSERT_LT(tzChordSq(&normal, &plain), 1e-30);
    tzNormalToGeocentric(&e, &normal, &back);
    ASSERT_LT(tzChordSq(&back, &v), 1e-30);
    // The surface point lies on the ellipsoid: (x^2 + y^2)/a2 + z^2/b2 = 1.
    const double r = tzGeocentricRadius(&e, &v);
    const double px = r * v.x, py = r * v.y, pz = r * v.z;
    ASSERT_NEAR((px * px + py * py) / e.a2 + pz * pz / e.b2, 1.0, 1e-15);
  }
  // On the axis both conversions copy their input.
  const Ivek8 south = {0, 0, -1};
  Ivek8 out;
  tzGeocentricToNormal(&e, &south, &out);
  EXPECT_EQ(out.z, -1.0);
  tzNormalToGeocentric(&e, &south, &out);
  EXPECT_EQ(out.z, -1.0);

  struct { Ivek8 v; double r; } const rows[] = {
      {{1, 0, 0}, 6378137.0},
      {{-0.6, 0.8, 0}, 6378137.0},
      {{0, 0, 1}, 6356752.31414},
      {{0, 0, -1}, 6356752.31414},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.v.x << " " << row.v.y << " " << row.v.z);
    EXPECT_NEAR(tzGeocentricRadius(&e, &row.v), row.r, 1e-8);
  }
}

TEST(Packed, WordsOfKnownVectors) {
  const double h = std::sqrt(0.5);
  struct { const char* note; Ivek8 v; std::int32_t w0, w1; } const rows[] = {
      {"equator, prime meridian", {1, 0, 0}, 1, 0},
      {"north pole", {0, 0, 1}, 3, 0},
      {"south pole", {0, 0, -1}, 3, 2},
      {"y dominant", {0, 1, 0}, 2, 0},
      {"x and y equal: lower index dropped", {h, h, 0}, (static_cast<std::int32_t>(h * kS) & ~3) | 1, 0},
      {"stored -0.5 and 0.5", {h, -0.5, 0.5}, -1073741820 | 1, 1073741820},
      {"dropped component negative", {-h, -0.5, 0.5}, -1073741820 | 1, 1073741820 | 2},
      // Truncation toward zero, then the low bits cleared toward minus infinity.
      {"-5.5 steps -> -5 -> -8", {1, -5.5 / kS, 5.5 / kS}, -8 | 1, 4},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    tzPacked p;
    tzVecToPacked(&r.v, &p, nullptr);
    EXPECT_EQ(p.w0, r.w0);
    EXPECT_EQ(p.w1, r.w1);
  }
}

TEST(Packed, UnpackedKnownPositions) {
  const tzEllipsoid e = suite();
  // Every word unpacks to the centre of its step.
  Ivek8 v = {9, 9, 9};
  tzPackedToVec({1, 0}, 0, &v);
  EXPECT_EQ(v.y, 2 * kStep);
  EXPECT_EQ(v.z, 2 * kStep);
  // Just below 1 in exact arithmetic (1 - 1.7e-18), which rounds to 1.
  EXPECT_EQ(v.x, 1.0);

  double ll[2];
  tzPackedToLatLon(&e, {3, 0}, 0, ll);  // north pole, a little off the axis
  EXPECT_NEAR(kPi / 2 - ll[0], 1.3e-9, 0.05e-9);
  EXPECT_GT(kPi / 2 - ll[0], 0.0);
  EXPECT_NEAR(ll[1], kPi / 4, 1e-15);
  tzPackedToLatLon(&e, {3, 2}, 0, ll);  // south pole
  EXPECT_NEAR(ll[0] + kPi / 2, 1.3e-9, 0.05e-9);

  // The flag bits of w1 and bit 0 of either word do not move the stored
  // component.
  Ivek8 a, b;
  tzPackedToVec({(400 << 2) | 2, -1200 | 2}, 0, &a);
  tzPackedToVec({(400 << 2) | 2, -1200 | 1}, 0, &b);
  EXPECT_EQ(a.z, b.z);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, -b.y);
}

TEST(Packed, NoPositionLeavesOutputsAlone) {
  const tzEllipsoid e = suite();
  const tzPacked rows[] = {{0, 0}, {4, 0}, {-4, 2}, {0, 123456}};
  for (const auto& p : rows) {
    SCOPED_TRACE(testing::Message() << p.w0 << " " << p.w1);
    EXPECT_FALSE(tzHasPosition(p));
    Ivek8 v = {7, 8, 9};
    tzPackedToVec(p, 0, &v);
    EXPECT_EQ(v.x, 7);
    EXPECT_EQ(v.y, 8);
    EXPECT_EQ(v.z, 9);
    double ll[2] = {5, 6};
    tzPackedToLatLon(&e, p, 0, ll);
    EXPECT_EQ(ll[0], 5);
    EXPECT_EQ(ll[1], 6);
  }
}

TEST(Packed, OutOfRangeComponentsSaturate) {
  // Not a unit vector: the stored components cannot be represented, but
  // packing must not run into undefined conversions (the sanitizer build
  // stops on one).
  const Ivek8 rows[] = {{3, 2, -2}, {1, NAN, 0}, {1e300, -1e300, 1e300}};
  for (const auto& v : rows) {
    tzPacked p;
    std::int8_t fine[2];
    tzVecToPacked(&v, &p, fine);
  }
}

TEST(Packed, RoundTripErrorBounds) {
  const tzEllipsoid e = suite();
  std::mt19937_64 rng(19900101);
  double worstPos = 0, worstNeg = 0, worstFine = 0, worstChord = 0;
  for (int i = 0; i < 200000; ++i) {
    const Ivek8 v = randomUnit(rng);
    tzPacked p;
    std::int8_t fine[2];
    tzVecToPacked(&v, &p, fine);
    Ivek8 plain, refined;
    tzPackedToVec(p, 0, &plain);
    tzPackedToVec(p, tzFineValue(fine), &refined);
    const int k = (p.w0 & 3) - 1;
    for (int i12 : {(k + 1) % 3, (k + 2) % 3}) {
      const double d = std::fabs(comp(plain, i12) - comp(v, i12));
      if (comp(v, i12) >= 0)
        worstPos = std::max(worstPos, d);
      else
        worstNeg = std::max(worstNeg, d);
      worstFine = std::max(worstFine, std::fabs(comp(refined, i12) - comp(v, i12)));
    }
    ASSERT_EQ(comp(plain, k) < 0, comp(v, k) < 0) << "sign of the dropped component";
    worstChord = std::max(worstChord, tzChordSq(&v, &plain));

    // Through latitude/longitude and back to the same words.
    double ll[2];
    tzPackedToLatLon(&e, p, 0, ll);
    tzPacked again;
    tzLatLonToPacked(&e, ll, &again, nullptr);
    ASSERT_EQ(again.w0, p.w0);
    ASSERT_EQ(again.w1, p.w1);
  }
  EXPECT_LE(worstPos, 2 * kStep);
  EXPECT_LT(worstNeg, 3 * kStep);
  EXPECT_GT(worstNeg, 2 * kStep) << "negative components truncate toward zero first";
  EXPECT_LE(worstFine, 2.8e-9 / 127 + 1e-17);  // one fine unit
  EXPECT_LT(std::sqrt(worstChord), 8 * kStep);
}
