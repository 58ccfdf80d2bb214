// clockskew -- how far a camera's clock is off true time: the picture's
// DateTimeOriginal against the true (UTC) time the user gives for it. The
// delta it prints is what geostamp's -d adds to camera times.
#include <cstdint>
#include <cstdio>

#include "exif.h"
#include "kqframe.h"
#include "kqmap.h"
#include "kqstring.h"
#include "terranum.h"
#include "zerutime.h"

namespace {


const char usageText[] =
    "Usage: %s [options] inputFile \"true-time\" [options]\n"
    "  inputFile:  .jpg file\n"
    "  \"true-time\" quote string, (UTC) date and time\n"
    "Options:\n"
    " -h (help) to print this usage help and exit\n"
    " -v (version) to print version information and exit\n";

const kqToolInfo tool = {__FILE__, __DATE__, 0, 10, usageText,
                         kqLineVersion | kqLineAuthor | kqLineBuilt, tzPlatformCheck(nullptr)};

}  // namespace

int main(int argc, char* argv[]) {
  for (int option; (option = kqGetOption(argc, argv, nullptr)) != -1;) kqToolOption(tool, option);

  const char* arg = kqNextArgument(argc, argv);
  if (!arg) KQ_FATAL("No input file name given\n");
  // A name cut to fit the buffer would open some other file.
  char path[1024];
  if (kqStrCopy(path, -1024, arg) != 0) KQ_FATAL("file [%s] mapping error %d\n", arg, 1);

  kqMappedFile picture;
  if (int rc = kqMapFile(path, &picture); rc != 0)
    KQ_FATAL("file [%s] mapping error %d\n", path, rc);
  const char* base = kqMapBase(&picture);
  int size = kqMapSize(&picture);

  int segment = exifCheckJpeg(base, size);
  if (segment == 0 || segment > size) KQ_FATAL("file [%s] not a valid .jpg file?\n", path);

  char cameraTime[256];
  exifGetString(base, size, exifTagDateTimeOriginal, cameraTime, sizeof cameraTime);
  if (!cameraTime[0]) {
    std::fprintf(stderr, "Unable to extract camera time from [%s]\n", path);
    return 1;
  }
  std::fprintf(stderr, "Camera time: [%s]\n", cameraTime);

  // gpxTimeToSecs cuts its text in place: it gets a scratch copy.
  char scratch[256];
  kqStrCopy(scratch, -256, cameraTime);
  std::uint32_t cameraSecs = gpxTimeToSecs(scratch);
  if (cameraSecs == zeruBadTime) KQ_FATAL("Invalid camera time string? [%s]\n", cameraTime);

  const char* trueArg = kqNextArgument(argc, argv);
  if (!trueArg) KQ_FATAL("No UTC time given\n");
  char given[256];
  kqStrCopy(given, -256, trueArg);
  kqStrCopy(scratch, -256, trueArg);
  std::uint32_t trueSecs = gpxTimeToSecs(scratch);
  if (trueSecs == zeruBadTime) KQ_FATAL("Invalid UTC time given [%s]\n", trueArg);
  std::fprintf(stderr, "Given UTC time: [%s]\n", given);

  // Times span 1990..2125, more than a signed 32-bit range: the
  // difference is taken in 64 bits so that it is never printed wrapped.
  std::printf("Camera time delta: %lld\n", (long long)trueSecs - (long long)cameraSecs);
  KQ_CHECK_OUTPUT();
  return 0;
}
