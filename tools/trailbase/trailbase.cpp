// trailbase -- builds a .zeru track database from one GPX file or from all
// GPX files of a directory.
//
// The track points of every file go to the database writer (zeruwrite.h),
// which splits them into tracks wherever two consecutive points are more
// than 300 s apart, keeps them in private work files and finally writes
// header, sorted track table and point table in one pass.
//
// The database is written into a private temporary file beside the output
// and renamed over it only once it is complete and on disk (kqreplace.h),
// so a failed run never destroys a database that was already there, and a
// file that is not a database is never replaced. Everything the program
// says goes to standard error.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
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
#include "zeruwrite.h"

namespace {

constexpr int pathSize = 1024;
constexpr std::uint32_t splitSeconds = 300;  // larger steps between points start a new track
const char* const gpxFiles[] = {"gpx", nullptr};

const char usageText[] =
    "Usage: %s [options] inputFileDir outZeruFile [options]\n"
    "  inputFileDir:  gpx file or directory with a collection of .gpx files\n"
    "  outZeruFile: name of output (.zeru) file\n"
    "Options:\n"
    KQ_USAGE_HELP KQ_USAGE_VERSION;

const kqToolInfo tool = {__FILE__, __DATE__, 0, 21, usageText,
                         0 /* the whole banner to standard error */, tzPlatformCheck(nullptr)};

// What the scan has done so far; every count grows with the input and is
// 64-bit (the database itself is bounded by the writer).
struct scanCounts {
  std::int64_t failed;
  std::int64_t fileTracks, fileFailed;
  std::int64_t causes[gpxCauseCount];  // failed elements by cause
};

// The common failure of a run without points, in words.
const char* commonCause(const scanCounts& c) {
  static const char* const words[gpxCauseCount] = {
      "",
      "no time",
      "time text not valid",
      "position out of range",
      "elevation out of range",
      "a value cut short",
      "no end tag within the element window"};
  int most = 1;
  for (int k = 2; k < gpxCauseCount; ++k)
    if (c.causes[k] > c.causes[most]) most = k;
  return words[most];
}

// Prints the track the writer has just closed, if any.
void reportClosed(const zeruWriter& w, scanCounts* c) {
  if (w.closed.pointCount == 0) return;
  char span[64];
  kqStrCopy(span, -64, secsToText(w.closed.startTime));
  kqStrCopy(span, 64, " ");
  kqStrCopy(span, 64, secsToText(w.closed.endTime));
  std::fprintf(stderr, "Track: %6d points (%s)\n", w.closed.pointCount, span);
  ++c->fileTracks;
}

void checkWriter(int rc, const zeruWriter& w, const char* output) {
  if (rc == zeruWriteTooLarge)
    KQ_FATAL("Database [%s] too large: %lld bytes\n", output,
             static_cast<long long>(zeruWriterBytes(&w) + sizeof(gpsTrack) + sizeof(gpsLoc)));
  if (rc != 0) KQ_FATAL("Work file of [%s] write error %d\n", output, w.workError);
}

void readFile(zeruWriter* w, const char* path, kqMappedFile& mapped, const tzEllipsoid* ellipsoid,
              const char* output, scanCounts* c) {
  std::fprintf(stderr, "Reading [%s]\n", path);
  c->fileTracks = 0;
  c->fileFailed = 0;
  gpxScan scan;
  gpxScanStart(&scan, kqMapBase(&mapped), kqMapSize(&mapped), gpxScanAnyCase);
  gpsLoc point;
  int offset, code;
  for (int rc; (rc = gpxNextElement(&scan, ellipsoid, &point, &offset, &code)) != gpxScanEnd;) {
    if (rc == gpxScanPoint) {
      checkWriter(zeruWriterAdd(w, point), *w, output);
      reportClosed(*w, c);
    } else {
      ++c->fileFailed;
      ++c->failed;
      if (scan.cause > gpxCauseNone && scan.cause < gpxCauseCount) ++c->causes[scan.cause];
    }
  }
  // A track never continues into the next file.
  checkWriter(zeruWriterEndTrack(w), *w, output);
  reportClosed(*w, c);
  std::fprintf(stderr, "[%s] done; tracks: %lld failed pts: %lld\n", path,
               static_cast<long long>(c->fileTracks), static_cast<long long>(c->fileFailed));
  kqUnmapFile(&mapped);
}

// An existing regular output must be a database (or empty) to be replaced:
// a GPX log named as the output by mistake is refused, not overwritten. A
// device or a pipe is written in place.
void checkOutput(const char* output) {
  struct stat st;
  if (::stat(output, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
  char magic[4] = {};
  int fd = ::open(output, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  bool isZeru = fd >= 0 && ::read(fd, magic, 4) == 4 && std::memcmp(magic, "zeru", 4) == 0;
  if (fd >= 0) ::close(fd);
  if (!isZeru) KQ_FATAL("Output file [%s] exists and is not a zeru database; not replaced\n", output);
}

bool sameFile(const struct stat& a, const char* path) {
  struct stat b;
  return ::stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The input named as the output, alone or among the files of the walk,
// is refused before anything is read.
void checkNotInput(const char* output, kqInput* in) {
  struct stat out;
  if (::stat(output, &out) != 0) return;
  bool clash = false;
  while (!clash && KQ_INPUT_NEXT_PATH(in)) clash = sameFile(out, in->path);
  kqInputRewind(in);
  if (clash) KQ_FATAL("Output file [%s] is one of the input files; not replaced\n", output);
}

}  // namespace

int main(int argc, char* argv[]) {
  for (int letter; (letter = kqGetOption(argc, argv, nullptr)) != -1;) kqToolOption(tool, letter);
  tzEllipsoid ellipsoid;
  tzEllipsoidInit(tzSuiteA, tzSuiteB, &ellipsoid);

  static char output[pathSize];
  const char* arg = kqNextArgument(argc, argv);
  if (!arg) KQ_FATAL("No input file or directory name given\n");
  static kqInput in;
  const bool directoryMode = KQ_INPUT_START(arg, gpxFiles, &in);
  if (!directoryMode) std::fprintf(stderr, "Reading single file [%s]\n", in.path);
  const char* input = directoryMode ? in.directory : in.path;

  arg = kqNextArgument(argc, argv);
  if (!arg) KQ_FATAL("No output file name given\n");
  if (kqStrCopy(output, -pathSize, arg) != 0)
    KQ_FATAL("Output file [%s] open error (%s)\n", output, kqOpenReason(ENAMETOOLONG));
  std::fprintf(stderr, "Output file: [%s]\n", output);
  checkOutput(output);
  checkNotInput(output, &in);
  static kqReplace replacement;
  if (int e = kqReplaceBegin(output, 0, &replacement); e != 0)
    KQ_FATAL("Output file [%s] open error (%s)\n", output, output[0] ? kqOpenReason(e) : "empty name");
  // The database grows by 16 bytes a point: written in 256 KB blocks
  // instead of the C library's 4 KB.
  static char outBuffer[1 << 18];
  std::setvbuf(replacement.stream, outBuffer, _IOFBF, sizeof outBuffer);
  // Work files beside the database (same file system, same free space); a
  // device output has no folder of its own to use.
  static zeruWriter writer;
  if (int e = zeruWriterStart(&writer, replacement.direct ? nullptr : replacement.target, splitSeconds))
    KQ_FATAL("Work file for [%s] open error (%s)\n", output, kqOpenReason(e));

  if (directoryMode) std::fprintf(stderr, "Traversing the directory [%s]\n", in.directory);
  scanCounts counts{};
  for (kqMappedFile mapped; KQ_INPUT_NEXT_FILE(&in, &mapped);)
    readFile(&writer, in.path, mapped, &ellipsoid, output, &counts);
  std::fprintf(stderr, "Phase 1 done, %lld tracks %lld points (%lld failed)\n",
               static_cast<long long>(writer.trackCount), static_cast<long long>(writer.pointCount),
               static_cast<long long>(counts.failed));
  // A database without tracks would replace the output with nothing of use.
  if (writer.pointCount == 0) {
    if (counts.failed == 0) KQ_FATAL("No track point found in [%s]\n", input);
    KQ_FATAL("No track point read from [%s]: %lld failed, most often: %s\n", input,
             static_cast<long long>(counts.failed), commonCause(counts));
  }

  std::int64_t bytes = 0;
  if (int rc = zeruWriterFinish(&writer, replacement.stream, &bytes); rc != 0) {
    if (rc == zeruWriteNoMemory)
      KQ_FATAL("Memory (%lld) shortfall?\n", static_cast<long long>(8 * writer.trackCount));
    if (rc == zeruWriteWorkFile) checkWriter(rc, writer, output);
    KQ_FATAL("file [%s] write error %d\n", output, rc);
  }
  if (int e = kqReplaceCommit(&replacement); e != 0)
    KQ_FATAL("file [%s] write error %d\n", output, e);
  std::fprintf(stderr, "[%s] database created, size: %u\n", output, static_cast<unsigned>(bytes));
  kqInputReportSkips(&in);
  KQ_CHECK_OUTPUT();
  return 0;
}
