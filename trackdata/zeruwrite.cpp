// trackdata/zeruwrite.cpp -- the one writer of .zeru databases.
#include "zeruwrite.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kqmap.h"
#include "kqreplace.h"
#include "zerutime.h"

namespace {

// Empties w->closed. It is either all zero or a closed track (pointCount >=
// 1), so only the latter needs the stores: a 48-byte clear per point was a
// noticeable part of adding one.
inline void clearClosed(zeruWriter* w) {
  if (w->closed.pointCount != 0) w->closed = gpsTrack{};
}

constexpr std::int64_t headerBytes = sizeof(zeruFileHdr);
constexpr std::int64_t trackBytes = sizeof(gpsTrack);
constexpr std::int64_t pointBytes = sizeof(gpsLoc);

struct sortPair {
  std::uint32_t start;  // the track's start time
  std::int32_t index;   // its record in the tracks work file
};
static_assert(sizeof(sortPair) == 8, "sort pairs are the only per-track memory");

int writeAll(const void* data, std::size_t size, std::size_t count, FILE* f) {
  errno = 0;
  if (count != 0 && std::fwrite(data, size, count, f) != count) return errno ? errno : EIO;
  return 0;
}

// Work-file failures keep their errno in the writer.
int workFailed(zeruWriter* w, int error) {
  w->workError = error;
  return zeruWriteWorkFile;
}

int writePending(zeruWriter* w) {
  int e = writeAll(w->pending, sizeof(gpsLoc), std::size_t(w->pendingCount), w->points);
  w->pendingCount = 0;
  return e ? workFailed(w, e) : 0;
}

FILE* openWorkFile(const char* nearPath) {
  int fd = kqWorkFile(nearPath);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "w+b");
  if (!f) {
    int e = errno;
    close(fd);
    errno = e;
  }
  return f;
}

// Maps a flushed work file back and checks that it holds `expected` bytes;
// a file that cannot be read back counts as an I/O error of the work file.
int mapWork(zeruWriter* w, FILE* f, const char* name, std::int64_t expected, kqMappedFile* mapped) {
  if (expected == 0) return 0;
  if (kqMapDescriptor(fileno(f), name, mapped) != 0 || kqMapSize(mapped) != expected)
    return workFailed(w, EIO);
  return 0;
}

int writeDatabase(zeruWriter* w, FILE* out, const gpsTrack* work, const gpsLoc* points) {
  const std::int64_t tracks = w->trackCount;
  zeruFileHdr header{};
  std::memcpy(header.magic, "zeru", 4);
  header.version = zeruVersion;
  header.timeEpoch = zeruEpochDay;
  header.startTime = 0xFFFFFFFFu;
  header.endTime = 0;
  header.trackTable = std::int32_t(headerBytes);
  header.trackCount = std::int32_t(tracks);
  header.pointTable = std::int32_t(headerBytes + trackBytes * tracks);

  sortPair* pairs = nullptr;
  if (tracks > 0) {
    pairs = static_cast<sortPair*>(std::malloc(std::size_t(tracks) * sizeof(sortPair)));
    if (!pairs) return zeruWriteNoMemory;
  }
  std::int64_t pointSum = 0;
  for (std::int64_t i = 0; i < tracks; ++i) {
    const gpsTrack& t = work[i];
    // The work files are this run's own and private, but their records are
    // still only used where they fit the points work file.
    if (t.pointBase < 0 || t.pointCount < 1 || t.pointBase > w->pointCount - t.pointCount) {
      std::free(pairs);
      return zeruWriteWorkFile;
    }
    pairs[i] = {t.startTime, std::int32_t(i)};
    header.startTime = std::min(header.startTime, t.startTime);
    header.endTime = std::max(header.endTime, t.endTime);
    pointSum += t.pointCount;
  }
  if (pointSum != w->pointCount) {
    std::free(pairs);
    return zeruWriteWorkFile;
  }
  header.pointCount = std::int32_t(pointSum);
  int e = writeAll(&header, sizeof header, 1, out);

  std::sort(pairs, pairs + tracks,
            [](const sortPair& a, const sortPair& b) { return a.start < b.start; });
  std::int32_t base = 0;
  for (std::int64_t k = 0; k < tracks && e == 0; ++k) {
    const gpsTrack& t = work[pairs[k].index];
    gpsTrack record{};
    record.startTime = t.startTime;
    record.endTime = t.endTime;
    // Whatever computeExtent returns, the extent holds what it wrote: a
    // circle, a single point with radius 0, or the whole sphere.
    computeExtent(points + t.pointBase, 0, 2, t.pointCount, &record.extent);
    record.pointBase = base;
    record.pointCount = t.pointCount;
    e = writeAll(&record, sizeof record, 1, out);
    base += t.pointCount;
  }
  for (std::int64_t k = 0; k < tracks && e == 0; ++k) {
    const gpsTrack& t = work[pairs[k].index];
    e = writeAll(points + t.pointBase, sizeof(gpsLoc), std::size_t(t.pointCount), out);
  }
  std::free(pairs);
  return e;
}

}  // namespace

