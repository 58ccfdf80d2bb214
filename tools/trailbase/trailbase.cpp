// trailbase -- builds a .zeru track database from one GPX file or from all
// GPX files of a directory.
//
// Phase 1 scans the track points of every file, splits them into tracks
// wherever two consecutive points are more than 300 s apart, and streams
// points and provisional track records into two work files (the output name
// with ".pts" and ".trk" appended). Phase 2 maps both work files, sorts the
// tracks by start time, computes each track's bounding circle and writes
// header, track table and point table in one pass. Memory use is 8 bytes per
// track (the sort pairs) plus fixed buffers, whatever the number of points.
//
// The database is written into a temporary file beside the output and
// renamed over it only once it is complete and on disk, so a failed run never
// destroys a database that was already there. Everything the program says
// goes to standard error.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpxscan.h"
#include "kqframe.h"
#include "kqinput.h"
#include "kqmap.h"
#include "kqreplace.h"
#include "kqstring.h"
#include "terranum.h"
#include "zerudb.h"
#include "zerutime.h"

static_assert(sizeof(zeruFileHdr) == 72 && sizeof(gpsTrack) == 48 && sizeof(gpsLoc) == 16,
              "database records are 72, 48 and 16 bytes");
static_assert(offsetof(gpsTrack, extent) % 8 == 0 && sizeof(zeruFileHdr) % 8 == 0,
              "extent must be 8-byte aligned in the track table");

namespace {

constexpr int pathSize = 1024;
constexpr int splitSeconds = 300;  // larger steps between points start a new track
const char* const gpxFiles[] = {"gpx", nullptr};

const char usageText[] =
    "Usage: %s [options] inputFileDir outZeruFile [options]\n"
    "  inputFileDir:  gpx file or directory with a collection of .gpx files\n"
    "  outZeruFile: name of output (.zeru) file\n"
    "Options:\n"
    KQ_USAGE_HELP KQ_USAGE_VERSION;

const kqToolInfo tool = {__FILE__, __DATE__, 0, 21, usageText,
                         0 /* the whole banner to standard error */, tzPlatformCheck(nullptr)};

// Work-file and database writes: any short write is fatal with errno.
void writeOrDie(const void* data, std::size_t size, std::size_t count, FILE* f, const char* name) {
  errno = 0;
  if (count != 0 && std::fwrite(data, size, count, f) != count)
    KQ_FATAL("file [%s] write error %d\n", name, errno);
}

void closeOrDie(FILE* f, const char* name) {
  errno = 0;
  if (std::fclose(f) != 0) KQ_FATAL("file [%s] write error %d\n", name, errno);
}

// The state of phase 1.
struct phaseOne {
  FILE* points;  // points work file
  FILE* tracks;  // tracks work file
  const char* pointsPath;
  const char* tracksPath;
  gpsTrack current;  // the track being built; only times, base and count are set
  int totalTracks, totalPoints, totalFailed;
  int fileTracks, fileFailed;
  bool havePrevious;
  std::uint32_t previous;  // time of the previous point of this file
  // Points on their way to the points work file, written 256 at a time
  // rather than with one library call each.
  gpsLoc pending[256];
  int pendingCount;
};

void writePending(phaseOne* s) {
  writeOrDie(s->pending, sizeof(gpsLoc), std::size_t(s->pendingCount), s->points, s->pointsPath);
  s->pendingCount = 0;
}

// Writes the current track to the tracks work file and reports it.
void closeTrack(phaseOne* s) {
  writeOrDie(&s->current, sizeof s->current, 1, s->tracks, s->tracksPath);
  char span[64];
  kqStrCopy(span, -64, secsToText(s->current.startTime));
  kqStrCopy(span, 64, " ");
  kqStrCopy(span, 64, secsToText(s->current.endTime));
  std::fprintf(stderr, "Track: %6d points (%s)\n", s->current.pointCount, span);
  ++s->totalTracks;
  ++s->fileTracks;
  s->current.pointCount = 0;
}

void addPoint(phaseOne* s, const gpsLoc& point) {
  std::uint32_t t = point.time;
  // The step is a signed 32-bit difference: a point 301 s earlier than its
  // predecessor starts a track as well.
  std::int64_t step = static_cast<std::int32_t>(t - s->previous);
  bool fresh = !s->havePrevious || std::llabs(step) > splitSeconds;
  s->havePrevious = true;
  s->previous = t;
  if (fresh && s->current.pointCount > 0) closeTrack(s);
  if (s->current.pointCount == 0) {
    s->current.startTime = t;
    s->current.pointBase = s->totalPoints;
  }
  s->current.endTime = t;
  ++s->current.pointCount;
  s->pending[s->pendingCount++] = point;
  if (s->pendingCount == 256) writePending(s);
  ++s->totalPoints;
}

void readFile(phaseOne* s, const char* path, kqMappedFile& mapped, const tzEllipsoid* ellipsoid) {
  std::fprintf(stderr, "Reading [%s]\n", path);
  s->fileTracks = 0;
  s->fileFailed = 0;
  s->havePrevious = false;

  gpxScan scan;
  gpxScanStart(&scan, kqMapBase(&mapped), kqMapSize(&mapped), gpxScanAnyCase);
  gpsLoc point;
  int offset, code;
  for (int rc; (rc = gpxNextElement(&scan, ellipsoid, &point, &offset, &code)) != gpxScanEnd;) {
    if (rc == gpxScanPoint) {
      addPoint(s, point);
    } else {
      ++s->fileFailed;
      ++s->totalFailed;
    }
  }
  // A track never continues into the next file.
  if (s->current.pointCount > 0) closeTrack(s);
  std::fprintf(stderr, "[%s] done; tracks: %d failed pts: %d\n", path, s->fileTracks, s->fileFailed);
  kqUnmapFile(&mapped);
}

// Maps a work file and checks that it holds exactly `expected` bytes.
void mapWorkFile(const char* path, long long expected, kqMappedFile* mapped) {
  KQ_MAP_OR_DIE(path, mapped);
  if (kqMapSize(mapped) != expected)
    KQ_FATAL("Failed assertion! (%d, %d)\n", static_cast<int>(expected), kqMapSize(mapped));
}

struct sortPair {
  std::uint32_t start;  // the track's start time
  std::int32_t index;   // its record in the tracks work file
};
static_assert(sizeof(sortPair) == 8, "sort pairs are the only per-track memory");

}  // namespace

