// trackdata/zerudb.h -- the .zeru track database: records and checked reader.
//
// A .zeru file is a header, then the track table, then the point table, with
// no gaps and nothing after:
//
//   offset 0                       72 bytes              zeruFileHdr
//   offset 72                      48 * trackCount       gpsTrack records
//   offset 72 + 48 * trackCount    16 * pointCount       gpsLoc records
//
// All integers are little-endian two's complement, floats IEEE binary64;
// times are unsigned seconds since 1990-01-01 (zerutime.h). Records are read
// in place from the mapping: the byte order is kqPlatformCheck's business,
// and every record lies at an offset that is a multiple of 8.
//
// trailbase is the only writer. Readers (geostamp, baseview, basemap) go
// through zeruOpen, which checks the whole structure once before any record
// is touched; after it returns 0 every table and every track's points lie
// inside the mapping.
#ifndef SOLVANE_ZERUDB_H
#define SOLVANE_ZERUDB_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kqmap.h"
#include "terranum.h"

// Database version 20, shown as 0.20 (version / 100, version % 100).
constexpr int zeruVersion = 20;

struct zeruFileHdr {
  char magic[4];            // "zeru" (7A 65 72 75)
  std::int32_t version;     // zeruVersion
  std::int32_t reserved0;   // 0
  std::int32_t timeEpoch;   // 32872, day number of 1990-01-01; informative only
  std::uint32_t startTime;  // smallest startTime of all tracks
  std::uint32_t endTime;    // largest endTime of all tracks
  std::int32_t trackTable;  // byte offset of the track table: 72
  std::int32_t trackCount;  // number of gpsTrack records
  std::int32_t pointTable;  // byte offset of the point table: 72 + 48 * trackCount
  std::int32_t pointCount;  // number of gpsLoc records, the sum over the tracks
  std::int32_t reserved1[2];  // 0
  ::Ivek8 Ivek8;            // written as 0, 0, 0; printed by baseview, else unused
};

// One track: a run of points no more than 300 seconds apart from one GPX
// file. startTime and endTime are the times of its first and last stored
// point (points keep their file order, so these need not be the extremes).
struct gpsTrack {
  std::int32_t reserved0[2];  // 0
  std::uint32_t startTime;    // time of the first point
  std::uint32_t endTime;      // time of the last point
  ::extent extent;            // bounding circle (terranum.h); centre zero and radius 2.0: whole sphere
  std::int32_t pointBase;     // index (not byte offset) of the first gpsLoc in the point table
  std::int32_t pointCount;    // at least 1
  std::int32_t reserved1[2];  // 0
};

// One track point; also the in-memory record of the GPX scanner and of
// trailbase's points work file.
struct gpsLoc {
  tzPacked position;        // packed unit vector, about 1.2 cm steps
  std::int32_t elevation;   // centimetres
  std::uint32_t time;       // seconds since 1990-01-01 00:00:00
};

static_assert(sizeof(zeruFileHdr) == 72, "zeruFileHdr is 72 bytes");
static_assert(offsetof(zeruFileHdr, magic) == 0 && offsetof(zeruFileHdr, version) == 4 &&
                  offsetof(zeruFileHdr, reserved0) == 8 && offsetof(zeruFileHdr, timeEpoch) == 12 &&
                  offsetof(zeruFileHdr, startTime) == 16 && offsetof(zeruFileHdr, endTime) == 20 &&
                  offsetof(zeruFileHdr, trackTable) == 24 &&
                  offsetof(zeruFileHdr, trackCount) == 28 &&
                  offsetof(zeruFileHdr, pointTable) == 32 &&
                  offsetof(zeruFileHdr, pointCount) == 36 &&
                  offsetof(zeruFileHdr, reserved1) == 40 && offsetof(zeruFileHdr, Ivek8) == 48,
              "zeruFileHdr field offsets");
