// photoinfo -- lists one kind of EXIF data (picture-taken times, camera
// models, image descriptions, image sizes or user comments) of one JPEG
// picture or of every .jpg picture in a directory, one line per picture
// on standard output. The -t list is the object list that geostamp reads.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exif.h"
#include "kqframe.h"
#include "kqinput.h"
#include "kqlist.h"
#include "kqmap.h"
#include "kqread.h"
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
    KQ_USAGE_HELP KQ_USAGE_VERSION;

const kqToolInfo tool = {__FILE__, __DATE__, 0, 20, usageText,
                         kqLinesOfTool, tzPlatformCheck(nullptr)};

// Writes the listed name (name part, '.', extension part) as a list field
// that geostamp reads back whole (kqListField): quoted when it holds
// blanks, commas or quotes, or begins with a quote or '#' (a comment to a
// reader); other names as they stand. Returns false, writing nothing, for
// a name that holds a line break, which no list line can carry.
bool printName(const char* name, const char* ext) {
  char listed[256 + 1 + 16];
  std::snprintf(listed, sizeof listed, "%s%c%s", name, '.', ext);
  std::string field;
  if (!kqListField(listed, false, &field)) return false;
  std::fwrite(field.data(), 1, field.size(), stdout);
  return true;
}

// Bytes read first from each picture. The marker walk, IFD0, the Exif
// IFD and their texts lie in the first kilobytes of a camera file (maker
// notes and the thumbnail, which are not read, fill the rest of the EXIF
// segment); the reader asks for more when it needs more.
const int headSize = 16384;

// Most bytes of a picture read into memory. Only a damaged or crafted
// file sends the reader further (an offset into the image data): it is
// then mapped whole, which keeps the memory flat however large it is.
const int readLimit = 1 << 20;

// The picture being listed: its open file and the bytes read so far, or
// its mapping once the reader has asked for more than readLimit bytes.
struct picture {
  kqReadFile file;
  std::vector<char> bytes;
  kqMappedFile whole = {};
  exifHead head;
};

// Reads bytes [from, to) of the picture into its buffer (sized for them).
void readBytes(picture* p, const char* path, int from, int to) {
  int rc = kqReadAt(&p->file, from, p->bytes.data() + from, to - from);
  if (rc == 4) KQ_FATAL("file [%s] changed while being read\n", path);
  if (rc != 0) KQ_FATAL("file [%s] mapping error %d\n", path, rc);
}

// Reads the head of the opened picture.
void readHead(picture* p, const char* path) {
  int have = p->file.size < headSize ? p->file.size : headSize;
  if (p->bytes.size() < std::size_t(have)) p->bytes.resize(std::size_t(have));
  readBytes(p, path, 0, have);
  p->head = {p->bytes.data(), have, p->file.size, 0};
}

// After a lookup: false when its answer is final; otherwise reads what it
// asked for, at least doubling the head (a walk over many segments asks
// a few times only), and returns true for the lookup to be made again.
bool readMore(picture* p, const char* path) {
  if (p->head.need == 0) return false;
  if (p->head.need > readLimit) {
    KQ_MAP_OR_DIE(path, &p->whole);
    if (kqMapSize(&p->whole) != p->file.size) KQ_FATAL("file [%s] changed while being read\n", path);
    p->head = {kqMapBase(&p->whole), p->file.size, p->file.size, 0};
    return true;
  }
  long long want = std::max<long long>(p->head.need, 2LL * p->head.have);
  want = std::min<long long>(want, std::min(readLimit, p->file.size));
  int have = p->head.have;
  p->bytes.resize(std::size_t(want));
  readBytes(p, path, have, int(want));
  p->head = {p->bytes.data(), int(want), p->file.size, 0};
  return true;
}

// One list line for the picture.
bool printLine(int kind, const char* name, const char* ext, picture* p, const char* path) {
  if (!printName(name, ext)) return false;
  if (kind == 's') {
    std::uint32_t x, y;
    do x = exifHeadNumber(&p->head, exifTagPixelXDimension); while (readMore(p, path));
    do y = exifHeadNumber(&p->head, exifTagPixelYDimension); while (readMore(p, path));
    std::printf(" %ux%u\n", unsigned(x), unsigned(y));
    return true;
  }
  unsigned tag = kind == 'c'   ? exifTagModel
                 : kind == 'd' ? exifTagImageDescription
                 : kind == 'u' ? exifTagUserComment
                               : exifTagDateTimeOriginal;
  char text[256];
  do exifHeadString(&p->head, tag, text, sizeof text); while (readMore(p, path));
  std::printf(" \"%s\"\n", text);
  return true;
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

  // Read, not mapped: only the head of a picture is needed, and reads
  // cost fewer system calls than a mapping and no page faults.
  picture pic;
  while (KQ_INPUT_NEXT_READ(&in, &pic.file)) {
    readHead(&pic, in.path);
    exifSegment segment;
    int length;
    do length = exifHeadCheck(&pic.head, &segment); while (readMore(&pic, in.path));
    if (length != 0 && segment.end > unsigned(pic.file.size))
      KQ_FATAL("file [%s] not a valid .jpg file?\n", in.path);
    if (length == 0) {
      std::fprintf(stderr, "Warning [%s]: corrupt or missing exif data?\n", in.path);
      ++missing;
    } else {
      char name[256], ext[16];
      if (kqPathParts(in.path, nullptr, nullptr, name, ext) != 0)
        KQ_FATAL("Unexpected file name parsing error\n");
      if (printLine(kind, name, ext, &pic, in.path))
        ++listed;
      else
        std::fprintf(stderr, "Warning [%s]: a line break in the name, not listed\n", in.path);
    }
    kqUnmapFile(&pic.whole);
    kqCloseRead(&pic.file);
  }

  if (directoryMode)
    std::fprintf(stderr, "Finished traverse of %d files in [%s]\n", listed, in.directory);
  if (missing) std::fprintf(stderr, "%d file(s) corrupt or missing exif data\n", missing);
  kqInputReportSkips(&in);
  KQ_CHECK_OUTPUT();
  return 0;
}
