// pinmap -- converts a text list of named objects and their locations (such
// as geostamp's result lines) into a KML 2.2 document of point placemarks on
// standard output.
//
// Each line holds the object's name and its location text, the location
// quoted as a whole because it holds separators: latitude and longitude, and
// optionally elevation, separated by blanks or commas. Objects whose location
// text begins with "unknown" (geostamp's lines for objects it could not
// place) are left out, so geostamp's output passes through unchanged.
// Latitude and longitude are degrees (south and west negative), elevation is
// metres; the numbers are copied from the text, nothing is converted between
// datums.
//
// The input is streamed: one line is held at a time and each placemark is
// written as soon as its line is read.

#include <cstdio>

#include "kqframe.h"
#include "kqinput.h"
#include "kqlist.h"
#include "kqstring.h"
#include "kqtext.h"
#include "objectlist.h"

namespace {

constexpr int pathSize = 1024;
constexpr int descriptionSize = 256;

const char usageText[] =
    "Usage: %s [options] inputFile [options]\n"
    "  inputFile:  text file of objects and their locations\n"
    "Options:\n"
    " -d=\"Description\"\n"
    "\n"
    KQ_USAGE_HELP KQ_USAGE_VERSION;

const kqToolInfo tool = {__FILE__, __DATE__, 0, 20, usageText, kqLineKq, kqNoTerranum};

}  // namespace

int main(int argc, char* argv[]) {
  char description[descriptionSize] = "";
  const char* value = nullptr;
  int letter;
  while ((letter = kqGetOption(argc, argv, &value)) != -1) {
    switch (letter) {
      case 'd':
        if (kqStrCopy(description, -descriptionSize, value) != 0) kqTrimPartialUtf8(description);
        break;
      default: kqToolOption(tool, letter);
    }
  }

  const char* argument = kqNextArgument(argc, argv);
  if (!argument) KQ_FATAL("No input file name given\n");
  const char* path = argument;
  FILE* in = KQ_OPEN_TEXT_OR_DIE(path);
  std::fprintf(stderr, "Object names and locations from [%s]\n", path);

  char documentName[256];
  kqModuleName(path, documentName);
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", stdout);
  std::fputs("<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n", stdout);
  std::fputs("<Document>\n", stdout);
  std::fputs("<name>", stdout);
  kqFputXml(documentName, stdout);
  std::fputs("</name>\n", stdout);
  if (description[0] != 0) {
    std::fputs("<description>", stdout);
    kqFputXml(description, stdout);
    std::fputs("</description>\n", stdout);
  }

  // Lines are read whole: a long name never pushes the location into a
  // cut piece. Positions that are no numbers or beyond +-90/+-180 (the
  // object list of photoinfo given by mistake) are skipped with a warning.
  long long placemarks = 0, skipped = 0;  // counts of input lines: 64-bit
  kqListLine line;
  while (int rc = kqReadListLine(in, &line)) {
    if (rc < 0) KQ_FATAL("Input file [%s] read error\n", path);
    if (line.tooLong) {
      std::fprintf(stderr, "Warning: line %lld skipped, longer than %d characters\n", line.number,
                   int(kqListLineMax));
      ++skipped;
      continue;
    }
    locatedLine object;
    const int result = readLocatedLine(line.text.c_str(), &object);
    if (result == locatedNotNumber || result == locatedOutOfRange) {
      std::fprintf(stderr, "Warning: line %lld skipped, latitude or longitude %s\n", line.number,
                   result == locatedNotNumber ? "is not a number" : "is out of range");
      ++skipped;
    }
    if (result != locatedOk) continue;  // blank, comment, unknown, or no position: silently

    std::fputs("<Placemark>\n<name>", stdout);
    kqFputXml(object.name.c_str(), stdout);
    std::fputs("</name>\n", stdout);
    std::printf("<Point><coordinates>%.6f,%.6f,%.1f</coordinates></Point>\n", object.lon, object.lat,
                object.elevation);
    std::fputs("</Placemark>\n", stdout);
    ++placemarks;
  }
  std::fclose(in);

  // Every placemark is out: a write error must end the run before the count
  // line could call the file created.
  KQ_CHECK_OUTPUT();
  if (skipped == 0)
    std::fprintf(stderr, "KML-like format file of %lld point locations created.\n", placemarks);
  else
    std::fprintf(stderr, "KML-like format file of %lld point locations created, %lld lines skipped.\n",
                 placemarks, skipped);
  std::fputs("</Document>\n</kml>\n", stdout);
  KQ_CHECK_OUTPUT();
  return 0;
}
