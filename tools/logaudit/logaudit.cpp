// logaudit -- checks a directory of GPX track logs before they are built
// into a .zeru database: files with fewer than two track points, without
// usable times, without a time span, or whose span begins before the
// previous file's span (in order of earliest time) has ended. Findings go
// to standard output, progress and counts to standard error. A malformed
// track point stops the run with the file's path and the point's offset.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <algorithm>

#include "gpxscan.h"
#include "kqframe.h"
#include "kqinput.h"
#include "kqmap.h"
#include "kqstring.h"
#include "terranum.h"
#include "zerutime.h"

namespace {

const char usageText[] =
    "Usage: %s [options] inputDir/File [options]\n"
    "  inputDir/File:  .gpx file or a directory with a collection of .gpx files\n"
    "Options:\n"
    KQ_USAGE_HELP KQ_USAGE_VERSION;

const kqToolInfo tool = {__FILE__, __DATE__, 0, 10, usageText,
                         kqLinesOfTool, tzPlatformCheck(nullptr)};

// One .gpx file of the directory.
struct fileItem {
  std::uint32_t earliest;  // smallest track-point time; all ones while none
  std::uint32_t latest;    // largest track-point time; 0 while none
  int points;              // track points parsed
  char name[260];          // file name without directory and extension
};

tzEllipsoid ellipsoid;

// Scans the mapped file's track points into the item's count and time
// limits. Returns 0, or 1 with *badOffset set to the byte offset of the
// first element that is not a complete point (no end tag within the
// window, lat or lon ending its line, lat, lon or a valid time missing).
int scanFile(const char* base, int size, fileItem* item, int* badOffset) {
  item->points = 0;
  item->earliest = 0xFFFFFFFFu;
  item->latest = 0;
  gpxScan scan;
  gpxScanStart(&scan, base, size, gpxScanExactTag);
  gpsLoc point;
  int offset = 0, code = 0, found;
  while ((found = gpxNextElement(&scan, &ellipsoid, &point, &offset, &code)) == gpxScanPoint) {
    item->earliest = std::min(item->earliest, point.time);
    item->latest = std::max(item->latest, point.time);
    ++item->points;
  }
  if (found == gpxScanEnd) return 0;
  *badOffset = offset;
  return 1;
}

const char* const gpxFiles[] = {"gpx", nullptr};

// Copies a time text into its own buffer: secsToText has only one.
void timeText(char* dst, std::uint32_t time) { kqStrCopy(dst, -128, secsToText(time)); }

}  // namespace

int main(int argc, char* argv[]) {
  tzEllipsoidInit(tzSuiteA, tzSuiteB, &ellipsoid);
  // Every option letter is the frame's: logaudit has no settings.
  for (int option; (option = kqGetOption(argc, argv, nullptr)) != -1;) kqToolOption(tool, option);

  const char* input = kqNextArgument(argc, argv);
  if (!input) KQ_FATAL("No input file or directory name given\n");
  kqInput in;
  if (!KQ_INPUT_START(input, gpxFiles, &in)) {
    std::fprintf(stderr, "Reading single file? [%s]\n", in.path);
    KQ_FATAL("Given name [%s] is that of a single file, not of a directory.\n", in.path);
  }
  std::fprintf(stderr, "Traversing directory [%s]\n", in.directory);

  // First pass: count the files, so that the table is allocated once.
  int count = 0;
  while (KQ_INPUT_NEXT_PATH(&in)) ++count;
  std::fprintf(stderr, "Found %d .gpx files\n", count);
  if (count < 2) KQ_FATAL("Given directory contains fewer than two .gpx files.\n");
  fileItem* items = new (std::nothrow) fileItem[count];
  if (!items) KQ_FATAL("No memory for %d elements of file item table.\n", count);

  // Second pass: one file mapped at a time; entries that cannot be read
  // are skipped, so the table may end up shorter than the count.
  kqInputRewind(&in);
  int index = 0;
  kqMappedFile mapped;
  while (index < count && KQ_INPUT_NEXT_FILE(&in, &mapped)) {
    fileItem* item = &items[index];
    kqStrCopy(item->name, -256, kqModuleName(in.path, nullptr));
    int badOffset = 0;
    if (scanFile(kqMapBase(&mapped), kqMapSize(&mapped), item, &badOffset) != 0)
      KQ_FATAL("file [%s] parsing error (incomplete track point record?) %d bytes from start.\n",
               in.path, badOffset);
    ++index;
    kqUnmapFile(&mapped);
  }
  count = index;
  kqInputEnd(&in);  // the walk may stop before its end: release it, keeping its skips

  // Unsigned order: files without points (earliest all ones) come last, and
  // times from 2^31 seconds after the epoch on sort like all others.
  std::sort(items, items + count,
            [](const fileItem& a, const fileItem& b) { return a.earliest < b.earliest; });

  int errors = 0;
  char first[128], last[128], previousFirst[128], previousLast[128];
  for (int j = 0; j < count; ++j) {
    const fileItem& item = items[j];
    if (item.points < 2) {
      std::printf("File %s: Fewer than two track points\n", item.name);
    } else if (item.earliest == 0xFFFFFFFFu || item.latest == 0) {
      std::printf("File %s: No valid track point times found\n", item.name);
    } else if (item.earliest >= item.latest) {
      timeText(first, item.earliest);
      timeText(last, item.latest);
      std::printf("File %s (%s,%s): Zero time increment?\n", item.name, first, last);
    } else if (j > 0 && item.earliest < items[j - 1].latest) {
      const fileItem& previous = items[j - 1];
      timeText(previousFirst, previous.earliest);
      timeText(previousLast, previous.latest);
      timeText(first, item.earliest);
      timeText(last, item.latest);
      std::printf("Files %s \t(%s to %s),\n      %s \t(%s to %s): Time overlap\n", previous.name,
                  previousFirst, previousLast, item.name, first, last);
    } else {
      continue;
    }
    ++errors;
  }
  delete[] items;
  std::fprintf(stderr, "Files examined: %d, error found: %d\n", count, errors);
  kqInputReportSkips(&in);
  KQ_CHECK_OUTPUT();
  return 0;
}
