// baseview -- dumps a .zeru track database as text (header, tracks table,
// optionally every point) or as GPX-like lines, with an optional check of
// time overlaps between neighbouring tracks and totals of time and distance.
//
// The dump goes to standard output, the closing summary to standard error,
// so the dump can be redirected while the summary stays on the console. The
// database is read in place through the checked reader; nothing is copied
// or allocated per track or point.
#include <cstdint>
#include <cstdio>

#include "kqframe.h"
#include "kqinput.h"
#include "kqmap.h"
#include "kqstring.h"
#include "pointtext.h"
#include "terranum.h"
#include "zeruaccess.h"
#include "zerudb.h"
#include "zerutime.h"

namespace {


const char usageText[] =
    "Usage: %s [options] inputFile [options]\n"
    "  inputFile:  .zeru database file\n"
    "Options:\n"
    " -g track-points (as .gpx-like file)\n"
    KQ_USAGE_HELP
    " -o perform track time overlap check\n"
    " -p include points in text dump)\n"
    KQ_USAGE_VERSION;

const kqToolInfo tool = {__FILE__, __DATE__, 0, 10, usageText,
                         kqLinesOfTool, tzPlatformCheck(nullptr)};

tzEllipsoid ellipsoid;

const int secondsPerDay = 86400;

// Header block: every label with its trailing blanks is 14 characters, so
// each value starts in column 15.
void printHeader(const char* inputPath, const zeruFileHdr* hdr) {
  int year = 0, month = 0, day = 0;
  daysToDate(hdr->timeEpoch, &year, &month, &day);
  std::printf("*** Header ***\n");
  std::printf("Zeru DB file: %s\n", inputPath);
  std::printf("Magic number: %c%c%c%c\n", hdr->magic[0], hdr->magic[1], hdr->magic[2],
              hdr->magic[3]);
  std::printf("Version:      %d.%02d\n", hdr->version / 100, hdr->version % 100);
  std::printf("Time epoch:   %4d-%02d-%02d\n", year + 1900, month + 1, day + 1);
  std::printf("Start time:   %s\n", secsToText(hdr->startTime));
  std::printf("End time:     %s\n", secsToText(hdr->endTime));
  std::printf("TrackTable:   %d\n", hdr->trackTable);
  std::printf("Tracks        %d\n", hdr->trackCount);
  std::printf("PointTable:   %d\n", hdr->pointTable);
  std::printf("Points        %d\n", hdr->pointCount);
  std::printf("Ivek8         %f %f %f\n", hdr->Ivek8.x, hdr->Ivek8.y, hdr->Ivek8.z);
}

void printTracksTable(const zeruView* db) {
  std::printf("*** Tracks Table ***\n");
  std::printf("Track    start-time            end-time     (start-end timestamps)"
              "   pt-base/cnt        center        radius\n");
  for (int i = 0; i < db->trackCount; ++i) {
    const gpsTrack& track = db->tracks[i];
    // secsToText shares one buffer: hold both texts before printing.
    char start[64], end[64];
    kqStrCopy(start, -64, secsToText(track.startTime));
    kqStrCopy(end, -64, secsToText(track.endTime));
    std::printf("%3d %s %s (%u - %u) %6d %4d %s\n", i, start, end, track.startTime,
                track.endTime, track.pointBase, track.pointCount,
                extentToText(&ellipsoid, &track.extent));
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  tzEllipsoidInit(tzSuiteA, tzSuiteB, &ellipsoid);

  bool gpxMode = false;
  bool withPoints = false;
  int overlaps = -1;  // -1: check off
  int letter;
  const char* value;
  while ((letter = kqGetOption(argc, argv, &value)) != -1) {
    switch (letter) {
      case 'g': gpxMode = true; withPoints = false; break;
      case 'o': overlaps = 0; break;
      case 'p': withPoints = true; break;
      default: kqToolOption(tool, letter);
    }
  }

  const char* name = kqNextArgument(argc, argv);
  if (!name) KQ_FATAL("No input file name given\n");
  const char* inputPath = name;
  kqMappedFile mapped;
  zeruView db;
  ZERU_OPEN_OR_DIE(inputPath, &mapped, &db);
  const zeruFileHdr* hdr = db.header;

  if (gpxMode) {
    withPoints = true;
    std::printf("<gpx version=\"1.0\" creator=\"Solvane %s\">\n", kqModuleName(__FILE__, nullptr));
  } else {
    printHeader(inputPath, hdr);
    printTracksTable(&db);
  }
  if (withPoints) std::printf("*** Track-points Tables ***\npoint #...\n");

  int tracksListed = 0;
  int pointsListed = 0;
  std::uint32_t timeInTracks = 0;  // seconds, modulo 2^32
  double distance = 0.0;           // metres
  for (int i = 0; i < db.trackCount; ++i) {
    const gpsTrack& track = db.tracks[i];
    const gpsLoc* points = zeruTrackPoints(&db, i);
    ++tracksListed;
    timeInTracks += track.endTime - track.startTime;
    // Only neighbours in table order are compared; touching tracks (one
    // ends at the second the next starts) do not overlap.
    if (overlaps >= 0 && i > 0 && db.tracks[i - 1].endTime > track.startTime) {
      std::printf("*Tracks %d, %d: time overlp.\n", i - 1, i);
      ++overlaps;
    }
    if (gpxMode) std::printf("<trk>\n<trkseg>\n");
    else if (withPoints) std::printf("*Track %d, %d points:\n", i, track.pointCount);
    for (int j = 0; j < track.pointCount; ++j) {
      ++pointsListed;
      if (j > 0) distance += packedDistance(&ellipsoid, points[j - 1].position, points[j].position);
      if (gpxMode)
        std::printf("%s\n", pointToGpx(&ellipsoid, &points[j]));
      else if (withPoints)
        std::printf("%3d %s (%u)\n", j, pointToText(&ellipsoid, &points[j]), points[j].time);
    }
    if (gpxMode) std::printf("</trkseg>\n</trk>\n");
    if (withPoints) std::printf("\n");
  }
  std::printf(gpxMode ? "</gpx>\n" : "\n");
  // The dump is complete: a write error must end the run before the
  // summary could call it completed.
  KQ_CHECK_OUTPUT();

  std::fprintf(stderr, "Output of %d tracks and %d points completed\n", tracksListed,
               pointsListed);
  std::fprintf(stderr, "Start time:   %s\n", secsToText(hdr->startTime));
  std::fprintf(stderr, "End time:     %s\n", secsToText(hdr->endTime));
  kqUnmapFile(&mapped);
  const std::uint32_t days = timeInTracks / secondsPerDay;
  const std::uint32_t rest = timeInTracks - secondsPerDay * days;
  char restText[32];
  std::snprintf(restText, sizeof restText, "%u:%02u:%02u", rest / 3600, rest / 60 % 60, rest % 60);
  std::fprintf(stderr, "Time in tracks: %d days, %s h:m:s\n", int(days), restText);
  std::fprintf(stderr, "Distace under all tracks: %.1f km\n", distance / 1000.0);
  if (overlaps >= 0) std::fprintf(stderr, "Time overlaps: %d\n", overlaps);
  return 0;
}
