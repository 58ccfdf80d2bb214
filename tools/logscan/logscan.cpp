// logscan -- dumps the tracks, track points or waypoints of one GPX file,
// or of every .gpx file of a directory, one line per item on standard
// output: track inventory lines, "clean lines" or compact GPX-like lines.
// Progress, warnings and the closing counts go to standard error.
#include <cstdio>

#include "gpxitems.h"
#include "kqframe.h"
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
    " -h (help) to print this usage help and exit\n"
    " -v (version) to print version information and exit\n";

const kqToolInfo tool = {__FILE__, __DATE__, 0, 20, usageText,
                         kqLineVersion | kqLineAuthor | kqLineBuilt | kqLineKq,
                         tzPlatformCheck(nullptr)};

// Builds directory + separator + name into path (1024 bytes); a path that
// would be cut could name another file, so it stops the run.
void joinPath(char* path, const char* directory, const char* name) {
  if (kqJoinPath(path, directory, name) != 0)
    KQ_FATAL("Path of [%s] in [%s] is longer than 1023 characters\n", name, directory);
}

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

  const char* input = kqNextArgument(argc, argv);
  if (!input) KQ_FATAL("No input file or directory name given\n");
  char name[256], extension[16];
  if (kqPathParts(input, nullptr, nullptr, name, extension) != 0)
    KQ_FATAL("File/directory name [%s] synax error\n", input);
  char path[1024] = "";
  char directory[1024] = "";
  if (name[0]) {
    if (kqStrCopy(path, -1024, input) != 0)
      KQ_FATAL("File name [%s] is longer than 1023 characters\n", input);
    std::fprintf(stderr, "Reading single file [%s]\n", path);
  } else {
    if (extension[0]) KQ_FATAL("Invalid input file or directory name[%s]\n", input);
    if (kqStrCopy(directory, -1024, input) != 0)
      KQ_FATAL("Directory name [%s] is longer than 1023 characters\n", input);
    std::fprintf(stderr, "Traversing directory [%s]\n", directory);
  }

  kqDirWalk walk;
  char found[1024];
  if (directory[0]) {
    if (kqDirOpen(directory, "gpx", &walk) != 0)
      KQ_FATAL("Unexpected directory traverse error for[%s]\n", directory);
    if (kqDirNext(&walk, found)) joinPath(path, directory, found);
  }

  std::fprintf(stderr, "Extracting %s\n", gpxItemTitle(kind));
  int files = 0, items = 0;
  while (path[0]) {
    std::fprintf(stderr, "Reading: [%s]\n", path);
    kqMappedFile mapped;
    if (int rc = kqMapFile(path, &mapped); rc != 0)
      KQ_FATAL("[%s] file mapping error %d\n", path, rc);
    items += scanGpxItems(kqMapBase(&mapped), kqMapSize(&mapped), kind);
    ++files;
    kqUnmapFile(&mapped);
    path[0] = '\0';
    if (directory[0] && kqDirNext(&walk, found)) joinPath(path, directory, found);
  }
  std::fprintf(stderr, "Done, %d files, %d items extracted\n", files, items);
  KQ_CHECK_OUTPUT();
  return 0;
}
