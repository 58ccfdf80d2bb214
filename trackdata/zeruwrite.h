// trackdata/zeruwrite.h -- the one writer of .zeru databases.
//
// The writer is fed points in file order and closes tracks as they come:
// a step of more than `splitSeconds` between consecutive points (taken as a
// signed 32-bit difference, so a point far earlier splits too) or the end
// of a file ends a track. Points and provisional track records stream into
// two private work files (kqWorkFile: nameless, gone with the process), so
// memory stays at 8 bytes per track whatever the number of points. The
// finish sorts the tracks by start time, computes each bounding circle and
// writes header, track table and point table in one pass (layout: zerudb.h).
//
// Readers map a database whole and hold its size in an int32: a database
// may not exceed zeruMaxBytes. The limit is checked as each point arrives,
// so an input too large is refused before gigabytes of work files exist;
// every count is 64-bit until then.
//
//   zeruWriter w;
//   zeruWriterStart(&w, outputPath, 300);
//   for each file: for each point: zeruWriterAdd(&w, p); zeruWriterEndTrack(&w);
//   zeruWriterFinish(&w, out, &bytes);   // or zeruWriterDrop(&w)
//
// Functions return 0, a negative code below, or (zeruWriterFinish) a
// positive errno value of a failed write to the output. The writer never prints; after a call
// w->closed holds the track that call closed (pointCount 0 when none), for
// the caller's progress lines.
#ifndef SOLVANE_ZERUWRITE_H
#define SOLVANE_ZERUWRITE_H

#include <cstdint>
#include <cstdio>

#include "zerudb.h"

// The largest database in bytes: readers map whole files of int32 size.
constexpr std::int64_t zeruMaxBytes = 0x7FFFFFFF;

enum : int {
  zeruWriteTooLarge = -1,   // the point would take the database past zeruMaxBytes
  zeruWriteNoMemory = -2,   // the sort pairs (8 bytes a track) cannot be allocated
  zeruWriteWorkFile = -3,   // a work-file write failed (errno in workError), or a
                            // work file cannot be mapped back whole (workError 0)
};

struct zeruWriter {
  FILE* points;               // points work file: gpsLoc records in feed order
  FILE* tracks;               // tracks work file: gpsTrack records as closed
  std::uint32_t splitSeconds; // 0: tracks end only at zeruWriterEndTrack
  std::int64_t maxBytes;      // zeruMaxBytes; a test may set less
  gpsTrack current;           // the open track: times, pointBase, pointCount
  gpsTrack closed;            // the track the last call closed
  std::int64_t trackCount;    // tracks closed so far
  std::int64_t pointCount;    // points written so far
  int workError;              // errno of the failed work-file write, if any
  bool havePrevious;
  std::uint32_t previous;     // time of the previous point of this track run
  int pendingCount;
  gpsLoc pending[16384];      // points on their way to the work file, 256 KB at a time
};

// Opens the two work files in the folder of nearPath (null: $TMPDIR or
// /tmp). Returns 0 or errno; on failure nothing is left open.
int zeruWriterStart(zeruWriter* w, const char* nearPath, std::uint32_t splitSeconds);

// Adds one point, closing the open track first when the step to it is too
// large. zeruWriteTooLarge leaves the point out.
int zeruWriterAdd(zeruWriter* w, const gpsLoc& point);

// Closes the open track, if any (a track never spans two files).
int zeruWriterEndTrack(zeruWriter* w);

// The size in bytes of the database as it stands (the open track counted).
std::int64_t zeruWriterBytes(const zeruWriter* w);

// Closes the open track and writes the whole database to out (not closed
// or flushed); *bytes receives its size. The work files are released
// whatever the result.
int zeruWriterFinish(zeruWriter* w, FILE* out, std::int64_t* bytes);

// Releases the work files without writing anything.
void zeruWriterDrop(zeruWriter* w);

#endif
