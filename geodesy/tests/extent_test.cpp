// Bounding circle of a run of packed positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "terranum.h"

namespace {

constexpr double kRad = 0.017453292519943295;

tzPacked at(double latDeg, double lonDeg) {
  const double ll[2] = {latDeg * kRad, lonDeg * kRad};
  tzPacked p;
  tzLatLonToPacked(tzDefaultEllipsoid(), ll, &p, nullptr);
  return p;
}

Ivek8 unpack(tzPacked p) {
  Ivek8 v = {0, 0, 0};
  tzPackedToVec(p, 0, &v);
  return v;
}

// A 16-byte record with its position first, like the database's points:
// the other 8 bytes must never be read as a position.
struct point {
  tzPacked position;
  std::int32_t elevation = -1;
  std::uint32_t time = 0xFFFFFFFF;
};

std::vector<point> run(std::initializer_list<tzPacked> positions) {
  std::vector<point> r;
  for (const tzPacked& p : positions) r.push_back({p});
  return r;
}

int extentOf(const std::vector<point>& pts, extent* out) {
  return computeExtent(pts.data(), 0, 2, static_cast<int>(pts.size()), out);
}

// Largest chord from the stored centre to any point: the radius must reach it.
double reach(const std::vector<point>& pts, const extent& e) {
  const Ivek8 c = unpack(e.centre);
  double far = 0;
  for (const point& p : pts) {
    const Ivek8 v = unpack(p.position);
    far = std::max(far, std::sqrt(tzChordSq(&c, &v)));
  }
  return far;
}

double widest(const std::vector<point>& pts) {
  double w = 0;
  for (const point& p : pts) {
    for (const point& q : pts) {
      const Ivek8 a = unpack(p.position), b = unpack(q.position);
      w = std::max(w, std::sqrt(tzChordSq(&a, &b)));
    }
  }
  return w;
}

bool samePacked(tzPacked a, tzPacked b) { return a.w0 == b.w0 && a.w1 == b.w1; }

const extent kUntouched = {{0x1234567, 0x7654321}, 99.0};

}  // namespace

TEST(FarthestPoint, FirstOfEqualsAndNeverTheCentre) {
  const Ivek8 centre = unpack(at(0, 0));
  double best = -1;
  // Two points at the same largest distance (mirror images): the first wins.
  auto pts = run({at(0, 0), at(0, 10), at(0, -10), at(0, 5)});
  EXPECT_EQ(farthestPoint(pts.data(), 0, 2, 4, &centre, &best), 1);
  const Ivek8 p1 = unpack(pts[1].position);
  EXPECT_EQ(best, tzChordSq(&centre, &p1));
  // first and stride select the run: only records 2 and 3 here.
  EXPECT_EQ(farthestPoint(pts.data(), 4, 2, 2, &centre, &best), 0);
  // Every point at the centre: none chosen, best 0.
  auto same = run({at(0, 0), at(0, 0)});
  best = -1;
  EXPECT_EQ(farthestPoint(same.data(), 0, 2, 2, &centre, &best), -1);
  EXPECT_EQ(best, 0.0);
  EXPECT_EQ(farthestPoint(same.data(), 0, 2, 0, &centre, &best), -1);
}

TEST(ComputeExtent, FewPoints) {
  extent e = kUntouched;
  point none[1];
  EXPECT_EQ(computeExtent(none, 0, 2, 0, &e), 1);
  EXPECT_EQ(std::memcmp(&e, &kUntouched, sizeof e), 0) << "count 0 writes nothing";

  const tzPacked p = at(47.5, 8.25);
  auto one = run({p});
  ASSERT_EQ(extentOf(one, &e), 0);
  EXPECT_TRUE(samePacked(e.centre, p));
  EXPECT_EQ(e.radius, 0.0);

  // Coincident points: no point away from the centre.
  for (int n : {2, 3, 5}) {
    SCOPED_TRACE(n);
    std::vector<point> same(n, point{p});
    e = kUntouched;
    EXPECT_EQ(extentOf(same, &e), 2);
    EXPECT_TRUE(samePacked(e.centre, p));
    EXPECT_EQ(e.radius, 0.0);
  }

  // Two points: the quantised midpoint, radius to the farther one.
  const tzPacked q = at(47.6, 8.4);
  auto two = run({p, q});
  ASSERT_EQ(extentOf(two, &e), 0);
  const Ivek8 a = unpack(p), b = unpack(q);
  Ivek8 mid;
  tzMidpoint(&a, &b, &mid);
  tzPacked expected;
  tzVecToPacked(&mid, &expected, nullptr);
  EXPECT_TRUE(samePacked(e.centre, expected));
  const Ivek8 c = unpack(e.centre);
  EXPECT_EQ(e.radius, std::sqrt(std::max(tzChordSq(&c, &a), tzChordSq(&c, &b))));
  EXPECT_NEAR(e.radius, std::sqrt(tzChordSq(&a, &b)) / 2, 1e-9);

  // Antipodal points cancel out: the whole sphere.
  for (auto pair : {run({at(0, 0), at(0, 180)}), run({at(90, 0), at(-90, 0), at(90, 0), at(-90, 0)})}) {
    e = kUntouched;
    EXPECT_EQ(extentOf(pair, &e), -1);
    EXPECT_EQ(e.centre.w0, 0);
    EXPECT_EQ(e.centre.w1, 0);
    EXPECT_EQ(e.radius, 2.0);
  }
}

