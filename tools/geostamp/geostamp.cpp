// geostamp -- locates a list of time-stamped objects (typically photographs)
// through a .zeru track database.
//
// Each line of the input names an object and its time. The time, shifted by
// the camera's clock offset (-d), is found in the database: inside a track
// the position is blended between the two points around it; in a gap
// between two tracks only when the gap is short and its end points close.
// One result line per object goes to standard output; progress and the
// closing counts go to standard error.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "kqframe.h"
#include "kqinput.h"
#include "kqmap.h"
#include "kqstring.h"
#include "pointtext.h"
#include "terranum.h"
#include "zerudb.h"
#include "zerulocate.h"
#include "zerutime.h"

namespace {

constexpr int pathSize = 1024;
constexpr int lineSize = 256;   // longer lines are read in pieces of 255 characters
constexpr int stampSize = 64;

const char usageText[] =
    "Usage: %s [options] inputFile [options]\n"
    "  inputFile:  text file of objects and their timestamps\n"
    "Options:\n"
    " -d=nnn time delta (camera time + nnn seconds = UTC time)\n"
    " -m to format output in dec. minutes (instead of dec. degrees)\n"
    " -x=\"filename.zeru\" Zeru Database\n"
    "\n"
    " -h (help) to print this usage help and exit\n"
    " -v (version) to print version information and exit\n";

const kqToolInfo tool = {__FILE__, __DATE__, 0, 20, usageText, kqLineKq, tzPlatformCheck(nullptr)};

// The standard decimal conversion, kept inside int: text that is no number
// gives 0, and a value beyond the int range is clamped rather than undefined.
int readDelta(const char* text) {
  long long v = std::strtoll(text, nullptr, 10);
  if (v > 2147483647LL) return 2147483647;
  if (v < -2147483647LL - 1) return -2147483647 - 1;
  return static_cast<int>(v);
}

// Appends text at offset n of line; returns the new length.
int appendText(char* line, int n, const char* text) {
  const size_t length = std::strlen(text);
  std::memcpy(line + n, text, length);
  return n + int(length);
}

void printUnknown(const char* name, const char* why) { std::printf("\"%s\" \"%s\"\n", name, why); }

void printLocated(const char* name, const zeruLocation& where, int minutes) {
  // "\"%s\" \"%s\" %6.1f %4.1f\n", put together in one buffer without the
  // general float printer (fixedToText writes the same bytes): the name and
  // the position text hold at most 255 characters each, a number 63.
  char line[3 * lineSize + 2 * 64];
  int n = appendText(line, 0, "\"");
  n = appendText(line, n, name);
  n = appendText(line, n, "\" \"");
  n = appendText(line, n, latLonToText(where.latLon, minutes));
  n = appendText(line, n, "\" ");
  n += fixedToText(where.elevation / 100.0, 6, 1, line + n);
  line[n++] = ' ';
  n += fixedToText(where.error, 4, 1, line + n);
  line[n++] = '\n';
  std::fwrite(line, 1, size_t(n), stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Result lines leave in 64 KB blocks when standard output is a file or a
  // pipe, not in the C library's 4 KB (a terminal keeps its line buffering).
  static char outBuffer[1 << 16];
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  int delta = 0;
  int minutes = 0;
  static char dbPath[pathSize];
  // A name cut to fit its buffer would open some other file: a -x value too
  // long for its buffer is refused where the database is mapped.
  const char* dbLong = nullptr;
  const char* value;
  for (int letter; (letter = kqGetOption(argc, argv, &value)) != -1;) {
    switch (letter) {
      case 'd': delta = readDelta(value); break;
      case 'm': minutes = 1; break;
      case 'x': dbLong = kqStrCopy(dbPath, -pathSize, value) != 0 ? value : nullptr; break;
      default: kqToolOption(tool, letter);
    }
  }
  if (dbPath[0] == '\0') KQ_FATAL("No .zeru database name (-x=...?) given\n");
  tzEllipsoid ellipsoid;
  tzEllipsoidInit(6378137.0, 6356752.31414, &ellipsoid);
  if (delta != 0) std::fprintf(stderr, "Object times + %d seconds are UTC times\n", delta);

  const char* arg = kqNextArgument(argc, argv);
  if (!arg) KQ_FATAL("No input file name given\n");
  const char* inputPath = arg;
  FILE* input = KQ_OPEN_TEXT_OR_DIE(inputPath);
  std::fprintf(stderr, "Object names and time-stamps from [%s]\n", inputPath);

  kqMappedFile mapped;
  KQ_MAP_OR_DIE(dbLong ? dbLong : dbPath, &mapped);
  zeruView db;
  if (int rc = zeruOpen(kqMapBase(&mapped), kqMapSize(&mapped), &db); rc != zeruOk)
    KQ_FATAL(zeruOpenMessage(rc), dbPath);
  zeruLocator locator;
  if (zeruLocatorInit(&db, &ellipsoid, &locator) != 0) KQ_FATAL("file [%s] is too large to search\n", dbPath);

  char line[lineSize], name[lineSize], stamp[stampSize], stampCopy[stampSize];
  int lineNumber = 0, located = 0, notLocated = 0;
  while (std::fgets(line, lineSize, input)) {
    ++lineNumber;
    int first = kqFirstGraphic(line, lineSize);
    if (first == 0 || first == '#') continue;
    const char* rest = kqNextField(line, name, lineSize);
    stamp[0] = '\0';
    if (rest) kqNextField(rest, stamp, stampSize);
    kqStrCopy(stampCopy, -stampSize, stamp);
    std::uint32_t objectTime = gpxTimeToSecs(stampCopy);
    if (objectTime == zeruBadTime)
      KQ_FATAL("Invalid object timestamp [%s], at line %d\n", stamp, lineNumber);
    const std::uint32_t t = objectTime + static_cast<std::uint32_t>(delta);

    const zeruLocation where = zeruLocate(&locator, t);
    switch (where.kind) {
      case zeruLocInTrack:
      case zeruLocAcrossGap:
        printLocated(name, where, minutes);
        ++located;
        break;
      case zeruLocLargeGap:
        printUnknown(name, where.reason);
        ++notLocated;
        break;
      case zeruLocBadPoints: KQ_FATAL("Unexpected track search error, %d\n", where.point);
      case zeruLocBadBlend:
        KQ_FATAL("Unexpected in-track location error, track:%d point:%d\n", where.track, where.point);
      default: printUnknown(name, where.reason);  // before or after the database: counted in neither
    }
    // A full disk or a closed pipe ends the run at once, not after the list.
    if (std::ferror(stdout)) KQ_CHECK_OUTPUT();
  }
  if (std::ferror(input)) KQ_FATAL("Input file [%s] read error\n", inputPath);
  kqUnmapFile(&mapped);
  std::fclose(input);
  KQ_CHECK_OUTPUT();
  std::fprintf(stderr, "Finished, located: %d, not located: %d\n", located, notLocated);
  return 0;
}
