// Douglas-Peucker ranks against the plain recursive algorithm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "terranum.h"

namespace {

constexpr double kRad = 0.017453292519943295;
constexpr double kEarth = 6371008.77138;  // mean radius (2a + b) / 3, metres

Ivek8 at(double latDeg, double lonDeg) {
  const double ll[2] = {latDeg * kRad, lonDeg * kRad};
  Ivek8 v;
  tzLatLonToVec(tzDefaultEllipsoid(), ll, &v);
  return v;
}

double dot(const Ivek8& a, const Ivek8& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The distance of the header, written the plain way: the great circle's unit
// normal, the projection on the chord for "across".
double distance(const Ivek8& a, const Ivek8& b, const Ivek8& p) {
  Ivek8 n;
  tzCross(&a, &b, &n);
  const Ivek8 d = {b.x - a.x, b.y - a.y, b.z - a.z}, e = {p.x - a.x, p.y - a.y, p.z - a.z};
  const double along = dot(e, d);
  if (dot(n, n) >= tzEpsilon && along >= 0 && along <= dot(d, d))
    return std::fabs(dot(p, n)) / std::sqrt(dot(n, n));
  return std::sqrt(std::min(tzChordSq(&a, &p), along > 0 ? tzChordSq(&b, &p) : 9.0));
}

void plain(const std::vector<Ivek8>& v, int i, int j, double tol, std::vector<bool>& keep) {
  if (j - i < 2) return;
  double best = -1;
  int far = -1;
  for (int k = i + 1; k < j; ++k) {
    const double d = distance(v[i], v[j], v[k]);
    if (d > best) best = d, far = k;
  }
  if (best <= tol) return;
  keep[far] = true;
  plain(v, i, far, tol, keep);
  plain(v, far, j, tol, keep);
}

std::vector<float> ranks(const std::vector<Ivek8>& v, double floor = 0) {
  std::vector<float> r(v.size(), 7.0f);
  tzSimplifyRanks(v.data(), static_cast<int>(v.size()), floor, r.data());
  return r;
}

struct walk {  // reproducible steps without the library's distributions
  std::uint64_t s = 88172645463325252ull;
  double unit() {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return (s >> 11) * (1.0 / 9007199254740992.0);
  }
};

}  // namespace

TEST(Simplify, RanksAreDistancesFromTheSegment) {
  // 1 km along the equator, the middle point 10 m north, the others on the line.
  const double deg = 1.0 / 111319.49;  // about a metre of longitude at the equator
  std::vector<Ivek8> line;
  for (int k = 0; k <= 10; ++k) line.push_back(at(k == 5 ? 10 * deg : 0.0, 100 * k * deg));
  const std::vector<float> r = ranks(line);
  EXPECT_TRUE(std::isinf(r[0]) && std::isinf(r[10]));
  // Unit-sphere angle times the mean radius: within 1 % of the metres on
  // the ellipsoid (a degree of geodetic latitude is a smaller angle).
  EXPECT_NEAR(r[5] * kEarth, 10.0, 0.1);
  for (int k : {1, 2, 3, 4, 6, 7, 8, 9}) {
    // On the chords to the middle point: 2 m off at most (the chord leans).
    EXPECT_LT(r[k] * kEarth, 10.0) << k;
    EXPECT_GE(r[k], 0.0f) << k;
  }

  // A point beyond the end of its segment counts by its chord to that end.
  const std::vector<float> hook = ranks({at(0, 0), at(0, 200 * deg), at(0, 100 * deg)});
  EXPECT_NEAR(hook[1] * kEarth, 100.0, 0.5);
}

TEST(Simplify, RanksGiveThePlainAlgorithmAtEveryTolerance) {
  walk w;
  std::vector<Ivek8> v;
  double lat = 46.3, lon = 14.1;
  for (int k = 0; k < 3000; ++k) {
    if (k < 1000 || k > 1400) {  // between: a receiver standing still
      lat += (w.unit() - 0.45) * 1e-4;
      lon += (w.unit() - 0.5) * 2e-4;
    }
    v.push_back(at(lat, lon));
  }
  const std::vector<float> r = ranks(v);
  // Ranks resolved only above 5 m serve every tolerance above 5 m.
  const std::vector<float> coarse = ranks(v, 5.0 / kEarth);
  for (double metres : {0.5, 2.0, 5.0, 20.0, 150.0, 2000.0}) {
    const double tol = metres / kEarth;
    std::vector<bool> keep(v.size(), false);
    keep.front() = keep.back() = true;
    plain(v, 0, static_cast<int>(v.size()) - 1, tol, keep);
    int kept = 0;
    for (size_t k = 0; k < v.size(); ++k) {
      ASSERT_EQ(keep[k], r[k] > tol) << "point " << k << " at " << metres << " m";
      if (metres > 5.0) {
        ASSERT_EQ(keep[k], coarse[k] > tol) << "point " << k << " at " << metres << " m, 5 m floor";
      }
      kept += keep[k];
    }
    EXPECT_GE(kept, 2);
  }
}

TEST(Simplify, LongStillAndShortLines) {
  // A receiver that never moved: one pass, every inner point ranks 0.
  std::vector<Ivek8> still(2000000, at(46.3, 14.1));
  const std::vector<float> r = ranks(still);
  EXPECT_TRUE(std::isinf(r.front()) && std::isinf(r.back()));
  for (size_t k = 1; k + 1 < r.size(); ++k) ASSERT_EQ(r[k], 0.0f) << k;

  // A closed loop: both ends are the same point.
  const std::vector<float> loop = ranks({at(0, 0), at(0, 0.001), at(0.001, 0.001), at(0, 0)});
  EXPECT_GT(loop[1], 0.0f);
  EXPECT_GT(loop[2], 0.0f);

  EXPECT_TRUE(std::isinf(ranks({at(1, 1)})[0]));
  const std::vector<float> two = ranks({at(1, 1), at(2, 2)});
  EXPECT_TRUE(std::isinf(two[0]) && std::isinf(two[1]));
  tzSimplifyRanks(nullptr, 0, 0.0, nullptr);  // nothing to rank, nothing touched
}
