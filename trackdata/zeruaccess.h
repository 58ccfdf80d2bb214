// trackdata/zeruaccess.h -- locating a time in a .zeru database.
//
// The searches work in place on the tables of a checked database
// (zerudb.h); all time comparisons are unsigned 32-bit. They stop only where
// the next record's time is greater than t, so of a run of equal times the
// last one that is <= t is found. Whenever a search returns i below
// count - 1, record i's time is <= t and record i + 1's is > t, whatever the
// order of the other records.
#ifndef SOLVANE_ZERUACCESS_H
#define SOLVANE_ZERUACCESS_H

#include <cstdint>

#include "terranum.h"
#include "zerudb.h"

// Search result for a time after the end of the table.
constexpr int zeruAfterEnd = 0x7FFFFFFE;

// Track search over a table sorted by startTime. Returns
//   -2            count < 1 (the 33-round limit never ends a search: the
//                 bisection keeps start(lo) <= t < start(hi) whatever the
//                 order of the table and halves hi - lo each round)
//   -1            t before the first track's start
//   zeruAfterEnd  t at or after the last track's start and after its end
//   i             the last track whose start is <= t; for i < count - 1, t may
//                 lie in the gap after track i's end; for the last, t <= its end.
// Linear below 6 tracks, bisection above.
int findTrack(const gpsTrack* tracks, int count, std::uint32_t t);

// Point search over one track's points. Returns
//   -2            count < 1
//   -1            t before the first point's time
//   count - 1     t equals the last point's time
//   zeruAfterEnd  t after the last point's time
//   -3            no result within 33 bisection rounds; cannot happen, for
//                 the reason given at findTrack, even for unordered points
//   i             point i's time <= t < point i + 1's time (0 <= i < count - 1)
int findPoint(const gpsLoc* points, int count, std::uint32_t t);

// n point searches at once: results[k] = findPoint(points[k], counts[k],
// times[k]), the same probes in the same order for each. The bisections
// advance round by round side by side, each round's records requested
// from memory together, so that the cache misses of a group overlap
// instead of waiting one after another.
void findPoints(const gpsLoc* const* points, const int* counts, const std::uint32_t* times,
                int n, int* results);

// Straight-line chord between two packed positions in metres (the mean
// radius (2a + b) / 3 of the ellipsoid times the unit-sphere chord); 0 below
// the library's zero test.
double packedDistance(const tzEllipsoid* ellipsoid, tzPacked p, tzPacked q);

// Blend of two points at time t (between their times): the normalised
// straight-line blend of the two unit vectors with weight
// w = (t - from.time) / (to.time - from.time) (0.5 for equal times), the
// elevation from.elevation + trunc(w * (to - from)) in centimetres, and an
// error estimate of 5 m plus a quarter of the distance to the nearer of the
// two points. Returns 0, or 1 (outputs unwritten) for nearly opposite points.
int interpolateLoc(const tzEllipsoid* ellipsoid, const gpsLoc* from, const gpsLoc* to,
                   std::uint32_t t, tzPacked* packed, std::int32_t* elevation, double* error);

// The same blend for packed positions and times held outside gpsLoc
// records, without an elevation. Returns the all-zero packed position (no
// position, *error unwritten) for nearly opposite points.
tzPacked interpolatePacked(const tzEllipsoid* ellipsoid, tzPacked p, tzPacked q, std::uint32_t tp,
                           std::uint32_t tq, std::uint32_t t, double* error);

#endif
