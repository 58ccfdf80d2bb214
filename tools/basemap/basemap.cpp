// basemap -- writes every track of a .zeru track database as one KML 2.2
// document on standard output: one line style and one Placemark per track,
// a LineString through the track's points in stored order. The count line
// goes to standard error.
//
// The database is read in place through the checked reader; the document
// is written line by line while the tables are walked once.
#include <cstdint>
#include <cstdio>

#include "kqframe.h"
#include "kqmap.h"
#include "kqstring.h"
#include "terranum.h"
#include "zerudb.h"
#include "zerutime.h"

namespace {

const int versionMajor = 0;
const int versionMinor = 10;

const char usageText[] =
    "Usage: %s [options] inputFile [options]\n"
    "  inputFile:  .zeru database file\n"
    "Options:\n"
    " -d=\"Description\"\n"
    " -n=\"Name\"\n"
    " -h (help) to print this usage help and exit\n"
    " -v (version) to print version information and exit\n";

kqToolInfo toolInfo() {
  kqToolInfo info;
  info.sourcePath = __FILE__;
  info.buildDate = __DATE__;
  info.major = versionMajor;
  info.minor = versionMinor;
  info.usage = usageText;
  info.outLines = kqLineVersion | kqLineAuthor | kqLineBuilt;
  info.tzCheck = tzPlatformCheck(nullptr);
  return info;
}

[[noreturn]] void printUsage(const char* message) { kqPrintUsage(toolInfo(), message); }
[[noreturn]] void printVersion() { kqPrintVersion(toolInfo()); }

const double degreesPerRadian = 57.29577951308232;
const int textSize = 256;  // capacity of the name and description texts

// Copies an option value into a 256-byte text. A value that is cut loses
// any trailing partial UTF-8 sequence rather than end in half a character.
void takeText(char* text, const char* value) {
  if (kqStrCopy(text, -textSize, value) == 0) return;
  int n = 0;
  while (text[n]) ++n;
  int lead = n;  // walk back over at most 3 continuation bytes
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80 && n - lead < 3)
    --lead;
  if (lead == 0) return;
  const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
  const int need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (n - (lead - 1) < need) text[lead - 1] = '\0';
}

// The document is declared UTF-8 and must stay well-formed XML 1.0 whatever
// the user's texts and file names hold: every byte that cannot stand there
// (a C0 control other than tab, line feed and carriage return; a byte
// outside a well-formed UTF-8 sequence, such as a Latin-1 letter; the
// non-characters U+FFFE and U+FFFF) becomes '?', in place. The markup
// characters are left for kqFputXml to escape.
void makeXmlText(char* text) {
  unsigned char* p = reinterpret_cast<unsigned char*>(text);
  while (*p) {
    const unsigned c = *p;
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') *p = '?';
      ++p;
      continue;
    }
    // Length of the sequence and the range of its second byte (no overlong
    // forms, no surrogates, nothing above U+10FFFF).
    int len = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    bool ok = len > 0;
    // A terminator fails the test, so the scan never passes the text's end.
    for (int k = 1; ok && k < len; ++k)
      ok = k == 1 ? p[k] >= lo && p[k] <= hi : p[k] >= 0x80 && p[k] <= 0xBF;
    if (ok && c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) ok = false;
    if (!ok) {
      *p++ = '?';
      continue;
    }
    p += len;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  tzEllipsoid ellipsoid;
  tzEllipsoidInit(tzSuiteA, tzSuiteB, &ellipsoid);

  char description[textSize] = "";
  char name[textSize] = "";
  int letter;
  const char* value;
  while ((letter = kqGetOption(argc, argv, &value)) != -1) {
    switch (letter) {
      case 'd': takeText(description, value); break;
      case 'n': takeText(name, value); break;
      case 'h': printUsage(nullptr);
      case 'v': printVersion();
      default: printUsage("unexpected option");
    }
  }

  const char* input = kqNextArgument(argc, argv);
  if (!input) KQ_FATAL("No input file name given\n");
  // A cut name could map some other file: refuse it instead.
  char inputPath[1024];
  if (kqStrCopy(inputPath, -1024, input) != 0)
    KQ_FATAL("file name [%s] is too long\n", input);

  kqMappedFile mapped;
  if (int rc = kqMapFile(inputPath, &mapped); rc != 0)
    KQ_FATAL("file [%s] mapping error %d\n", inputPath, rc);
  zeruView db;
  switch (zeruOpen(kqMapBase(&mapped), kqMapSize(&mapped), &db)) {
    case zeruOk: break;
    case zeruNotZeru: KQ_FATAL("file [%s] appears not to be a zeru database\n", inputPath);
    default: KQ_FATAL("file [%s] is a damaged zeru database: its tables do not fit the file\n",
                      inputPath);
  }

  // Without a name of its own the document is named after the database
  // file, without directory and extension. Name and description are the
  // user's texts: made safe and escaped, the document stays well-formed.
  char baseName[textSize];
  char* docName = name;
  if (!docName[0]) {
    kqModuleName(inputPath, baseName);
    docName = baseName;
  }
  makeXmlText(docName);
  makeXmlText(description);
  std::printf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::printf("<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n");
  std::printf("<Document>\n");
  std::printf("<name>");
  kqFputXml(docName, stdout);
  std::printf("</name>\n");
  if (description[0]) {
    std::printf("<description>");
    kqFputXml(description, stdout);
    std::printf("</description>\n");
  }
  std::printf("<Style id=\"blueLine\">\n");
  std::printf("<LineStyle>\n");
  std::printf("<color>6fff0000</color>\n");  // KML order: alpha, blue, green, red
  std::printf("<width>3</width>\n");
  std::printf("</LineStyle>\n");
  std::printf("</Style>\n");

  int tracksWritten = 0;
  int pointsWritten = 0;
  for (int i = 0; i < db.trackCount; ++i) {
    const gpsTrack& track = db.tracks[i];
    const gpsLoc* points = zeruTrackPoints(&db, i);
    ++tracksWritten;
    std::printf("<Placemark>\n");
    std::printf("<name>Track %d</name>\n", i);
    std::printf("<description>%s</description>\n", secsToText(track.startTime));
    std::printf("<styleUrl>#blueLine</styleUrl>\n");
    std::printf("<LineString>\n");
    std::printf("<coordinates>\n");
    for (int j = 0; j < track.pointCount; ++j) {
      // A record that holds no position leaves latLon unwritten: it prints as 0, 0.
      double latLon[2] = {0.0, 0.0};
      tzPackedToLatLon(&ellipsoid, points[j].position, 0, latLon);
      std::printf("%.6f,%.6f,%.1f\n", latLon[1] * degreesPerRadian, latLon[0] * degreesPerRadian,
                  points[j].elevation / 100.0);
      ++pointsWritten;
    }
    std::printf("</coordinates>\n");
    std::printf("</LineString>\n");
    std::printf("</Placemark>\n");
  }
  std::printf("</Document>\n");
  std::printf("</kml>\n");
  // The document is complete: a write error must end the run before the
  // count line could call it completed.
  KQ_CHECK_OUTPUT();

  kqUnmapFile(&mapped);
  std::fprintf(stderr, "Output of %d tracks and %d points completed\n", tracksWritten,
               pointsWritten);
  return 0;
}
