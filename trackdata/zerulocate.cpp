// trackdata/zerulocate.cpp -- placing a time in a .zeru database.
#include "zerulocate.h"

#include <algorithm>
#include <new>

#include "zeruaccess.h"

namespace {

const char beforeFirstText[] = "unknown (Time before the first track)";
const char afterLastText[] = "unknown (Time after the last track)";
const char largeGapText[] = "unknown (Between tracks, large gap)";

// The last block at or before `last` whose largest end time is >= t, or -1:
// a descent of the maximum tree, right child first.
int lastBlockReaching(const zeruLocator* loc, int node, int lo, int hi, int last,
                      std::uint32_t t) {
  if (lo > last || loc->blockEnds[node] < t) return -1;
  if (hi - lo == 1) return lo;
  const int mid = lo + (hi - lo) / 2;
  const int right = lastBlockReaching(loc, 2 * node + 1, mid, hi, last, t);
  return right >= 0 ? right : lastBlockReaching(loc, 2 * node, lo, mid, last, t);
}

// The last track k <= i whose end time is >= t, or -1 when there is none.
// Searched in i's own block first, then in the last earlier block that
// reaches t.
int lastTrackReaching(const zeruLocator* loc, int i, std::uint32_t t) {
  const gpsTrack* tracks = loc->db.tracks;
  const int block = i / zeruLocateBlock;
  for (int k = i; k >= block * zeruLocateBlock; --k)
    if (tracks[k].endTime >= t) return k;
  const int found = lastBlockReaching(loc, 1, 0, loc->leaves, block - 1, t);
  if (found < 0) return -1;
  for (int k = found * zeruLocateBlock + zeruLocateBlock - 1; k >= found * zeruLocateBlock; --k)
    if (tracks[k].endTime >= t) return k;
  return -1;  // not reached: the block's maximum is one of its tracks' ends
}

// The largest end time of tracks 0..i.
std::uint32_t latestEnd(const zeruLocator* loc, int i) {
  const gpsTrack* tracks = loc->db.tracks;
  const int block = i / zeruLocateBlock;
  std::uint32_t m = 0;
  for (int k = i; k >= block * zeruLocateBlock; --k) m = std::max(m, tracks[k].endTime);
  // Leaves [leaves, leaves + block) hold blocks 0 .. block - 1.
  for (int lo = loc->leaves, hi = loc->leaves + block; lo < hi; lo /= 2, hi /= 2) {
    if (lo & 1) m = std::max(m, loc->blockEnds[lo++]);
    if (hi & 1) m = std::max(m, loc->blockEnds[--hi]);
  }
  return m;
}

void setPosition(const zeruLocator* loc, zeruLocation* where) {
  tzPackedToLatLon(loc->ellipsoid, where->packed, 0, where->latLon);
}

zeruLocation unknown(int kind, const char* reason, int track) {
  zeruLocation where{};
  where.kind = kind;
  where.reason = reason;
  where.track = track;
  return where;
}

}  // namespace

int zeruLocatorInit(const zeruView* db, const tzEllipsoid* ellipsoid, zeruLocator* locator) {
  const int blocks = (db->trackCount + zeruLocateBlock - 1) / zeruLocateBlock;
  int leaves = 1;
  while (leaves < blocks) leaves *= 2;
  std::vector<std::uint32_t> ends;
  try {
    ends.assign(2 * std::size_t(leaves), 0);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  for (int k = 0; k < db->trackCount; ++k) {
    std::uint32_t& leaf = ends[std::size_t(leaves + k / zeruLocateBlock)];
    leaf = std::max(leaf, db->tracks[k].endTime);
  }
  for (int node = leaves - 1; node >= 1; --node) ends[node] = std::max(ends[2 * node], ends[2 * node + 1]);
  locator->db = *db;
  locator->ellipsoid = ellipsoid;
  locator->blockEnds.swap(ends);
  locator->leaves = leaves;
  return 0;
}

zeruLocation zeruLocate(const zeruLocator* loc, std::uint32_t t) {
  const zeruView& db = loc->db;
  if (t < db.header->startTime) return unknown(zeruLocBeforeFirst, beforeFirstText, -1);
  if (t > db.header->endTime) return unknown(zeruLocAfterLast, afterLastText, -1);
  // The last track that starts at or before t. The search has no other
  // failure on a checked database: -2 means no tracks, and -1 a header
  // start before the first track's.
  int i = findTrack(db.tracks, db.trackCount, t);
  if (i < 0) return unknown(zeruLocBeforeFirst, beforeFirstText, -1);
  if (i == zeruAfterEnd) i = db.trackCount - 1;  // an earlier track may still hold t

  const int k = db.tracks[i].endTime >= t ? i : lastTrackReaching(loc, i, t);
  if (k >= 0) {
    // Track k starts at or before t and ends at or after it.
    const gpsTrack& track = db.tracks[k];
    const gpsLoc* points = zeruTrackPoints(&db, k);
    const int j = findPoint(points, track.pointCount, t);
    zeruLocation where{};
    where.track = k;
    where.point = j;
    // Out of range only when the track's times disagree with its points.
    if (j < 0 || j == zeruAfterEnd) {
      where.kind = zeruLocBadPoints;
      return where;
    }
    const gpsLoc& p = points[j];
    const gpsLoc& q = j + 1 < track.pointCount ? points[j + 1] : p;
    if (interpolateLoc(loc->ellipsoid, &p, &q, t, &where.packed, &where.elevation, &where.error) != 0) {
      where.kind = zeruLocBadBlend;
      return where;
    }
    where.kind = zeruLocInTrack;
    setPosition(loc, &where);
    return where;
  }

  // Inside no track. Only a header end later than every track's leaves t
  // after the last one.
  if (i == db.trackCount - 1) return unknown(zeruLocAfterLast, afterLastText, -1);
  // The gap runs from the latest end before t (of whichever track ends
  // last) to the start of track i + 1; with tracks that do not overlap
  // that is track i's end.
  const int before = lastTrackReaching(loc, i, latestEnd(loc, i));
  const gpsTrack& after = db.tracks[i + 1];
  const gpsLoc& p = zeruTrackPoints(&db, before)[db.tracks[before].pointCount - 1];
  const gpsLoc& q = *zeruTrackPoints(&db, i + 1);
  const std::uint32_t gap = after.startTime - db.tracks[before].endTime;  // > 0: t lies inside it
  zeruLocation where{};
  where.track = before;
  if (gap < zeruGapSecondsLimit &&
      packedDistance(loc->ellipsoid, p.position, q.position) < zeruGapMetresLimit &&
      interpolateLoc(loc->ellipsoid, &p, &q, t, &where.packed, &where.elevation, &where.error) == 0) {
    where.kind = zeruLocAcrossGap;
    where.error *= zeruGapErrorFactor;
    setPosition(loc, &where);
    return where;
  }
  return unknown(zeruLocLargeGap, largeGapText, before);
}
