// trackdata/zeruaccess.cpp -- time searches, distances and interpolation.
#include "zeruaccess.h"

#include <cmath>

namespace {

// Bisection rounds: enough for any sorted table of 2^31 records; a table
// that is not sorted may make the halving circle, and this ends it.
constexpr int maxRounds = 33;

// Unpacks without fine offsets; a packed value holding no position leaves
// the zero vector.
Ivek8 unpack(tzPacked packed) {
  Ivek8 v = {0, 0, 0};
  tzPackedToVec(packed, 0, &v);
  return v;
}

// Shared by both interpolations: the blended unit vector, the weight and
// the error estimate. Returns false for nearly opposite points.
bool blend(const tzEllipsoid* ellipsoid, tzPacked p, tzPacked q, std::uint32_t tp,
           std::uint32_t tq, std::uint32_t t, tzPacked* packed, double* weight, double* error) {
  const Ivek8 a = unpack(p), b = unpack(q);
  const Ivek8 d = {b.x - a.x, b.y - a.y, b.z - a.z};
  // Unsigned differences: a t before tp gives a huge weight, which callers
  // avoid by passing times between the two points.
  const double w = tp == tq ? 0.5 : double(t - tp) / double(tq - tp);
  Ivek8 blended = {a.x + w * d.x, a.y + w * d.y, a.z + w * d.z};
  if (tzNormalize(&blended, &blended) < 0.25) return false;
  tzVecToPacked(&blended, packed, nullptr);
  const double distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * tzMeanRadius(ellipsoid);
  const double nearer = 1 - w <= w ? 1 - w : w;
  *weight = w;
  *error = distance * (0.25 * nearer) + 5.0;
  return true;
}

}  // namespace

int findTrack(const gpsTrack* tracks, int count, std::uint32_t t) {
  if (count < 1) return -2;
  const gpsTrack& last = tracks[count - 1];
  if (t >= last.startTime) return t > last.endTime ? zeruAfterEnd : count - 1;
  if (t < tracks[0].startTime) return -1;
  if (count < 6) {
    for (int i = 0; i < count - 1; ++i)
      if (t < tracks[i + 1].startTime) return i;
  }
  if (t >= tracks[count - 2].startTime) return count - 2;
  // Invariant: start(lo) <= t < start(hi).
  int lo = 0, hi = count - 2;
  for (int round = 0; round < maxRounds && lo <= hi; ++round) {
    const int mid = lo + (hi - lo) / 2;
    if (t < tracks[mid].startTime)
      hi = mid;
    else if (t < tracks[mid + 1].startTime)
      return mid;
    else
      lo = mid;
  }
  return -2;
}

namespace {

// findPoint between its bisection rounds, so that several searches can
// advance side by side.
struct pointSearch {
  const gpsLoc* points;
  int count;
  std::uint32_t t;
  int lo, hi, round;
  int result;  // once the search is decided
};

bool decided(pointSearch* s, int result) {
  s->result = result;
  return true;
}

// Everything before the bisection: the cases the first and last points
// decide, and short runs. Returns true when s->result is decided.
bool startPointSearch(pointSearch* s) {
  const gpsLoc* points = s->points;
  const int count = s->count;
  const std::uint32_t t = s->t;
  s->lo = 0;
  s->hi = count - 1;
  s->round = 0;
  if (count < 1) return decided(s, -2);
  if (t < points[0].time) return decided(s, -1);
  const std::uint32_t lastTime = points[count - 1].time;
  if (t == lastTime) return decided(s, count - 1);
  if (t > lastTime) return decided(s, zeruAfterEnd);
  if (count < 6) {
    for (int i = 0; i < count - 1; ++i)
      if (t < points[i + 1].time) return decided(s, i);
  }
  return false;
}

// One bisection round. Invariant: time(lo) <= t < time(hi), so lo < hi and
// mid + 1 <= hi stays inside the run.
bool pointSearchRound(pointSearch* s) {
  if (s->round >= maxRounds || s->lo > s->hi) return decided(s, -3);
  ++s->round;
  const int mid = s->lo + (s->hi - s->lo) / 2;
  if (s->t < s->points[mid].time)
    s->hi = mid;
  else if (s->t < s->points[mid + 1].time)
    return decided(s, mid);
  else
    s->lo = mid;
  return false;
}

// The records the next round reads.
void prefetchRound(const pointSearch& s) {
  const gpsLoc* mid = s.points + (s.lo + (s.hi - s.lo) / 2);
  __builtin_prefetch(mid);
  __builtin_prefetch(mid + 1);
}

}  // namespace

