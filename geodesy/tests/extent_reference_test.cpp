// computeExtent unpacks the points of runs up to 4096 long once and reuses
// the vectors in its farthest-point passes. Here it is held to the plain
// algorithm that unpacks at every pass (through farthestPoint): the same
// return code and the same 16 bytes of extent, for runs on both sides of
// that length, with and without records that hold no position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "terranum.h"

namespace {

struct point {  // a 16-byte record with its position first, as in a database
  tzPacked position;
  std::int32_t elevation;
  std::uint32_t time;
};

void quantise(Ivek8* v, extent* out) {
  tzVecToPacked(v, &out->centre, nullptr);
  tzPackedToVec(out->centre, 0, v);
}

Ivek8 unpackAt(const std::vector<point>& run, int i) {
  Ivek8 v;
  tzPackedToVec(run[size_t(i)].position, 0, &v);
  return v;
}

int refExtent(const std::vector<point>& run, extent* out) {
  const int count = int(run.size());
  const void* base = run.data();
  if (count < 1) return 1;
  std::memset(out, 0, sizeof *out);
  if (count == 1) {
    out->centre = run[0].position;
    return 0;
  }
  Ivek8 sum = {0.0, 0.0, 0.0};
  for (int i = 0; i < count; ++i) {
    if (!tzHasPosition(run[size_t(i)].position)) continue;
    const Ivek8 v = unpackAt(run, i);
    sum.x += v.x;
    sum.y += v.y;
    sum.z += v.z;
  }
  if (tzNormalize(&sum, &sum) < 0.001) {
    out->radius = 2.0;
    return -1;
  }
  Ivek8 centre = sum;
  quantise(&centre, out);
  double d;
  if (count == 2) {
    if (farthestPoint(base, 0, 2, count, &centre, &d) < 0) return 2;
    out->radius = std::sqrt(d);
    return 0;
  }
  const int iA = farthestPoint(base, 0, 2, count, &centre, &d);
  if (iA < 0) return 2;
  const Ivek8 a = unpackAt(run, iA);
  const int iB = farthestPoint(base, 0, 2, count, &a, &d);
  if (iB < 0) return 2;
  const Ivek8 b = unpackAt(run, iB);
  Ivek8 m;
  tzMidpoint(&a, &b, &m);
  quantise(&m, out);
  const double toA = tzChordSq(&m, &a), toB = tzChordSq(&m, &b);
  const double r2 = toA >= toB ? toA : toB;
  double dP;
  const int iP = farthestPoint(base, 0, 2, count, &m, &dP);
  if (iP < 0) return 2;
  if (dP > r2) {
    const Ivek8 p = unpackAt(run, iP);
    const double t = std::sqrt(r2);
    Ivek8 dir = {m.x - p.x, m.y - p.y, m.z - p.z};
    tzNormalize(&dir, &dir);
    m = {p.x + t * dir.x, p.y + t * dir.y, p.z + t * dir.z};
    tzNormalize(&m, &m);
    quantise(&m, out);
  }
  double dF;
  if (farthestPoint(base, 0, 2, count, &m, &dF) < 0) return 2;
  if (dF <= 3.414213562373095) {
    out->radius = std::sqrt(dF);
    return 0;
  }
  std::memset(&out->centre, 0, sizeof out->centre);
  out->radius = 2.0;
  return -1;
}

}  // namespace

TEST(ComputeExtentReference, SameCircleAsUnpackingAtEveryPass) {
  std::mt19937 rng(2014);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int lengths[] = {1, 2, 3, 4, 7, 100, 600, 4095, 4096, 4097, 6000};
  for (int round = 0; round < 60; ++round) {
    const int count = lengths[round % 11];
    // A walk somewhere on Earth; every few rounds a spread across the globe,
    // runs of one repeated point, or records without a position.
    double lat = (unit(rng) - 0.5) * 170, lon = (unit(rng) - 0.5) * 360;
    const double step = round % 5 == 4 ? 40.0 : round % 5 == 3 ? 0.0 : 0.001;
    std::vector<point> run;
    for (int i = 0; i < count; ++i) {
      lat = std::fmax(-89.9, std::fmin(89.9, lat + (unit(rng) - 0.5) * step));
      lon = std::remainder(lon + (unit(rng) - 0.5) * step, 360.0);
      const double ll[2] = {lat * 0.017453292519943295, lon * 0.017453292519943295};
      point p{};
      tzLatLonToPacked(tzDefaultEllipsoid(), ll, &p.position, nullptr);
      if (round % 3 == 2 && rng() % 7 == 0) p.position = tzPacked{};  // no position
      p.elevation = int(rng());
      p.time = rng();
      run.push_back(p);
    }
    extent got, want;
    std::memset(&got, 0xAB, sizeof got);
    std::memset(&want, 0xAB, sizeof want);
    const int rcGot = computeExtent(run.data(), 0, 2, count, &got);
    const int rcWant = refExtent(run, &want);
    ASSERT_EQ(rcGot, rcWant) << "round " << round;
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "round " << round;
  }
}
