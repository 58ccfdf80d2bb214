// photoinfo -- lists one kind of EXIF data (picture-taken times, camera
// models, image descriptions, image sizes or user comments) of one JPEG
// picture or of every .jpg picture in a directory, one line per picture
// on standard output. The -t list is the object list that geostamp reads.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "exif.h"
#include "kqframe.h"
#include "kqinput.h"
#include "kqmap.h"
#include "kqstring.h"
#include "terranum.h"

namespace {


const char usageText[] =
    "Usage: %s [options] inputDir/File [options]\n"
    "  inputDir/File: .jpg file or a directory with a collection of .jpg files\n"
    "Options:\n"
    " -t create a list of \"picture taken\" times (dafault)\n"
    " -c create a list of camera models\n"
    " -d create a list of image descriptions\n"
    " -s create a list of image sizes\n"
    " -u create a list of user coments\n"
    "\n"
    " -h (help) to print this usage help and exit\n"
    " -v (version) to print version information and exit\n";

const kqToolInfo tool = {__FILE__, __DATE__, 0, 20, usageText,
                         kqLineVersion | kqLineAuthor | kqLineBuilt, tzPlatformCheck(nullptr)};

// Writes the listed name (name part, '.', extension part). geostamp reads
// the list with the field reader, which ends an unquoted field at a blank
// or a comma and opens a quoted field at a leading quote: such names are
// written quoted so that the time-stamp stays the second field. Other
// names are written as they stand.
void printName(const char* name, const char* ext) {
  char listed[256 + 1 + 16];
  std::snprintf(listed, sizeof listed, "%s%c%s", name, '.', ext);
  bool quote = listed[0] == '"' || listed[0] == '\'' || std::strpbrk(listed, " \t,") != nullptr;
  if (!quote) {
    std::fputs(listed, stdout);
    return;
  }
  char mark = std::strchr(listed, '"') ? '\'' : '"';
  std::printf("%c%s%c", mark, listed, mark);
}

// One list line for the picture mapped at base (size bytes).
void printLine(int kind, const char* name, const char* ext, const char* base, int size) {
  printName(name, ext);
  if (kind == 's') {
    std::uint32_t x = exifGetNumber(base, size, exifTagPixelXDimension);
    std::uint32_t y = exifGetNumber(base, size, exifTagPixelYDimension);
    std::printf(" %ux%u\n", unsigned(x), unsigned(y));
    return;
  }
  unsigned tag = kind == 'c'   ? exifTagModel
                 : kind == 'd' ? exifTagImageDescription
                 : kind == 'u' ? exifTagUserComment
                               : exifTagDateTimeOriginal;
  char text[256];
  exifGetString(base, size, tag, text, sizeof text);
  std::printf(" \"%s\"\n", text);
}

// A picture of a directory: its final extension is jpg or jpeg, in any
// case (cameras and editors write both).
const char* const pictureFiles[] = {"jpg", "jpeg", nullptr};

}  // namespace

int main(int argc, char* argv[]) {
  int kind = 't';
  int listed = 0, missing = 0;
  int option;
  while ((option = kqGetOption(argc, argv, nullptr)) != -1) {
    switch (option) {
      case 't': case 'c': case 'd': case 's': case 'u': kind = option; break;
      default: kqToolOption(tool, option);
    }
  }

  const char* arg = kqNextArgument(argc, argv);
  if (!arg) KQ_FATAL("No input file or directory name given\n");
  kqInput in;
  bool directoryMode = KQ_INPUT_START(arg, pictureFiles, &in);

  kqMappedFile picture;
  while (KQ_INPUT_NEXT_FILE(&in, &picture)) {
    const char* base = kqMapBase(&picture);
    int size = kqMapSize(&picture);
    exifSegment segment;
    int length = exifCheckJpeg(base, size, &segment);
    if (length != 0 && segment.end > unsigned(size))
      KQ_FATAL("file [%s] not a valid .jpg file?\n", in.path);
    if (length == 0) {
      std::fprintf(stderr, "Warning [%s]: corrupt or missing exif data?\n", in.path);
      ++missing;
    } else {
      char name[256], ext[16];
      if (kqPathParts(in.path, nullptr, nullptr, name, ext) != 0)
        KQ_FATAL("Unexpected file name parsing error\n");
      ++listed;
      printLine(kind, name, ext, base, size);
    }
    kqUnmapFile(&picture);
  }

  if (directoryMode)
    std::fprintf(stderr, "Finished traverse of %d files in [%s]\n", listed, in.directory);
  if (missing) std::fprintf(stderr, "%d file(s) corrupt or missing exif data\n", missing);
  kqInputReportSkips(&in);
  KQ_CHECK_OUTPUT();
  return 0;
}
