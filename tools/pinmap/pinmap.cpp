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

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kqframe.h"
#include "kqinput.h"
#include "kqstring.h"
#include "kqtext.h"

namespace {

constexpr int pathSize = 1024;
constexpr int lineSize = 256;        // a line's first 255 characters are read
constexpr int nameSize = 256;        // never cut: a line holds at most 255 characters
constexpr int fieldSize = 64;        // location text and its numbers: at most 63 characters
constexpr int descriptionSize = 256;

const char usageText[] =
    "Usage: %s [options] inputFile [options]\n"
    "  inputFile:  text file of objects and their locations\n"
    "Options:\n"
    " -d=\"Description\"\n"
    "\n"
    " -h (help) to print this usage help and exit\n"
    " -v (version) to print version information and exit\n";

const kqToolInfo tool = {__FILE__, __DATE__, 0, 20, usageText, kqLineKq, kqNoTerranum};

// Latitude or longitude: decimal degrees, or degrees and decimal minutes as
// geostamp -m writes them ("46:07.407", "-13:15.000", and "-0:30.000" for
// less than a degree south or west), which read as degrees + minutes / 60
// with the sign of the text. Reading only the whole degrees of that form
// would misplace a point by up to a degree.
double coordinate(const char* field) {
  char* end = nullptr;
  double value = kqLenientNumber(field, &end);
  if (*end != ':' || !std::isdigit(static_cast<unsigned char>(end[1]))) return value;
  const char* digits = field + (field[0] == '-' || field[0] == '+');
  if (digits >= end) return value;  // no whole degrees before the colon
  for (const char* p = digits; p < end; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return value;  // not whole degrees
  double degrees = std::fabs(value) + kqLenientNumber(end + 1, nullptr) / 60.0;
  return field[0] == '-' ? -degrees : degrees;
}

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

  int placemarks = 0;
  char line[lineSize];
  while (int rc = kqReadLine(in, line, lineSize)) {
    if (rc < 0) KQ_FATAL("Input file [%s] read error\n", path);
    int first = kqFirstGraphic(line, lineSize);
    if (first == 0 || first == '#') continue;  // blank line or comment

    // A missing field comes out empty: kqNextField empties its output and
    // returns null for a null text, so the chains need no checks.
    char name[nameSize], location[fieldSize];
    kqNextField(kqNextField(line, name, nameSize), location, fieldSize);
    // geostamp's objects that it could not place; a shorter text never matches.
    if (kqStrNCmp(location, "unknown", 7, 1) == 0) continue;

    char lat[fieldSize], lon[fieldSize], ele[fieldSize];
    const char* next = kqNextField(location, lat, fieldSize);
    next = kqNextField(next, lon, fieldSize);
    kqNextField(next, ele, fieldSize);
    if (lat[0] == 0 || lon[0] == 0) continue;
    double elevation = ele[0] != 0 ? kqLenientNumber(ele, nullptr) : 0.0;

    std::fputs("<Placemark>\n<name>", stdout);
    kqFputXml(name, stdout);
    std::fputs("</name>\n", stdout);
    std::printf("<Point><coordinates>%.6f,%.6f,%.1f</coordinates></Point>\n", coordinate(lon),
                coordinate(lat), elevation);
    std::fputs("</Placemark>\n", stdout);
    ++placemarks;
  }
  std::fclose(in);

  // Every placemark is out: a write error must end the run before the count
  // line could call the file created.
  KQ_CHECK_OUTPUT();
  std::fprintf(stderr, "KML-like format file of %d point locations created.\n", placemarks);
  std::fputs("</Document>\n</kml>\n", stdout);
  KQ_CHECK_OUTPUT();
  return 0;
}
