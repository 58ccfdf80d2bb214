// The EXIF reader on any file: the segment check, and every getter for the
// tags the tools ask for, the reader's own tags and one tag the input picks;
// the GPS lookups and the walk to the image data.
#include <cstring>
#include <initializer_list>

#include "exif.h"
#include "fuzzinput.h"

namespace {

// A pointer returned by the lookup lies inside the file.
bool insideFile(const fuzz::exactCopy& input, const char* p) {
  return p >= input.data() && p < input.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::exactCopy input(data, size);
  const char* file = input.data();
  const int n = input.size;

  const int segment = exifCheckJpeg(file, n);
  FUZZ_CHECK(segment >= 0 && segment <= 0xFFFF);
  FUZZ_CHECK(n >= 16 || segment == 0);

  // The tools' tags, the reader's own, and a tag named by bytes 16..17 (an
  // IFD0 entry count in a well-formed file: a tag that often is there).
  unsigned tags[] = {exifTagDateTimeOriginal, exifTagModel, exifTagImageDescription,
                     exifTagPixelXDimension, exifTagPixelYDimension, exifTagUserComment,
                     exifTagFocalLength, exifTagExifIfd, 0};
  const int tagCount = sizeof tags / sizeof tags[0];
  if (n >= 40) tags[tagCount - 1] = unsigned(data[n - 2]) << 8 | data[n - 1];

  for (unsigned tag : tags) {
    std::uint32_t value = 12345;
    const char* found = exifFindTag(file, n, tag, &value);
    FUZZ_CHECK(found == nullptr || insideFile(input, found));
    (void)exifFindTag(file, n, tag, nullptr);

    // Texts through the caller's buffers of several sizes and through the
    // module buffer: always terminated inside their capacity.
    char text[256];
    for (int capacity : {256, 9, 2, 1}) {
      std::memset(text, 'x', sizeof text);
      char* got = exifGetString(file, n, tag, text, capacity);
      FUZZ_CHECK(got == text && std::memchr(text, '\0', capacity) != nullptr);
    }
    std::memset(text, 'x', sizeof text);
    FUZZ_CHECK(exifGetString(file, n, tag, text, 0) == text && text[0] == 'x');
    const char* module = exifGetString(file, n, tag, nullptr, 0);
    FUZZ_CHECK(module && std::strlen(module) < unsigned(exifTextSize));

    std::uint32_t number = exifGetNumber(file, n, tag);
    FUZZ_CHECK(found ? number == value : number == 0);

    // The head path answers as the whole file, growing a head of exactly
    // the bytes asked for from an empty start.
    char plain[256], fromHead[256];
    exifGetString(file, n, tag, plain, sizeof plain);
    for (int have = 0;;) {
      fuzz::exactCopy head(data, std::size_t(have));
      exifHead h = {head.data(), have, n, 0};
      exifHeadString(&h, tag, fromHead, sizeof fromHead);
      int need = h.need;
      std::uint32_t headNumber = exifHeadNumber(&h, tag);
      if (h.need > need) need = h.need;
      if (need == 0) {
        FUZZ_CHECK(std::strcmp(plain, fromHead) == 0 && headNumber == number);
        break;
      }
      FUZZ_CHECK(need > have && need <= n);
      have = need;
    }
  }

  // The GPS IFD's tags, the last byte picking one more, and the walk to the
  // image data: values only of tags that are there, texts terminated, the
  // image's start a marker inside the file.
  const unsigned gpsTags[] = {exifGpsLatitudeRef, exifGpsLatitude, exifGpsAltitudeRef, exifGpsAltitude,
                              n > 0 ? unsigned(data[n - 1]) : 0u};
  for (unsigned tag : gpsTags) {
    exifRational r[3];
    std::uint32_t v = 0;
    char text[9];
    const bool has = exifGpsHasTag(file, n, tag);
    FUZZ_CHECK(exifGpsRationals(file, n, tag, r, 3) == -1 || has);
    FUZZ_CHECK(!exifGpsNumber(file, n, tag, &v) || has);
    FUZZ_CHECK(std::memchr(exifGpsString(file, n, tag, text, sizeof text), '\0', sizeof text) != nullptr);
  }
  const int start = exifImageStart(file, n);
  FUZZ_CHECK(start == -1 || (start >= 2 && start + 1 < n && data[start] == 0xFF));
  return 0;
}