int main(int argc, char* argv[]) {
  for (int letter; (letter = kqGetOption(argc, argv, nullptr)) != -1;) kqToolOption(tool, letter);
  tzEllipsoid ellipsoid;
  tzEllipsoidInit(tzSuiteA, tzSuiteB, &ellipsoid);
  zeruFileHdr header{};
  std::memcpy(header.magic, "zeru", 4);
  header.version = 20;
  header.timeEpoch = 32872;
  header.startTime = 0xFFFFFFFFu;
  header.endTime = 0;

  static char output[pathSize], pointsPath[pathSize], tracksPath[pathSize];
  const char* arg = kqNextArgument(argc, argv);
  if (!arg) KQ_FATAL("No input file or directory name given\n");
  kqInput in;
  bool directoryMode = KQ_INPUT_START(arg, gpxFiles, &in);
  if (!directoryMode) std::fprintf(stderr, "Reading single file [%s]\n", in.path);

  arg = kqNextArgument(argc, argv);
  if (!arg) KQ_FATAL("No output file name given\n");
  bool outputFits = kqStrCopy(output, -pathSize, arg) == 0;
  std::fprintf(stderr, "Output file: [%s]\n", output);
  // The GPX log itself given as the output would be replaced by the database.
  struct stat inStat, outStat;
  bool outputIsInput = !directoryMode && ::stat(in.path, &inStat) == 0 &&
                       ::stat(output, &outStat) == 0 && inStat.st_dev == outStat.st_dev &&
                       inStat.st_ino == outStat.st_ino;
  // The database is written beside the output and renamed over it only
  // once complete, so a failed run never destroys a database already there.
  static kqReplace replacement;
  int openError = !outputFits     ? ENAMETOOLONG
                  : outputIsInput ? 0
                                  : kqReplaceBegin(output, 0, &replacement);
  if (!outputFits || outputIsInput || openError != 0)
    KQ_FATAL("Output file [%s] open error (%s)\n", output,
             outputIsInput ? "it is the input file" : kqOpenReason(openError));
  FILE* out = replacement.stream;
  // The database and the points work file grow by 16 bytes a point: written
  // in 256 KB blocks instead of the C library's 4 KB.
  static char outBuffer[1 << 18], pointsBuffer[1 << 18];
  std::setvbuf(out, outBuffer, _IOFBF, sizeof outBuffer);

  // A work-file name cut to 1023 characters could name the output itself.
  bool pointsFit = kqStrCopy(pointsPath, -pathSize, output) == 0 &&
                   kqStrCopy(pointsPath, pathSize, ".pts") == 0;
  errno = 0;
  FILE* pointsFile = pointsFit ? std::fopen(pointsPath, "wb") : nullptr;
  if (!pointsFile)
    KQ_FATAL("Work file [%s] open error (%s)\n", pointsPath,
             pointsFit ? kqOpenReason(errno) : "name longer than 1023 characters");
  std::setvbuf(pointsFile, pointsBuffer, _IOFBF, sizeof pointsBuffer);
  bool tracksFit = kqStrCopy(tracksPath, -pathSize, output) == 0 &&
                   kqStrCopy(tracksPath, pathSize, ".trk") == 0;
  errno = 0;
  FILE* tracksFile = tracksFit ? std::fopen(tracksPath, "wb") : nullptr;
  if (!tracksFile)
    KQ_FATAL("Work file [%s] open error (%s)\n", tracksPath,
             tracksFit ? kqOpenReason(errno) : "name longer than 1023 characters");

  if (directoryMode) std::fprintf(stderr, "Traversing the directory [%s]\n", in.directory);

  // ---- Phase 1: track points into the work files ----
  phaseOne s{};
  s.points = pointsFile;
  s.tracks = tracksFile;
  s.pointsPath = pointsPath;
  s.tracksPath = tracksPath;
  for (kqMappedFile mapped; KQ_INPUT_NEXT_FILE(&in, &mapped);) readFile(&s, in.path, mapped, &ellipsoid);
  writePending(&s);
  closeOrDie(pointsFile, pointsPath);
  closeOrDie(tracksFile, tracksPath);
  std::fprintf(stderr, "Phase 1 done, %d tracks %d points (%d failed)\n", s.totalTracks,
               s.totalPoints, s.totalFailed);

  // ---- Phase 2: sort the tracks and write the database ----
  kqMappedFile tracksMap, pointsMap;
  mapWorkFile(tracksPath, 48LL * s.totalTracks, &tracksMap);
  mapWorkFile(pointsPath, 16LL * s.totalPoints, &pointsMap);
  const gpsTrack* work = reinterpret_cast<const gpsTrack*>(kqMapBase(&tracksMap));
  const gpsLoc* points = reinterpret_cast<const gpsLoc*>(kqMapBase(&pointsMap));
  // Readers map a database whole, and a file of 2 GiB or more cannot be
  // mapped: such a database would replace the output and be unreadable.
  const long long dbSize = 72 + 48LL * s.totalTracks + 16LL * s.totalPoints;
  if (dbSize > INT_MAX) KQ_FATAL("Database [%s] too large: %lld bytes\n", output, dbSize);

  int pairBytes = 8 * s.totalTracks;
  sortPair* pairs = static_cast<sortPair*>(std::malloc(static_cast<std::size_t>(pairBytes)));
  if (!pairs) KQ_FATAL("Memory (%d) shortfall?\n", pairBytes);
  long long pointSum = 0;
  for (int i = 0; i < s.totalTracks; ++i) {
    const gpsTrack& w = work[i];
    // The work files are this run's own, but their records are still only
    // used where they fit the points work file.
    if (w.pointBase < 0 || w.pointCount < 1 || w.pointBase > s.totalPoints - w.pointCount)
      kqAssertFailed(__FILE__, __LINE__);
    pairs[i] = {w.startTime, i};
    header.startTime = std::min(header.startTime, w.startTime);
    header.endTime = std::max(header.endTime, w.endTime);
    pointSum += w.pointCount;
  }
  header.trackTable = 72;
  header.trackCount = s.totalTracks;
  header.pointTable = 72 + 48 * s.totalTracks;
  header.pointCount = static_cast<std::int32_t>(pointSum);
  writeOrDie(&header, sizeof header, 1, out, output);

  std::sort(pairs, pairs + s.totalTracks,
            [](const sortPair& a, const sortPair& b) { return a.start < b.start; });
  std::int32_t base = 0;
  for (int k = 0; k < s.totalTracks; ++k) {
    const gpsTrack& w = work[pairs[k].index];
    gpsTrack t{};
    t.startTime = w.startTime;
    t.endTime = w.endTime;
    // Whatever computeExtent returns, the extent holds what it wrote: a
    // circle, a single point with radius 0, or the whole sphere.
    computeExtent(points + w.pointBase, 0, 2, w.pointCount, &t.extent);
    t.pointBase = base;
    t.pointCount = w.pointCount;
    writeOrDie(&t, sizeof t, 1, out, output);
    base += w.pointCount;
  }
  for (int k = 0; k < s.totalTracks; ++k) {
    const gpsTrack& w = work[pairs[k].index];
    writeOrDie(points + w.pointBase, sizeof(gpsLoc), static_cast<std::size_t>(w.pointCount), out,
               output);
  }
  if (int e = kqReplaceCommit(&replacement); e != 0)
    KQ_FATAL("file [%s] write error %d\n", output, e);
  std::free(pairs);
  kqUnmapFile(&tracksMap);
  std::remove(tracksPath);
  kqUnmapFile(&pointsMap);
  std::remove(pointsPath);

  unsigned size = 72u + 48u * static_cast<unsigned>(s.totalTracks) +
                  16u * static_cast<unsigned>(s.totalPoints);
  std::fprintf(stderr, "[%s] database created, size: %u\n", output, size);
  kqInputReportSkips(&in);
  KQ_CHECK_OUTPUT();
  return 0;
}
