// geodesy/tzsimplify.cpp -- Douglas-Peucker ranks of a line of unit vectors.
//
// One run with tolerance 0 visits the same segments as every run with a
// larger tolerance, in the same order of splits; a point's rank is the
// smallest split distance on its chain of splits (its own and those of the
// segments that contain it), so a run with tolerance t would reach and keep
// it exactly when that rank exceeds t.
//
// The segments are walked left to right without a stack: the rank array
// itself marks the points already ranked (negative: not yet), so the end of
// the segment that starts at a ranked point is the next ranked point.
#include "terranum.h"

#include <cmath>
#include <limits>

namespace {

// Squared distance of p from the segment a..b (see terranum.h), from the
// differences e = p - a and d = b - a, which keep their precision where the
// vectors themselves are all close to one another. n = a x d is the normal
// of the segment's great circle (a x b), |n|^2 is nn.
struct segment {
  Ivek8 a, d, n;
  double dd, nn;
  double inverseNn;  // 1 / nn: a product per point instead of a quotient
};

segment segmentOf(const Ivek8& a, const Ivek8& b) {
  segment s;
  s.a = a;
  s.d = {b.x - a.x, b.y - a.y, b.z - a.z};
  tzCross(&a, &s.d, &s.n);
  s.dd = s.d.x * s.d.x + s.d.y * s.d.y + s.d.z * s.d.z;
  s.nn = s.n.x * s.n.x + s.n.y * s.n.y + s.n.z * s.n.z;
  s.inverseNn = s.nn >= tzEpsilon ? 1.0 / s.nn : 0.0;
  return s;
}

double distanceSq(const segment& s, const Ivek8& p) {
  const double ex = p.x - s.a.x, ey = p.y - s.a.y, ez = p.z - s.a.z;
  const double along = ex * s.d.x + ey * s.d.y + ez * s.d.z;
  if (s.nn >= tzEpsilon && along >= 0.0 && along <= s.dd) {
    const double across = ex * s.n.x + ey * s.n.y + ez * s.n.z;  // p.n, since a.n = 0
    return across * across * s.inverseNn;
  }
  if (s.nn >= tzEpsilon && along > s.dd) {  // beyond b: the chord p - b = e - d
    const double fx = ex - s.d.x, fy = ey - s.d.y, fz = ez - s.d.z;
    return fx * fx + fy * fy + fz * fz;
  }
  return ex * ex + ey * ey + ez * ez;  // before a, or a and b (nearly) the same point
}

}  // namespace

void tzSimplifyRanks(const Ivek8* points, int count, double floor, float* rank) {
  if (count < 1) return;
  if (!(floor >= tzSimplifyFloor)) floor = tzSimplifyFloor;  // NaN too
  const double floorSq = floor * floor;
  const float ends = std::numeric_limits<float>::infinity();
  rank[0] = ends;
  rank[count - 1] = ends;
  for (int i = 1; i < count - 1; ++i) rank[i] = -1.0f;

  int i = 0;
  while (i < count - 1) {
    int j = i + 1;
    while (rank[j] < 0.0f) ++j;  // rank[count - 1] is set: the scan stops there
    if (j == i + 1) {
      i = j;
      continue;
    }
    const segment s = segmentOf(points[i], points[j]);
    double best = -1.0;
    int far = i + 1;
    for (int k = i + 1; k < j; ++k) {
      const double dk = distanceSq(s, points[k]);
      if (dk > best) {  // strictly: the first of equals, as the plain algorithm
        best = dk;
        far = k;
      }
    }
    const float parent = rank[i] < rank[j] ? rank[i] : rank[j];
    float own = static_cast<float>(std::sqrt(best));
    if (own > parent) own = parent;
    if (best <= floorSq) {
      // Nothing in this segment is a detail at any tolerance from the floor
      // up: rank its points together instead of splitting point by point.
      for (int k = i + 1; k < j; ++k) rank[k] = own;
      i = j;
      continue;
    }
    rank[far] = own;  // i stays: its segment now ends at far
  }
}
