// trackdata/zerudb.cpp -- the one checked reader of .zeru databases.
#include "zerudb.h"

#include "kqframe.h"
#include "kqinput.h"

#include <cstdint>
#include <cstring>

int zeruOpen(const char* base, int size, zeruView* view) {
  using i64 = std::int64_t;
  const i64 fileSize = size;
  if (!base || fileSize < i64(sizeof(zeruFileHdr)) || std::memcmp(base, "zeru", 4) != 0)
    return zeruNotZeru;
  // Every valid database is 72 + 48n + 16m bytes; with a size off the
  // 8-byte grid a mapping placed against its end would put the records at
  // misaligned addresses, so such a file is refused before any in-place read.
  if (fileSize % 8 != 0 || reinterpret_cast<std::uintptr_t>(base) % alignof(gpsTrack) != 0)
    return zeruDamaged;

  const zeruFileHdr* header = reinterpret_cast<const zeruFileHdr*>(base);
  if (header->trackTable != i64(sizeof(zeruFileHdr)) || header->trackCount < 0 ||
      header->pointCount < 0)
    return zeruDamaged;
  // 64-bit arithmetic: counts below 2^31 times 48 cannot overflow it.
  const i64 tracksEnd = header->trackTable + i64(sizeof(gpsTrack)) * header->trackCount;
  const i64 pointTable = header->pointTable;
  if (tracksEnd > fileSize || pointTable < tracksEnd || pointTable % 8 != 0 ||
      pointTable > fileSize || i64(sizeof(gpsLoc)) * header->pointCount > fileSize - pointTable)
    return zeruDamaged;

  if (header->version != zeruVersion) return zeruDamaged;

  // One pass over the track table. Each track's points lie inside the point
  // table, and its start and end are the times of its first and last point
  // (not the extremes: time may run back inside a track, so a start after
  // the end is a valid track). Tracks are in ascending order of start time,
  // which the searches rely on. The header's start is the first track's
  // start, its end the largest end over all tracks (tracks may overlap).
  const gpsTrack* tracks = reinterpret_cast<const gpsTrack*>(base + header->trackTable);
  const gpsLoc* points = reinterpret_cast<const gpsLoc*>(base + pointTable);
  std::uint32_t lastEnd = 0;
  for (int k = 0; k < header->trackCount; ++k) {
    const gpsTrack& track = tracks[k];
    if (track.pointBase < 0 || track.pointCount < 1 ||
        i64(track.pointBase) + track.pointCount > header->pointCount)
      return zeruDamaged;
    const gpsLoc* first = points + track.pointBase;
    if (first->time != track.startTime || first[track.pointCount - 1].time != track.endTime ||
        (k > 0 && track.startTime < tracks[k - 1].startTime))
      return zeruDamaged;
    if (track.endTime > lastEnd) lastEnd = track.endTime;
  }
  if (header->trackCount > 0 &&
      (header->startTime != tracks[0].startTime || header->endTime != lastEnd))
    return zeruDamaged;

  view->header = header;
  view->tracks = tracks;
  view->points = points;
  view->trackCount = header->trackCount;
  view->pointCount = header->pointCount;
  return zeruOk;
}

const char* zeruOpenMessage(int code) {
  if (code == zeruOk) return nullptr;
  if (code == zeruNotZeru) return "file [%s] appears not to be a zeru database\n";
  return "file [%s] is a damaged zeru database: its tables do not fit the file\n";
}

void zeruOpenOrDie(const char* module, int line, const char* path, kqMappedFile* mapped,
                   zeruView* view) {
  kqMapOrDie(module, line, path, mapped);
  if (int rc = zeruOpen(kqMapBase(mapped), kqMapSize(mapped), view); rc != zeruOk)
    kqFatal(module, line, zeruOpenMessage(rc), path);
}
