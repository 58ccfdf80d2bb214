// trackdata/zerudb.cpp -- the one checked reader of .zeru databases.
#include "zerudb.h"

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

  const gpsTrack* tracks = reinterpret_cast<const gpsTrack*>(base + header->trackTable);
  for (int k = 0; k < header->trackCount; ++k) {
    const gpsTrack& track = tracks[k];
    if (track.pointBase < 0 || track.pointCount < 1 ||
        i64(track.pointBase) + track.pointCount > header->pointCount)
      return zeruDamaged;
  }

  view->header = header;
  view->tracks = tracks;
  view->points = reinterpret_cast<const gpsLoc*>(base + pointTable);
  view->trackCount = header->trackCount;
  view->pointCount = header->pointCount;
  return zeruOk;
}

const char* zeruOpenMessage(int code) {
  if (code == zeruOk) return nullptr;
  if (code == zeruNotZeru) return "file [%s] appears not to be a zeru database\n";
  return "file [%s] is a damaged zeru database: its tables do not fit the file\n";
}
