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
#include "kqinput.h"
#include "kqmap.h"
#include "kqstring.h"
#include "terranum.h"
#include "zerudb.h"
#include "zerutime.h"

namespace {


const char usageText[] =
    "Usage: %s [options] inputFile [options]\n"
    "  inputFile:  .zeru database file\n"
    "Options:\n"
    " -d=\"Description\"\n"
    " -n=\"Name\"\n"
    KQ_USAGE_HELP KQ_USAGE_VERSION;

const kqToolInfo tool = {__FILE__, __DATE__, 0, 10, usageText,
                         kqLinesOfTool, tzPlatformCheck(nullptr)};

const int textSize = 256;  // capacity of the name and description texts

// Copies an option value into a 256-byte text. A value that is cut loses
// any trailing partial UTF-8 sequence rather than end in half a character.
void takeText(char* text, const char* value) {
  if (kqStrCopy(text, -textSize, value) != 0) kqTrimPartialUtf8(text);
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
      default: kqToolOption(tool, letter);
    }
  }

  const char* input = kqNextArgument(argc, argv);
  if (!input) KQ_FATAL("No input file name given\n");
  const char* inputPath = input;
  kqMappedFile mapped;
  zeruView db;
  ZERU_OPEN_OR_DIE(inputPath, &mapped, &db);

  // Without a name of its own the document is named after the database
  // file, without directory and extension. Name and description are the
  // user's texts: kqFputXml keeps the document well-formed whatever they hold.
  char baseName[textSize];
  char* docName = name;
  if (!docName[0]) {
    kqModuleName(inputPath, baseName);
    docName = baseName;
  }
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
      std::printf("%.6f,%.6f,%.1f\n", latLon[1] * tzDegreesPerRadian, latLon[0] * tzDegreesPerRadian,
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
