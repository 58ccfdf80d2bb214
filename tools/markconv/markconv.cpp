// markconv -- converts a text list of named points into a GPX document of
// waypoints on standard output.
//
// Each input line holds latitude, longitude, elevation and name, separated by
// blanks or commas; a field that holds blanks or commas is quoted. Latitude
// and longitude are decimal degrees (south and west negative), elevation is
// metres; an elevation of "unknown" reads as 0. A line without latitude or
// longitude is a syntax error: it is counted and left out. The numbers are
// copied from the text; nothing is converted between datums.
//
// The input is streamed: one line is held at a time and each waypoint is
// written as soon as its line is read.

#include <cstdio>
#include <string>

#include "kqframe.h"
#include "kqinput.h"
#include "kqlist.h"
#include "kqstring.h"
#include "kqtext.h"
#include "objectlist.h"

namespace {

constexpr int pathSize = 1024;

const char usageText[] =
    "Usage: %s [options] inputFile [options]\n"
    "  inputFile: wpt. (or equivalent) text file of point objects.\n"
    "Options:\n"
    "\n"
    KQ_USAGE_HELP KQ_USAGE_VERSION;

const kqToolInfo tool = {__FILE__, __DATE__, 0, 20, usageText, kqLineKq, kqNoTerranum};

}  // namespace

int main(int argc, char* argv[]) {
  for (int letter; (letter = kqGetOption(argc, argv, nullptr)) != -1;) kqToolOption(tool, letter);

  const char* argument = kqNextArgument(argc, argv);
  if (!argument) KQ_FATAL("No input file name given\n");
  const char* path = argument;
  FILE* in = KQ_OPEN_TEXT_OR_DIE(path);
  std::fprintf(stderr, "Object names and locations from [%s]\n", path);

  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", stdout);
  std::fputs("<gpx version=\"1.0\">\n", stdout);

  // Lines are read whole, so no name or number is cut. A latitude or
  // longitude that is not a number as a whole, or beyond +-90/+-180, is a
  // syntax error like a missing one: no waypoint at a made-up place.
  long long written = 0;  // counts of input lines: 64-bit
  long long syntaxErrors = 0;
  kqListLine line;
  std::string lat, lon, ele, name;
  while (int rc = kqReadListLine(in, &line)) {
    if (rc < 0) KQ_FATAL("Input file [%s] read error\n", path);
    if (line.tooLong) {
      std::fprintf(stderr, "Warning: line %lld skipped, longer than %d characters\n", line.number,
                   int(kqListLineMax));
      ++syntaxErrors;
      continue;
    }
    const char* text = line.text.c_str();
    int first = kqFirstGraphic(text, int(line.text.size()));
    if (first == 0 || first == '#') continue;  // blank line or comment

    // A missing field comes out empty: kqNextListField empties its output
    // and returns null for a null text, so the chain needs no checks.
    const char* next = kqNextListField(text, &lat);
    next = kqNextListField(next, &lon);
    next = kqNextListField(next, &ele);
    kqNextListField(next, &name);

    double latitude, longitude;
    if (readDegrees(lat.c_str(), 90, &latitude) != degreesOk ||
        readDegrees(lon.c_str(), 180, &longitude) != degreesOk) {
      ++syntaxErrors;
      continue;
    }
    double elevation = 0.0;
    if (!ele.empty() && kqStrNCmp(ele.c_str(), "unknown", 7, 1) != 0)
      elevation = kqLenientNumber(ele.c_str(), nullptr);

    std::printf("<wpt lat=\"%.6f\" lon=\"%6f\"><ele>%.1f</ele><name>", latitude, longitude, elevation);
    kqFputXml(name.c_str(), stdout);
    std::fputs("</name></wpt>\n", stdout);
    ++written;
  }
  std::fclose(in);

  std::fputs("</gpx>\n", stdout);
  // The document is complete: a write error must end the run before the
  // count line could call it created.
  KQ_CHECK_OUTPUT();
  std::fprintf(stderr, "gpx-like file of %lld \"waypoints\" created.\n", written);
  if (syntaxErrors > 0) std::fprintf(stderr, "Points with synax errors:%lld.\n", syntaxErrors);
  return 0;
}
