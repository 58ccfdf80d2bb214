// Text scanners of untrusted lines and names: the field reader in both
// forms (zero-terminated and bounded), the path splitter and module names,
// and the time-stamp parser with its inverse; and the fixed-point number
// writer of the position texts, against the C library's "%*.*f".
#include <cmath>
#include <cstring>
#include <string>
#include <initializer_list>

#include "fuzzinput.h"
#include "kqlist.h"
#include "kqstring.h"
#include "objectlist.h"
#include "pointtext.h"
#include "zerutime.h"

namespace {

// Walks all fields of bytes that are not zero-terminated; each call must
// move on or end the line, and every field must fit its capacity.
void fieldsOf(const char* text, const char* end, int capacity) {
  char field[256];
  const char* p = text;
  for (int calls = 0; p; ++calls) {
    FUZZ_CHECK(calls <= end - text + 1);
    std::memset(field, 'x', sizeof field);
    const char* next = kqNextFieldN(p, end, field, capacity);
    FUZZ_CHECK(std::memchr(field, '\0', capacity) != nullptr);
    FUZZ_CHECK(next == nullptr || (next > p && next < end));
    p = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::exactCopy bounded(data, size);
  fuzz::exactCopy line(data, size, true);
  const char* lineEnd = line.data() + std::strlen(line.data());

  for (int capacity : {256, 64, 2, 1}) {
    fieldsOf(bounded.data(), bounded.end(), capacity);
    char field[256];
    const char* next = kqNextField(line.data(), field, capacity);
    FUZZ_CHECK(next == nullptr || (next > line.data() && next <= lineEnd));
  }
  {
    // kqNextField proper, walked to the end of the line (end null).
    char field[256];
    const char* p = line.data();
    for (int calls = 0; p; ++calls) {
      FUZZ_CHECK(calls <= int(size) + 1);
      p = kqNextField(p, field, sizeof field);
      FUZZ_CHECK(p == nullptr || p <= lineEnd);
    }
  }
  {
    // List lines: the unbounded field reader moves on; a located line's
    // position is in range; a name written as a list field reads back.
    std::string field;
    const char* p = line.data();
    for (int calls = 0; p; ++calls) {
      FUZZ_CHECK(calls <= int(size) + 1);
      const char* next = kqNextListField(p, &field);
      FUZZ_CHECK(next == nullptr || (next > p && next <= lineEnd));
      // The same field in place, unless a doubled quote stands in it.
      const char* at;
      std::size_t atSize;
      FUZZ_CHECK(kqNextListSpan(p, &at, &atSize) == next);
      FUZZ_CHECK(at == nullptr || field.compare(0, std::string::npos, at, atSize) == 0);
      p = next;
    }
    locatedLine located;
    if (readLocatedLine(line.data(), &located) == locatedOk)
      FUZZ_CHECK(std::fabs(located.lat) <= 90 && std::fabs(located.lon) <= 180);
    std::string written;
    if (kqListField(line.data(), size % 2 == 0, &written)) {
      written += " 0";
      kqNextListField(written.c_str(), &field);
      FUZZ_CHECK(field == line.data());
    }
  }
  const int graphic = kqFirstGraphic(line.data(), 256);
  FUZZ_CHECK(graphic == 0 || (graphic > 0x20 && graphic < 0x7F));

  // Path names: parts within their capacities, split indices inside.
  char drive = 'x', dir[1024], name[256], ext[16];
  if (kqPathParts(line.data(), &drive, dir, name, ext) == 0) {
    FUZZ_CHECK(std::strlen(dir) < sizeof dir && std::strlen(name) < sizeof name &&
               std::strlen(ext) < sizeof ext);
  }
  {
    fuzz::exactCopy path(data, size, true);
    const int length = int(std::strlen(path.data()));
    int parts[4];
    if (kqSplitPath(path.data(), &parts[0], &parts[1], &parts[2], &parts[3]) == 0)
      for (int k : parts) FUZZ_CHECK(k >= -1 && k <= length);
  }
  char module[256];
  FUZZ_CHECK(std::strlen(kqModuleName(line.data(), module)) < sizeof module);
  FUZZ_CHECK(std::strlen(kqModuleFileName(line.data(), module)) < sizeof module);

  // Time-stamps: the parser cuts its text in place (a private copy); a
  // time that secsToText can write in a year the parser accepts reads
  // back to itself, in the GPX form and in the EXIF form.
  fuzz::exactCopy stamp(data, size, true);
  const std::uint32_t t = gpxTimeToSecs(stamp.data());
  if (t != zeruBadTime && t <= 4291833599u) {  // 2125-12-31 23:59:59
    char text[64];
    std::strcpy(text, secsToText(t));
    FUZZ_CHECK(gpxTimeToSecs(text) == t);
    std::strcpy(text, secsToText(t));
    text[4] = text[7] = ':';
    FUZZ_CHECK(gpxTimeToSecs(text) == t);
  }

  // Numbers as the input's bits, and as micro-units of its first 8 bytes
  // (the coordinates, elevations and errors of real lines).
  if (size >= 10) {
    std::int64_t units;
    double bits;
    std::memcpy(&units, data, 8);
    std::memcpy(&bits, data, 8);
    const int width = data[8] % 41, decimals = data[9] % 10;
    for (double value : {bits, double(units % 400000000000000) / 1e6}) {
      char fixed[64], reference[64];
      const int n = fixedToText(value, width, decimals, fixed);
      std::snprintf(reference, sizeof reference, "%*.*f", width, decimals, value);
      FUZZ_CHECK(n == int(std::strlen(fixed)) && std::strcmp(fixed, reference) == 0);
    }
  }
  return 0;
}
