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

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kqframe.h"
#include "kqstring.h"

namespace {

constexpr int pathSize = 1024;
constexpr int lineSize = 256;   // a line's first 255 characters are read
constexpr int fieldSize = 64;   // each field holds at most 63 characters

const char usageText[] =
    "Usage: %s [options] inputFile [options]\n"
    "  inputFile: wpt. (or equivalent) text file of point objects.\n"
    "Options:\n"
    "\n"
    " -h (help) to print this usage help and exit\n"
    " -v (version) to print version information and exit\n";

kqToolInfo toolInfo() {
  kqToolInfo info{};
  info.sourcePath = __FILE__;
  info.buildDate = __DATE__;
  info.major = 0;
  info.minor = 20;
  info.usage = usageText;
  info.outLines = kqLineKq;  // name, author and build date go to standard error
  info.tzCheck = kqNoTerranum;
  return info;
}

[[noreturn]] void printUsage(const char* message) { kqPrintUsage(toolInfo(), message); }
[[noreturn]] void printVersion() { kqPrintVersion(toolInfo()); }

// Reads one line into `line` (capacity lineSize): its first 255 characters,
// the line end included when it fits. The rest of a longer line is read and
// dropped, so that it cannot come back as a line of its own (a name or a
// comment running on past 255 characters would otherwise turn into a
// waypoint or a syntax error). False at the end of the input.
bool readLine(FILE* in, char* line, const char* path) {
  int n = 0;
  int c;
  while ((c = std::getc(in)) != EOF) {
    if (n < lineSize - 1) line[n++] = char(c);
    if (c == '\n') break;
  }
  line[n] = 0;
  if (c == EOF && std::ferror(in)) KQ_FATAL("Input file [%s] read error\n", path);
  return c != EOF || n > 0;
}

// Opens the input in text mode. A directory opens on POSIX systems but
// cannot be read; it counts as a file that cannot be opened.
FILE* openInput(const char* path) {
  FILE* in = std::fopen(path, "r");
  struct stat st;
  if (in && fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(in);
    return nullptr;
  }
  return in;
}

// Drops a UTF-8 sequence left incomplete at the end of a text that was cut
// to fit its buffer: the XML writer would otherwise show its bytes as stray
// Latin-1 characters.
void dropCutCharacter(char* text) {
  const int n = int(std::strlen(text));
  int lead = n;  // walk back over at most 3 continuation bytes
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80 && n - lead < 3)
    --lead;
  if (lead == 0) return;
  const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
  const int need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (n - (lead - 1) < need) text[lead - 1] = '\0';
}

// Lenient decimal reading: the field's leading numeric part, 0 when there is
// none. Infinities and NaN (from "inf", "nan" or an exponent out of range)
// are no coordinates and read as 0 as well.
double fieldNumber(const char* field) {
  double value = std::strtod(field, nullptr);
  return std::isfinite(value) ? value : 0.0;
}

}  // namespace

int main(int argc, char* argv[]) {
  int letter;
  while ((letter = kqGetOption(argc, argv, nullptr)) != -1) {
    switch (letter) {
      case 'h': printUsage(nullptr);
      case 'v': printVersion();
      default: printUsage("unexpected option");
    }
  }

  const char* argument = kqNextArgument(argc, argv);
  if (!argument) KQ_FATAL("No input file name given\n");
  // A name cut to fit would open some other file.
  char path[pathSize];
  if (kqStrCopy(path, -pathSize, argument) != 0) KQ_FATAL("Input file [%s] open error", argument);

  FILE* in = openInput(path);
  if (!in) KQ_FATAL("Input file [%s] open error", path);
  std::fprintf(stderr, "Object names and locations from [%s]\n", path);

  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", stdout);
  std::fputs("<gpx version=\"1.0\">\n", stdout);

  int written = 0;
  int syntaxErrors = 0;
  char line[lineSize];
  while (readLine(in, line, path)) {
    int first = kqFirstGraphic(line, lineSize);
    if (first == 0 || first == '#') continue;  // blank line or comment

    // A missing field comes out empty: kqNextField empties its output and
    // returns null for a null text, so the chain needs no checks.
    char lat[fieldSize], lon[fieldSize], ele[fieldSize], name[fieldSize];
    const char* next = kqNextField(line, lat, fieldSize);
    next = kqNextField(next, lon, fieldSize);
    next = kqNextField(next, ele, fieldSize);
    kqNextField(next, name, fieldSize);
    if (int(std::strlen(name)) == fieldSize - 1) dropCutCharacter(name);  // may have been cut

    if (lat[0] == 0 || lon[0] == 0) {
      ++syntaxErrors;
      continue;
    }
    double elevation = 0.0;
    if (ele[0] != 0 && kqStrNCmp(ele, "unknown", 7, 1) != 0) elevation = fieldNumber(ele);

    std::printf("<wpt lat=\"%.6f\" lon=\"%6f\"><ele>%.1f</ele><name>", fieldNumber(lat),
                fieldNumber(lon), elevation);
    kqFputXml(name, stdout);
    std::fputs("</name></wpt>\n", stdout);
    ++written;
  }
  std::fclose(in);

  std::fputs("</gpx>\n", stdout);
  // The document is complete: a write error must end the run before the
  // count line could call it created.
  KQ_CHECK_OUTPUT();
  std::fprintf(stderr, "gpx-like file of %d \"waypoints\" created.\n", written);
  if (syntaxErrors > 0) std::fprintf(stderr, "Points with synax errors:%d.\n", syntaxErrors);
  return 0;
}
