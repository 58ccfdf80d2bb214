// logscan -- dumps the tracks, track points or waypoints of one GPX file,
// or of every .gpx file of a directory, one line per item on standard
// output: track inventory lines, "clean lines" or compact GPX-like lines.
// Progress, warnings and the closing counts go to standard error.
#include <cstdio>

#include "gpxitems.h"
#include "kqframe.h"
#include "kqinput.h"
#include "kqmap.h"
#include "kqstring.h"
#include "terranum.h"

namespace {

const char usageText[] =
    "Usage: %s [options] inputDir/File [options]\n"
    "  inputDir/File:  .gpx file or a directory with a collection of .gpx files\n"
    "Options:\n"
    " -t tracks inventory lines (default)\n"
    " -p track-points (\"clean line\" format)\n"
    " -g track-points (.gpx-like lines)\n"
    " -w waypoints in \"clean line\" format\n"
    " -u waypoints (.gpx-like lines)\n"
    "\n"
    KQ_USAGE_HELP KQ_USAGE_VERSION;

const kqToolInfo tool = {__FILE__, __DATE__, 0, 20, usageText, kqLinesOfTool | kqLineKq,
                         tzPlatformCheck(nullptr)};

const char* const gpxFiles[] = {"gpx", nullptr};

}  // namespace

int main(int argc, char* argv[]) {
  int kind = gpxKindTracks;
  for (int option; (option = kqGetOption(argc, argv, nullptr)) != -1;) {
    switch (option) {
      case 't': kind = gpxKindTracks; break;
      case 'p': kind = gpxKindPointsClean; break;
      case 'g': kind = gpxKindPointsGpx; break;
      case 'w': kind = gpxKindWaypointsClean; break;
      case 'u': kind = gpxKindWaypointsGpx; break;
      default: kqToolOption(tool, option);
    }
  }

  const char* name = kqNextArgument(argc, argv);
  if (!name) KQ_FATAL("No input file or directory name given\n");
  kqInput in;
  if (KQ_INPUT_START(name, gpxFiles, &in))
    std::fprintf(stderr, "Traversing directory [%s]\n", in.directory);
  else
    std::fprintf(stderr, "Reading single file [%s]\n", in.path);

  std::fprintf(stderr, "Extracting %s\n", gpxItemTitle(kind));
  long long files = 0, items = 0;  // grow with the input: 64-bit
  kqMappedFile mapped;
  while (KQ_INPUT_NEXT_FILE(&in, &mapped)) {
    std::fprintf(stderr, "Reading: [%s]\n", in.path);
    items += scanGpxItems(kqMapBase(&mapped), kqMapSize(&mapped), kind, stdout, stderr);
    ++files;
    kqUnmapFile(&mapped);
  }
  std::fprintf(stderr, "Done, %lld files, %lld items extracted\n", files, items);
  kqInputReportSkips(&in);
  KQ_CHECK_OUTPUT();
  return 0;
}
