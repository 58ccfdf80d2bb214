// clockskew -- how far a camera's clock is off true time: the picture's
// DateTimeOriginal against the true (UTC) time the user gives for it. The
// delta it prints is what geostamp's -d adds to camera times.
#include <cstdint>
#include <cstdio>

#include "exif.h"
#include "kqframe.h"
#include "kqinput.h"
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
    KQ_USAGE_HELP KQ_USAGE_VERSION;

const kqToolInfo tool = {__FILE__, __DATE__, 0, 10, usageText,
                         kqLinesOfTool, tzPlatformCheck(nullptr)};

// 1..maxDigits decimal digits at p into *value; p moves past them.
bool readDigits(const char*& p, int maxDigits, int* value) {
  int n = 0;
  *value = 0;
  while (n < maxDigits && *p >= '0' && *p <= '9') {
    *value = *value * 10 + (*p++ - '0');
    ++n;
  }
  return n > 0 && !(*p >= '0' && *p <= '9');
}

// The true time as typed, checked field by field before it is converted:
// the time parser reads a field that is no number as 0 and lets a day,
// hour, minute or second past its range run on into the next, so a slip
// of the keyboard would give a delta that is silently wrong. Taken: a
// 4-digit year, month and day after '-' or ':', 'T' or a blank, then
// hour:minute:second of 1 or 2 digits each, all in range and the day one
// that its month has; after the seconds a fraction, then 'Z' or blanks or
// nothing, or a zone offset, which the parser reads or refuses.
bool isCheckedTime(const char* p) {
  int year, month, day, hour, minute, second;
  while (*p == ' ') ++p;
  if (!readDigits(p, 4, &year) || (*p != '-' && *p != ':')) return false;
  if (!readDigits(++p, 2, &month) || (*p != '-' && *p != ':')) return false;
  if (!readDigits(++p, 2, &day) || (*p != 'T' && *p != ' ')) return false;
  if (!readDigits(++p, 2, &hour) || *p != ':') return false;
  if (!readDigits(++p, 2, &minute) || *p != ':') return false;
  if (!readDigits(++p, 2, &second)) return false;
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
  // A day past its month's end (February 30) runs on in the calendar:
  // it exists when it converts back to the same month.
  int days = dateToDays(year - 1900, month - 1, day - 1);
  int y, m, d;
  if (days == zeruBadDate) return false;
  daysToDate(days, &y, &m, &d);
  if (m != month - 1) return false;
  if (*p == '.') {
    if (!(*++p >= '0' && *p <= '9')) return false;
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (*p == '+' || *p == '-') return true;
  if (*p == 'Z') ++p;
  while (*p == ' ') ++p;
  return *p == '\0';
}

}  // namespace

int main(int argc, char* argv[]) {
  for (int option; (option = kqGetOption(argc, argv, nullptr)) != -1;) kqToolOption(tool, option);

  const char* arg = kqNextArgument(argc, argv);
  if (!arg) KQ_FATAL("No input file name given\n");
  const char* path = arg;
  kqMappedFile picture;
  KQ_MAP_OR_DIE(path, &picture);
  const char* base = kqMapBase(&picture);
  int size = kqMapSize(&picture);

  exifSegment segment;
  if (exifCheckJpeg(base, size, &segment) == 0 || segment.end > unsigned(size))
    KQ_FATAL("file [%s] not a valid .jpg file?\n", path);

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
  if (trueSecs == zeruBadTime || !isCheckedTime(trueArg)) KQ_FATAL("Invalid UTC time given [%s]\n", trueArg);
  std::fprintf(stderr, "Given UTC time: [%s]\n", given);

  // Times span 1990..2125, more than a signed 32-bit range: the
  // difference is taken in 64 bits so that it is never printed wrapped.
  std::printf("Camera time delta: %lld\n", (long long)trueSecs - (long long)cameraSecs);
  KQ_CHECK_OUTPUT();
  return 0;
}
