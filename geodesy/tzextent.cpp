// geodesy/tzextent.cpp -- bounding circle of a run of packed positions.
//
// A fast approximation of the smallest enclosing circle in at most five
// linear passes (one sum, up to four farthest-point searches); not exact,
// but the stored radius always reaches the farthest point from the stored
// centre, so every point lies inside it.
#include "terranum.h"

#include <cmath>
#include <cstring>

namespace {

// 2 + sqrt(2): the squared chord of a central angle of 135 degrees. A
// circle wider than that tells too little to be worth keeping.
constexpr double kWidestChordSq = 3.414213562373095;

// Position i of the run. Records may be unaligned views into a mapped file,
// so the words are copied out rather than read through a cast.
tzPacked positionAt(const void* base, int first, int stride, int i) {
  const std::ptrdiff_t index = static_cast<std::ptrdiff_t>(first) +
                               static_cast<std::ptrdiff_t>(i) * stride;
  tzPacked p;
  std::memcpy(&p, static_cast<const unsigned char*>(base) + 8 * index, sizeof p);
  return p;
}

// Packs v into the extent's centre and unpacks it again into v, so that
// every distance is measured from the centre exactly as it is stored.
void quantise(Ivek8* v, extent* out) {
  tzVecToPacked(v, &out->centre, nullptr);
  tzPackedToVec(out->centre, 0, v);
}

// The unit vectors of a run, unpacked once: the circle visits every point up
// to five times, and unpacking (a square root each) is most of that work.
// Longer runs are unpacked at every visit; the vectors are the same.
constexpr int kUnpackedRun = 4096;
struct unpackedRun {
  Ivek8 v[kUnpackedRun];
  bool has[kUnpackedRun];  // the record holds a position
};

// farthestPoint over the unpacked vectors of run when it is given: the same
// loop over the same values.
int farthestOf(const unpackedRun* run, const void* base, int first, int stride, int count,
               const Ivek8* centre, double* best) {
  if (!run) return farthestPoint(base, first, stride, count, centre, best);
  double far = 0.0;
  int index = -1;
  for (int i = 0; i < count; ++i) {
    if (!run->has[i]) continue;
    const double d = tzChordSq(centre, &run->v[i]);
    if (d > far) {
      far = d;
      index = i;
    }
  }
  *best = far;
  return index;
}

}  // namespace

int farthestPoint(const void* base, int first, int stride, int count, const Ivek8* centre,
                  double* best) {
  double far = 0.0;
  int index = -1;
  for (int i = 0; i < count; ++i) {
    const tzPacked p = positionAt(base, first, stride, i);
    if (!tzHasPosition(p)) continue;  // would unpack to nothing
    Ivek8 v;
    tzPackedToVec(p, 0, &v);
    const double d = tzChordSq(centre, &v);
    if (d > far) {  // strictly: the first of equals wins, the centre never
      far = d;
      index = i;
    }
  }
  *best = far;
  return index;
}

int computeExtent(const void* base, int first, int stride, int count, extent* out) {
  if (count < 1) return 1;
  std::memset(out, 0, sizeof *out);
  if (count == 1) {
    out->centre = positionAt(base, first, stride, 0);
    return 0;
  }

  unpackedRun unpacked;
  unpackedRun* const run = count <= kUnpackedRun ? &unpacked : nullptr;
  Ivek8 sum = {0.0, 0.0, 0.0};
  for (int i = 0; i < count; ++i) {
    const tzPacked p = positionAt(base, first, stride, i);
    if (run) run->has[i] = tzHasPosition(p);
    if (!tzHasPosition(p)) continue;
    Ivek8 v;
    tzPackedToVec(p, 0, &v);
    if (run) run->v[i] = v;
    sum.x += v.x;
    sum.y += v.y;
    sum.z += v.z;
  }
  if (tzNormalize(&sum, &sum) < 0.001) {  // the points cancel out
    out->radius = 2.0;
    return -1;
  }
  Ivek8 centre = sum;
  quantise(&centre, out);

  double d;
  if (count == 2) {
    if (farthestOf(run, base, first, stride, count, &centre, &d) < 0) return 2;
    out->radius = std::sqrt(d);
    return 0;
  }

  // Two far-apart points A and B, the circle about their midpoint, moved
  // toward a point still outside it.
  const int iA = farthestOf(run, base, first, stride, count, &centre, &d);
  if (iA < 0) return 2;
  Ivek8 a;
  tzPackedToVec(positionAt(base, first, stride, iA), 0, &a);
  const int iB = farthestOf(run, base, first, stride, count, &a, &d);
  if (iB < 0) return 2;
  Ivek8 b;
  tzPackedToVec(positionAt(base, first, stride, iB), 0, &b);

  Ivek8 m;
  tzMidpoint(&a, &b, &m);
  quantise(&m, out);
  const double toA = tzChordSq(&m, &a), toB = tzChordSq(&m, &b);
  const double r2 = toA >= toB ? toA : toB;

  double dP;
  const int iP = farthestOf(run, base, first, stride, count, &m, &dP);
  if (iP < 0) return 2;
  if (dP > r2) {
    // Move the centre along the line from P through it, to chord sqrt(r2)
    // from P.
    Ivek8 p;
    tzPackedToVec(positionAt(base, first, stride, iP), 0, &p);
    const double t = std::sqrt(r2);
    Ivek8 dir = {m.x - p.x, m.y - p.y, m.z - p.z};
    tzNormalize(&dir, &dir);
    m = {p.x + t * dir.x, p.y + t * dir.y, p.z + t * dir.z};
    tzNormalize(&m, &m);
    quantise(&m, out);
  }

  double dF;
  if (farthestOf(run, base, first, stride, count, &m, &dF) < 0) return 2;
  if (dF <= kWidestChordSq) {
    out->radius = std::sqrt(dF);
    return 0;
  }
  std::memset(&out->centre, 0, sizeof out->centre);
  out->radius = 2.0;
  return -1;
}
