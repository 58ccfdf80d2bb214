// trackdata/zerulocate.cpp -- placing a time in a .zeru database.
#include "zerulocate.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "kqlist.h"
#include "pointtext.h"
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

namespace {

// The gap after track i's start, up to track i + 1: the track that ends
// last before it, and whether the gap is short and its end points close
// enough to bridge; and the earliest time of it seen, from which on no
// track up to i reaches. The same for every time in the gap, so a batch
// keeps the last one (i = -1: none yet).
struct gapAfter {
  int i = -1;
  int before;
  bool bridged;
  std::uint32_t reachedByNone;
};

// A time inside no track, after track i's start (the last track that
// starts at or before it): bridged across the gap or too far.
zeruLocation acrossGap(const zeruLocator* loc, std::uint32_t t, int i, gapAfter* gap) {
  const zeruView& db = loc->db;
  // Inside no track. Only a header end later than every track's leaves t
  // after the last one.
  if (i == db.trackCount - 1) return unknown(zeruLocAfterLast, afterLastText, -1);
  const gpsLoc& q = *zeruTrackPoints(&db, i + 1);
  if (gap->i != i) {
    // The gap runs from the latest end before t (of whichever track ends
    // last) to the start of track i + 1; with tracks that do not overlap
    // that is track i's end.
    const int before = lastTrackReaching(loc, i, latestEnd(loc, i));
    const gpsLoc& p = zeruTrackPoints(&db, before)[db.tracks[before].pointCount - 1];
    const std::uint32_t seconds = db.tracks[i + 1].startTime - db.tracks[before].endTime;  // > 0: t lies inside it
    *gap = {i, before,
            seconds < zeruGapSecondsLimit && packedDistance(loc->ellipsoid, p.position, q.position) < zeruGapMetresLimit,
            t};
  }
  gap->reachedByNone = std::min(gap->reachedByNone, t);  // its caller found no track reaching t
  const gpsLoc& p = zeruTrackPoints(&db, gap->before)[db.tracks[gap->before].pointCount - 1];
  zeruLocation where{};
  where.track = gap->before;
  if (gap->bridged &&
      interpolateLoc(loc->ellipsoid, &p, &q, t, &where.packed, &where.elevation, &where.error) == 0) {
    where.kind = zeruLocAcrossGap;
    where.error *= zeruGapErrorFactor;
    setPosition(loc, &where);
    return where;
  }
  return unknown(zeruLocLargeGap, largeGapText, gap->before);
}

// (time << 32 | k) for k in [0, count), ordered by time and, for equal
// times, by k: a stable radix sort of the time in four passes of 8 bits,
// between keys[0, count) and keys[count, 2 * count).
void sortByTime(const std::uint32_t* times, int count, std::uint64_t* keys) {
  std::uint32_t starts[4][256] = {};
  for (int k = 0; k < count; ++k)
    for (int d = 0; d < 4; ++d) ++starts[d][times[k] >> (8 * d) & 0xFF];
  for (auto& digit : starts) {
    std::uint32_t sum = 0;
    for (std::uint32_t& s : digit) sum += std::exchange(s, sum);
  }
  for (int k = 0; k < count; ++k) keys[k] = std::uint64_t(times[k]) << 32 | std::uint32_t(k);
  std::uint64_t* from = keys;
  std::uint64_t* to = keys + count;
  for (int d = 0; d < 4; ++d) {
    for (int k = 0; k < count; ++k) to[starts[d][from[k] >> (32 + 8 * d) & 0xFF]++] = from[k];
    std::swap(from, to);
  }
}

// Hands a decided result to holdingTrack's caller.
int decidedAs(zeruLocation* result, const zeruLocation& where) {
  *result = where;
  return -1;
}

// The last track that starts at or before t, or -1 (none, or no tracks):
// findTrack's answer, with its after-the-end case as the last track (an
// earlier track may still hold t). Unique, since zeruOpen checked that the
// start times ascend.
int lastStarted(const zeruView& db, std::uint32_t t) {
  const int i = findTrack(db.tracks, db.trackCount, t);
  return i == zeruAfterEnd ? db.trackCount - 1 : i < 0 ? -1 : i;
}

// The same for times in ascending order: from the answer for an earlier
// time, a few steps ahead, else by a new search.
int lastStartedFrom(const zeruView& db, std::uint32_t t, int earlier) {
  int i = earlier;
  for (int step = 0; step < 4; ++step) {
    if (i + 1 >= db.trackCount || db.tracks[i + 1].startTime > t) return i;
    ++i;
  }
  return lastStarted(db, t);
}

// zeruLocate up to the point search: decides every case but a time inside
// a track. Returns the track k that holds t, whose points are to be
// searched, or -1 with the result in *result. i is lastStarted(t); *gap the
// last gap looked at.
int holdingTrack(const zeruLocator* loc, std::uint32_t t, int i, gapAfter* gap, zeruLocation* result) {
  const zeruView& db = loc->db;
  if (t < db.header->startTime) return decidedAs(result, unknown(zeruLocBeforeFirst, beforeFirstText, -1));
  if (t > db.header->endTime) return decidedAs(result, unknown(zeruLocAfterLast, afterLastText, -1));
  // -1 is also a header start before the first track's.
  if (i < 0) return decidedAs(result, unknown(zeruLocBeforeFirst, beforeFirstText, -1));

  // Track k starts at or before t and ends at or after it; none for a
  // later time of a gap already seen.
  int k = i;
  if (db.tracks[i].endTime < t) k = gap->i == i && t >= gap->reachedByNone ? -1 : lastTrackReaching(loc, i, t);
  return k >= 0 ? k : decidedAs(result, acrossGap(loc, t, i, gap));
}

// The blend inside track k around j, the point search's result for t.
zeruLocation inTrack(const zeruLocator* loc, std::uint32_t t, int k, int j) {
  const gpsTrack& track = loc->db.tracks[k];
  const gpsLoc* points = zeruTrackPoints(&loc->db, k);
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

}  // namespace

zeruLocation zeruLocate(const zeruLocator* loc, std::uint32_t t) {
  zeruLocation result;
  gapAfter gap;
  const int k = holdingTrack(loc, t, lastStarted(loc->db, t), &gap, &result);
  if (k < 0) return result;
  return inTrack(loc, t, k, findPoint(zeruTrackPoints(&loc->db, k), loc->db.tracks[k].pointCount, t));
}

void zeruLocateBatch(const zeruLocator* loc, const std::uint32_t* times, int count,
                     std::uint64_t* keys, zeruLocation* where) {
  sortByTime(times, count, keys);

  // Groups of times in order: the tracks first, then the point searches of
  // those inside a track side by side, then the blends.
  constexpr int group = 64;
  const gpsLoc* points[group];
  int counts[group], tracks[group], found[group];
  std::uint32_t ts[group];
  int slots[group];
  int started = -1;  // for the times so far, in ascending order
  gapAfter gap;
  for (int base = 0; base < count; base += group) {
    const int size = count - base < group ? count - base : group;
    int n = 0;
    for (int a = base; a < base + size; ++a) {
      const std::uint32_t t = std::uint32_t(keys[a] >> 32);
      started = lastStartedFrom(loc->db, t, started);
      const int k = holdingTrack(loc, t, started, &gap, &where[a]);
      if (k < 0) continue;
      points[n] = zeruTrackPoints(&loc->db, k);
      counts[n] = loc->db.tracks[k].pointCount;
      tracks[n] = k;
      ts[n] = t;
      slots[n++] = a;
    }
    findPoints(points, counts, ts, n, found);
    for (int a = 0; a < n; ++a) where[slots[a]] = inTrack(loc, ts[a], tracks[a], found[a]);
  }
}

void zeruResultLine(const char* name, const zeruLocation& where, int minutes, const char* reason,
                    std::string* out) {
  out->clear();
  kqListField(name, true, out);  // a name that cannot stand in a list leaves the line without one
  if (reason || !zeruLocated(where)) {
    out->append(" \"").append(reason ? reason : where.reason).append("\"\n");
    return;
  }
  char text[zeruPlaceTextSize];
  out->append(text, std::size_t(zeruPlaceText(where, minutes, text)));
}

int zeruPlaceText(const zeruLocation& where, int minutes, char* text) {
  // latLonText has its room and each fixedToText its 64 bytes: the texts
  // before them are short.
  static_assert(2 + latLonTextSize + 2 + 64 + 1 + 64 <= zeruPlaceTextSize, "room for every piece");
  char* p = text;
  *p++ = ' ';
  *p++ = '"';
  p += latLonText(where.latLon, minutes, p);
  *p++ = '"';
  *p++ = ' ';
  p += fixedToText(where.elevation / 100.0, 6, 1, p);
  *p++ = ' ';
  p += fixedToText(where.error, 4, 1, p);
  *p++ = '\n';
  return int(p - text);
}