int zeruWriterStart(zeruWriter* w, const char* nearPath, std::uint32_t splitSeconds) {
  std::memset(static_cast<void*>(w), 0, sizeof *w);
  w->splitSeconds = splitSeconds;
  w->maxBytes = zeruMaxBytes;
  w->points = openWorkFile(nearPath);
  if (!w->points) return errno;
  w->tracks = openWorkFile(nearPath);
  if (!w->tracks) {
    int e = errno;
    std::fclose(w->points);
    w->points = nullptr;
    return e;
  }
  return 0;
}

std::int64_t zeruWriterBytes(const zeruWriter* w) {
  const std::int64_t open = w->current.pointCount > 0 ? 1 : 0;
  return headerBytes + trackBytes * (w->trackCount + open) + pointBytes * w->pointCount;
}

int zeruWriterEndTrack(zeruWriter* w) {
  clearClosed(w);
  w->havePrevious = false;
  if (w->current.pointCount == 0) return 0;
  if (int e = writeAll(&w->current, sizeof w->current, 1, w->tracks)) return workFailed(w, e);
  w->closed = w->current;
  ++w->trackCount;
  w->current = gpsTrack{};
  return 0;
}

int zeruWriterAdd(zeruWriter* w, const gpsLoc& point) {
  const std::uint32_t t = point.time;
  const std::int64_t step = static_cast<std::int32_t>(t - w->previous);
  const bool fresh = !w->havePrevious || (w->splitSeconds > 0 && std::llabs(step) > w->splitSeconds);
  const std::int64_t newTracks = w->current.pointCount == 0 || fresh ? 1 : 0;
  if (zeruWriterBytes(w) + trackBytes * newTracks + pointBytes > w->maxBytes) {
    clearClosed(w);
    return zeruWriteTooLarge;
  }
  // A new track only where the step is too large: the first point of a
  // run continues nothing, and a track ends at zeruWriterEndTrack.
  if (fresh && w->havePrevious && w->current.pointCount > 0) {
    if (int e = zeruWriterEndTrack(w)) return e;
  } else {
    clearClosed(w);
  }
  w->havePrevious = true;
  w->previous = t;
  if (w->current.pointCount == 0) {
    w->current.startTime = t;
    w->current.pointBase = std::int32_t(w->pointCount);  // below zeruMaxBytes / 16
  }
  w->current.endTime = t;
  ++w->current.pointCount;
  w->pending[w->pendingCount++] = point;
  ++w->pointCount;
  if (w->pendingCount == int(sizeof w->pending / sizeof w->pending[0])) return writePending(w);
  return 0;
}

int zeruWriterFinish(zeruWriter* w, FILE* out, std::int64_t* bytes) {
  int e = zeruWriterEndTrack(w);
  if (e == 0) e = writePending(w);
  errno = 0;
  if (e == 0 && (std::fflush(w->points) != 0 || std::fflush(w->tracks) != 0))
    e = workFailed(w, errno ? errno : EIO);
  kqMappedFile tracksMap = {}, pointsMap = {};
  if (e == 0) e = mapWork(w, w->tracks, "tracks work file", trackBytes * w->trackCount, &tracksMap);
  if (e == 0) e = mapWork(w, w->points, "points work file", pointBytes * w->pointCount, &pointsMap);
  if (e == 0) {
    e = writeDatabase(w, out, reinterpret_cast<const gpsTrack*>(kqMapBase(&tracksMap)),
                      reinterpret_cast<const gpsLoc*>(kqMapBase(&pointsMap)));
  }
  if (e == 0 && bytes) *bytes = zeruWriterBytes(w);
  kqUnmapFile(&tracksMap);
  kqUnmapFile(&pointsMap);
  zeruWriterDrop(w);
  return e;
}

void zeruWriterDrop(zeruWriter* w) {
  if (w->points) std::fclose(w->points);
  if (w->tracks) std::fclose(w->tracks);
  w->points = w->tracks = nullptr;
}
