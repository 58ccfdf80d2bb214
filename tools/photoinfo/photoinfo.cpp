// photoinfo -- lists one kind of EXIF data (picture-taken times, camera
// models, image descriptions, image sizes or user comments) of one JPEG
// picture or of every .jpg picture in a directory, one line per picture
// on standard output. The -t list is the object list that geostamp reads.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "exif.h"
#include "kqframe.h"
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
bool isPicture(const char* entry) {
  const char* dot = std::strrchr(entry, '.');
  return dot && (kqStrNCmp(dot + 1, "jpg", 0, 1) == 0 || kqStrNCmp(dot + 1, "jpeg", 0, 1) == 0);
}

// The path of the walk's next picture in path (1024 bytes), or path left
// empty at the end of the walk. A path too long for the buffer is refused
// rather than cut, which would name some other file.
void nextPicture(kqDirWalk* walk, const char* directory, char* path) {
  char entry[1024];
  do {
    if (!kqDirNext(walk, entry)) return;
  } while (!isPicture(entry));
  if (kqJoinPath(path, directory, entry) != 0)
    KQ_FATAL("file [%s/%s] mapping error %d\n", directory, entry, 1);
}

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
  if (!*arg) KQ_FATAL("Empty input file or directory name given\n");
  char name[256], ext[16];
  if (kqPathParts(arg, nullptr, nullptr, name, ext) != 0)
    KQ_FATAL("Invalid input file or directory name\n");
  if (!name[0] && ext[0]) KQ_FATAL("Invalid input file or directory name\n");

  // A name part means one file; none (a trailing separator) a directory.
  char path[1024] = "";
  char directory[1024] = "";
  // A name cut to fit its buffer would open some other file or directory.
  if (name[0]) {
    if (kqStrCopy(path, -1024, arg) != 0) KQ_FATAL("file [%s] mapping error %d\n", arg, 1);
  } else if (kqStrCopy(directory, -1024, arg) != 0) {
    KQ_FATAL("directory traverse init error: %d\n", 1);
  }

  kqDirWalk walk;
  if (directory[0]) {
    if (int rc = kqDirOpen(directory, nullptr, &walk); rc != 0)
      KQ_FATAL("directory traverse init error: %d\n", rc);
    nextPicture(&walk, directory, path);
  }

  while (path[0]) {
    kqMappedFile picture;
    if (int rc = kqMapFile(path, &picture); rc != 0)
      KQ_FATAL("file [%s] mapping error %d\n", path, rc);
    const char* base = kqMapBase(&picture);
    int size = kqMapSize(&picture);
    exifSegment segment;
    int length = exifCheckJpeg(base, size, &segment);
    if (length != 0 && segment.end > unsigned(size)) KQ_FATAL("file [%s] not a valid .jpg file?\n", path);
    if (length == 0) {
      std::fprintf(stderr, "Warning [%s]: corrupt or missing exif data?\n", path);
      ++missing;
    } else {
      if (kqPathParts(path, nullptr, nullptr, name, ext) != 0)
        KQ_FATAL("Unexpected file name parsing error\n");
      ++listed;
      printLine(kind, name, ext, base, size);
    }
    kqUnmapFile(&picture);
    path[0] = 0;
    if (directory[0]) nextPicture(&walk, directory, path);
  }

  if (directory[0]) std::fprintf(stderr, "Finished traverse of %d files in [%s]\n", listed, directory);
  if (missing) std::fprintf(stderr, "%d file(s) corrupt or missing exif data\n", missing);
  KQ_CHECK_OUTPUT();
  return 0;
}