int findPoint(const gpsLoc* points, int count, std::uint32_t t) {
  pointSearch s{points, count, t, 0, 0, 0, 0};
  if (startPointSearch(&s)) return s.result;
  while (!pointSearchRound(&s)) {
  }
  return s.result;
}

void findPoints(const gpsLoc* const* points, const int* counts, const std::uint32_t* times,
                int n, int* results) {
  constexpr int group = 16;
  pointSearch s[group];
  int active[group];
  for (int base = 0; base < n; base += group) {
    const int size = n - base < group ? n - base : group;
    for (int k = 0; k < size; ++k) {
      if (counts[base + k] < 1) continue;
      __builtin_prefetch(points[base + k]);
      __builtin_prefetch(points[base + k] + (counts[base + k] - 1));
    }
    int live = 0;
    for (int k = 0; k < size; ++k) {
      s[k] = pointSearch{points[base + k], counts[base + k], times[base + k], 0, 0, 0, 0};
      if (startPointSearch(&s[k])) {
        results[base + k] = s[k].result;
      } else {
        prefetchRound(s[k]);
        active[live++] = k;
      }
    }
    while (live > 0) {
      int still = 0;
      for (int a = 0; a < live; ++a) {
        const int k = active[a];
        if (pointSearchRound(&s[k])) {
          results[base + k] = s[k].result;
        } else {
          prefetchRound(s[k]);
          active[still++] = k;
        }
      }
      live = still;
    }
  }
}

double packedDistance(const tzEllipsoid* ellipsoid, tzPacked p, tzPacked q) {
  const Ivek8 a = unpack(p), b = unpack(q);
  const double s =
      (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z);
  if (s < tzEpsilon) return 0;
  return std::sqrt(s) * tzMeanRadius(ellipsoid);
}

int interpolateLoc(const tzEllipsoid* ellipsoid, const gpsLoc* from, const gpsLoc* to,
                   std::uint32_t t, tzPacked* packed, std::int32_t* elevation, double* error) {
  tzPacked position;
  double w, e;
  if (!blend(ellipsoid, from->position, to->position, from->time, to->time, t, &position, &w, &e))
    return 1;
  // The difference is a signed 32-bit value (it wraps for elevations more
  // than 2^31 cm apart, as the stored format allows). A weight outside
  // [0, 1] (a time outside the two points) cannot push the conversion out of
  // range: the step is clamped, and the sum wraps to 32 bits.
  const std::int32_t diff =
      std::int32_t(std::uint32_t(to->elevation) - std::uint32_t(from->elevation));
  double step = std::trunc(w * double(diff));
  if (!(step >= -2147483648.0)) step = -2147483648.0;  // also NaN
  if (step > 2147483647.0) step = 2147483647.0;
  *packed = position;
  *elevation = std::int32_t(std::uint32_t(from->elevation) + std::uint32_t(std::int64_t(step)));
  *error = e;
  return 0;
}

tzPacked interpolatePacked(const tzEllipsoid* ellipsoid, tzPacked p, tzPacked q, std::uint32_t tp,
                           std::uint32_t tq, std::uint32_t t, double* error) {
  tzPacked position = {0, 0};
  double w, e;
  if (!blend(ellipsoid, p, q, tp, tq, t, &position, &w, &e)) return tzPacked{0, 0};
  *error = e;
  return position;
}