static_assert(sizeof(gpsTrack) == 48, "gpsTrack is 48 bytes");
static_assert(offsetof(gpsTrack, reserved0) == 0 && offsetof(gpsTrack, startTime) == 8 &&
                  offsetof(gpsTrack, endTime) == 12 && offsetof(gpsTrack, extent) == 16 &&
                  offsetof(gpsTrack, pointBase) == 32 && offsetof(gpsTrack, pointCount) == 36 &&
                  offsetof(gpsTrack, reserved1) == 40,
              "gpsTrack field offsets");
// The extent's float64 radius is read in place: the extent must sit at a
// multiple of 8 inside a record whose table starts at a multiple of 8.
static_assert(offsetof(gpsTrack, extent) % 8 == 0 && alignof(gpsTrack) == 8,
              "gpsTrack extent is 8-byte aligned");
static_assert(sizeof(gpsLoc) == 16, "gpsLoc is 16 bytes");
static_assert(offsetof(gpsLoc, position) == 0 && offsetof(gpsLoc, elevation) == 8 &&
                  offsetof(gpsLoc, time) == 12,
              "gpsLoc field offsets");
static_assert(std::is_trivially_copyable_v<zeruFileHdr> && std::is_trivially_copyable_v<gpsTrack> &&
                  std::is_trivially_copyable_v<gpsLoc>,
              "database records are read in place and written whole");

// ---- Checked reader ---------------------------------------------------------

// A database checked by zeruOpen: pointers into the caller's mapping, valid
// while it stays mapped.
struct zeruView {
  const zeruFileHdr* header;
  const gpsTrack* tracks;   // header->trackCount records
  const gpsLoc* points;     // header->pointCount records
  int trackCount;
  int pointCount;
};

// zeruOpen results.
enum : int {
  zeruOk = 0,
  zeruNotZeru = 1,   // shorter than the 72-byte header, or the magic is not "zeru"
  zeruDamaged = 2,   // a zeru header whose tables or tracks do not fit the file
};

// Checks the mapped bytes base[0 .. size) before any record is read:
//  - not a zeru database (zeruNotZeru): fewer than 72 bytes, or a magic other
//    than "zeru";
//  - damaged (zeruDamaged): a size or base that is not a multiple of 8 (no
//    database has one, and records are read in place), trackTable other than
//    72, a negative trackCount or pointCount, a point table that overlaps the
//    track table, is not at a multiple of 8 or does not end inside the file,
//    or a track with pointBase < 0, pointCount < 1 or points beyond the
//    header's pointCount;
//  - also damaged: a version other than zeruVersion; tracks whose start
//    times are not ascending (the searches would answer wrongly); a track
//    whose start or end differs from the time of its first or last point;
//    a header start other than the first track's start, or a header end
//    other than the largest track end.
// Returns zeruOk and fills *view, or a code and leaves *view unwritten. The
// extents and the times of inner points are not checked. A track may start
// after it ends (time may run back inside a track). A database without
// tracks is valid, whatever its header times.
int zeruOpen(const char* base, int size, zeruView* view);

// The readers' message for a zeruOpen code other than zeruOk: a printf
// format whose one conversion, %s, is the database's path, so that every
// reader words a refusal alike: KQ_FATAL(zeruOpenMessage(rc), path).
// Codes other than zeruNotZeru read as damaged; zeruOk gives null.
const char* zeruOpenMessage(int code);

// Maps the database at path and checks it with zeruOpen, for the programs
// that read one: a file that cannot be mapped stops the program with the
// mapping message, one that zeruOpen refuses with zeruOpenMessage, both
// naming the caller's source place. The view is valid while *mapped stays
// mapped.
void zeruOpenOrDie(const char* module, int line, const char* path, kqMappedFile* mapped,
                   zeruView* view);
#define ZERU_OPEN_OR_DIE(path, mapped, view) zeruOpenOrDie(__FILE__, __LINE__, path, mapped, view)

// First point of track k (0 <= k < view->trackCount) of a checked database.
inline const gpsLoc* zeruTrackPoints(const zeruView* view, int k) {
  return view->points + view->tracks[k].pointBase;
}

#endif
