// trackdata/zerulocate.h -- where the receiver was at a given time.
//
// The one answer to the database's question, shared by every program that
// places objects: the track that holds the time and the blend of the two
// points around it, or across the gap between two tracks only when the gap
// is short and its facing end points are close, or the reason why the time
// cannot be placed.
//
// Tracks may overlap in time (an all-day logger and a phone's short track
// inside it). A time inside any track is placed in the latest-starting
// track that holds it; only a time inside no track goes to the gap rules.
#ifndef SOLVANE_ZERULOCATE_H
#define SOLVANE_ZERULOCATE_H

#include <cstdint>
#include <string>
#include <vector>

#include "terranum.h"
#include "zerudb.h"

// A gap between two tracks is bridged only when it is shorter than this
// (seconds)...
constexpr std::uint32_t zeruGapSecondsLimit = 3600;
// ...and its facing end points are closer than this (metres).
constexpr double zeruGapMetresLimit = 5000.0;
// A position blended across a gap carries its error estimate times this
// factor, so that it prints negative and stands out from in-track ones.
constexpr double zeruGapErrorFactor = -5.0;

// Search state built once per database by zeruLocatorInit: the database
// view, the ellipsoid and, for overlapping tracks, the largest end time of
// each block of zeruLocateBlock consecutive tracks as the leaves of a
// maximum tree (leaves at [leaves, 2 * leaves), node k the larger of 2k and
// 2k + 1). A few bytes per block of tracks; a lookup stays logarithmic
// however the tracks nest.
constexpr int zeruLocateBlock = 16;
struct zeruLocator {
  zeruView db;
  const tzEllipsoid* ellipsoid;
  std::vector<std::uint32_t> blockEnds;
  int leaves;
};

// Builds *locator for a database checked by zeruOpen; the view and the
// ellipsoid must outlive it. Returns 0, or 1 when the block table cannot be
// allocated (*locator then holds no tree and must not be used).
int zeruLocatorInit(const zeruView* db, const tzEllipsoid* ellipsoid, zeruLocator* locator);

// What zeruLocate found.
enum zeruLocKind : int {
  zeruLocInTrack = 0,      // inside track `track`, between points `point` and the next
  zeruLocAcrossGap = 1,    // in the bridged gap after track `track`
  zeruLocBeforeFirst = 2,  // before the database's first time
  zeruLocAfterLast = 3,    // after the database's last time
  zeruLocLargeGap = 4,     // in a gap too long or too wide to bridge
  // Cannot happen for a database zeruOpen accepted (it checks that each
  // track's times are its first and last points'): a view made without it.
  zeruLocBadPoints = 5,    // the point search of `track` gave `point`
  zeruLocBadBlend = 6,     // track `track` has nearly opposite points at `point` and the next
};

struct zeruLocation {
  int kind;               // zeruLocKind
  tzPacked packed;        // located: the blended position
  double latLon[2];       // located: the same in radians, latitude first
  std::int32_t elevation; // located: centimetres
  double error;           // located: metres; across a gap already times zeruGapErrorFactor
  int track;              // the track searched (in track, bad cases) or before the gap
  int point;              // in track: the earlier point; bad cases: the search result
  const char* reason;     // unknown cases: "unknown (...)", the text geostamp prints; else null
};

// Places time t (seconds since 1990-01-01, already shifted to UTC).
// Times outside the header's start and end are before or after; a header
// whose times disagree with its tracks gives one of the unknown cases too,
// never a read outside the tables.
zeruLocation zeruLocate(const zeruLocator* locator, std::uint32_t t);

// Places times[0..count) as zeruLocate does, whatever their order, in time
// order: keys[0, count) receives (time << 32 | k) for each times[k],
// sorted by time and, for equal times, by k; where[a] the result for the
// time of keys[a] (the caller's scratch keys holds 2 * count entries).
// Neighbouring searches read neighbouring records of the database and
// share their upper probes in cache, the point searches of a few dozen
// times at once advance side by side (findPoints), their cache misses
// overlapping, and the results are written one after another: a caller
// that wants them in its own order reads where[] through the keys.
void zeruLocateBatch(const zeruLocator* locator, const std::uint32_t* times, int count,
                     std::uint64_t* keys, zeruLocation* where);

// True for the cases that carry a position.
inline bool zeruLocated(const zeruLocation& where) {
  return where.kind == zeruLocInTrack || where.kind == zeruLocAcrossGap;
}

// The result line of one object as geostamp prints it and pinmap reads it,
// into *out (replacing its text): the name as an always-quoted list field,
// then for a located object the quoted position (decimal degrees, or
// degrees and decimal minutes with `minutes`), the elevation in metres
// ("%6.1f") and the error estimate ("%4.1f"); for any other the quoted
// reason, `reason` when given, else where.reason.
void zeruResultLine(const char* name, const zeruLocation& where, int minutes, const char* reason,
                    std::string* out);

// The text after the name on a located object's result line, as
// zeruResultLine writes it (from the blank before the quoted position to
// the line end), into text of zeruPlaceTextSize bytes, not terminated.
// Returns its length.
constexpr int zeruPlaceTextSize = 512;
int zeruPlaceText(const zeruLocation& where, int minutes, char* text);

#endif