TEST(ComputeExtent, RowAlongAMeridian) {
  // 101 points from 45.0 to 46.0 degrees north on 7 east.
  std::vector<point> row;
  for (int i = 0; i <= 100; ++i) row.push_back({at(45.0 + i * 0.01, 7.0)});
  extent e;
  ASSERT_EQ(extentOf(row, &e), 0);
  double ll[2];
  tzPackedToLatLon(tzDefaultEllipsoid(), e.centre, 0, ll);
  EXPECT_NEAR(ll[0] / kRad, 45.5, 1e-4);
  EXPECT_NEAR(ll[1] / kRad, 7.0, 1e-6);
  const Ivek8 first = unpack(row.front().position), last = unpack(row.back().position);
  const double half = std::sqrt(tzChordSq(&first, &last)) / 2;
  EXPECT_NEAR(e.radius, half, half * 1e-3);
  EXPECT_EQ(e.radius, reach(row, e)) << "the radius is the stored centre's reach";
}

TEST(ComputeExtent, CircleHoldsEveryPoint) {
  // A track that wanders: the centre moves toward the outlying point, and the
  // final radius still reaches every point from the stored centre.
  // The method is approximate, but its circle is never wider than the
  // run's widest pair of points.
  struct { const char* note; std::vector<point> pts; } const rows[] = {
      {"triangle", run({at(10, 10), at(10, 11), at(11, 10.5)})},
      {"loop with a spur", run({at(0, 0), at(0, 1), at(1, 1), at(1, 0), at(0.5, 3)})},
      {"across the date line", run({at(-20, 179.5), at(-20.5, -179.8), at(-19.6, 179.9)})},
      {"over the pole", run({at(89, 0), at(89, 120), at(89, 240), at(89.5, 60)})},
      {"a quarter of the equator", run({at(0, 0), at(0, 30), at(0, 60), at(0, 90)})},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    extent e;
    ASSERT_EQ(extentOf(r.pts, &e), 0);
    EXPECT_TRUE(tzHasPosition(e.centre));
    EXPECT_EQ(e.radius, reach(r.pts, e));
    EXPECT_LE(e.radius, widest(r.pts));
    EXPECT_GE(e.radius, widest(r.pts) / 2 - 1e-9);
  }
}

TEST(ComputeExtent, SpreadBeyond135Degrees) {
  // Points all over the sphere whose sum does not cancel: from the final
  // centre some point lies more than 135 degrees away.
  const std::vector<point> rows[] = {
      run({at(0, 0), at(0, 90), at(0, 180), at(0, -90), at(90, 0), at(-90, 0), at(10, 10)}),
      run({at(90, 0), at(-19.47, 0), at(-19.47, 120), at(-19.47, 240), at(80, 0)}),
  };
  for (const auto& pts : rows) {
    extent e = kUntouched;
    EXPECT_EQ(extentOf(pts, &e), -1);
    EXPECT_EQ(e.centre.w0, 0);
    EXPECT_EQ(e.centre.w1, 0);
    EXPECT_EQ(e.radius, 2.0);
  }
  // Within 135 degrees the circle is kept, however wide. (A whole great
  // circle fits a hemisphere about its pole.)
  const std::vector<point> kept[] = {
      run({at(0, 0), at(0, 120), at(0, 240), at(60, 0)}),
      run({at(0, 0), at(0, 60), at(0, 120), at(0, 180), at(0, 240), at(0, 300), at(0, 30)}),
  };
  for (const auto& pts : kept) {
    extent e;
    ASSERT_EQ(extentOf(pts, &e), 0);
    EXPECT_GE(e.radius, std::sqrt(2.0) - 1e-9);
    EXPECT_LE(e.radius * e.radius, 3.414213562373095);
    EXPECT_EQ(e.radius, reach(pts, e));
  }
}

TEST(ComputeExtent, RecordsWithoutPositionAreSkipped) {
  // Unpacking "no position" writes nothing; such a record must not feed an
  // unset vector into the sum or be chosen as the farthest point.
  const tzPacked nowhere = {0, 0};
  auto with = run({at(30, 30), nowhere, at(30.2, 30.1), at(29.9, 30.3), nowhere});
  auto without = run({at(30, 30), at(30.2, 30.1), at(29.9, 30.3)});
  extent a, b;
  ASSERT_EQ(extentOf(with, &a), 0);
  ASSERT_EQ(extentOf(without, &b), 0);
  EXPECT_TRUE(samePacked(a.centre, b.centre));
  EXPECT_EQ(a.radius, b.radius);
  const Ivek8 c = unpack(a.centre);
  double best;
  EXPECT_NE(farthestPoint(with.data(), 0, 2, 5, &c, &best), 1);
  // A run with no position at all has no centre.
  auto empty = run({nowhere, nowhere, nowhere});
  EXPECT_EQ(extentOf(empty, &a), -1);
  EXPECT_EQ(a.radius, 2.0);
}
