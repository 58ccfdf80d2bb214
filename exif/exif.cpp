// exif.cpp -- EXIF reader. Works in place on the mapped bytes; every read
// is checked against the file size first, with checks written so that a
// file-supplied offset cannot overflow them.
#include "exif.h"

#include <cctype>
#include <cstddef>
#include <cstring>

namespace {

const std::size_t tiffBase = 12;  // file offset of the TIFF header
const std::size_t entrySize = 12; // tag, type, count, value field

// A chain of IFDs longer than this is broken or a cycle: real files have
// IFD0 and IFD1, multi-page TIFF files a few more. Stopping here bounds a
// lookup to maxChain IFD reads whatever the links say.
const int maxChain = 32;

char moduleText[exifTextSize];

typedef const unsigned char* bytes;

bool inside(std::size_t len, std::size_t off, std::size_t n) {
  return off <= len && n <= len - off;
}

std::uint16_t rd16(bytes p, bool intel) {
  return std::uint16_t(intel ? p[0] | p[1] << 8 : p[0] << 8 | p[1]);
}

std::uint32_t rd32(bytes p, bool intel) {
  return intel ? p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24
               : std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Bytes per value of each TIFF field type (1..12); unknown types are taken
// as bytes, so their data is still bounded by the count.
std::size_t typeSize(unsigned type) {
  switch (type) {
    case 3: case 8: return 2;                    // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;          // RATIONAL, SRATIONAL, DOUBLE
    default: return 1;                           // BYTE, ASCII, SBYTE, UNDEFINED
  }
}

// The header of a TIFF structure at offset 12: byte order and size.
struct tiffView {
  bytes file;
  std::size_t size;
  bool intel;
};

bool openTiff(const char* file, int size, tiffView* t) {
  if (!file || size < 16) return false;
  bytes p = reinterpret_cast<bytes>(file);
  if (p[12] == 'I' && p[13] == 'I' && p[14] == 0x2A && p[15] == 0)
    t->intel = true;
  else if (p[12] == 'M' && p[13] == 'M' && p[14] == 0 && p[15] == 0x2A)
    t->intel = false;
  else
    return false;
  t->file = p;
  t->size = std::size_t(size);
  return true;
}

// One IFD entry resolved against the file: where its data lies and how
// long it is. `bytes` is count x type size, all inside the file.
struct tagValue {
  bytes data;
  std::size_t length;
  unsigned tag, type;
  std::uint32_t count, field;
};

// Resolves the entry at file offset `at` (12 bytes known to be inside).
// False when the value's data reaches outside the file.
bool readEntry(const tiffView& t, std::size_t at, tagValue* v) {
  bytes e = t.file + at;
  v->tag = rd16(e, t.intel);
  v->type = rd16(e + 2, t.intel);
  v->count = rd32(e + 4, t.intel);
  v->field = rd32(e + 8, t.intel);
  std::size_t unit = typeSize(v->type);
  // count < 2^32 and unit <= 8: the product fits in 64 bits; on a 32-bit
  // size_t a product that wrapped is refused by the bound below anyway.
  unsigned long long length = (unsigned long long)v->count * unit;
  if (length <= 4) {
    v->data = e + 8;  // left-justified in the value field itself
    v->length = std::size_t(length);
    return true;
  }
  if (length > t.size) return false;
  std::size_t off = tiffBase + std::size_t(v->field);
  if (std::size_t(v->field) > t.size || !inside(t.size, off, std::size_t(length)))
    return false;
  v->data = t.file + off;
  v->length = std::size_t(length);
  return true;
}

// The number of a resolved value: the first BYTE, SHORT or LONG (signed
// forms sign-extended), else the raw value field.
std::uint32_t valueNumber(const tiffView& t, const tagValue& v) {
  if (v.count == 0) return v.field;
  switch (v.type) {
    case 1: return v.data[0];
    case 6: return std::uint32_t(std::int32_t(std::int8_t(v.data[0])));
    case 3: return rd16(v.data, t.intel);
    case 8: return std::uint32_t(std::int32_t(std::int16_t(rd16(v.data, t.intel))));
    case 4: case 9: case 13: return rd32(v.data, t.intel);
    default: return v.field;
  }
}

// FocalLength: two signed 32-bit words at TIFF base + field, in
// thousandths of a millimetre; a zero denominator gives 0.
bool focalLength(const tiffView& t, std::uint32_t field, std::uint32_t* out) {
  std::size_t off = tiffBase + std::size_t(field);
  if (std::size_t(field) > t.size || !inside(t.size, off, 8)) return false;
  std::int32_t num = std::int32_t(rd32(t.file + off, t.intel));
  std::int32_t den = std::int32_t(rd32(t.file + off + 4, t.intel));
  if (den == 0) {
    *out = 0;
    return true;
  }
  double x = double(num) / double(den);
  // |x| <= 2^31, so x * 1000 fits in 64 bits; truncation toward zero,
  // then the two's complement bits of the result.
  *out = std::uint32_t(static_cast<long long>(x * 1000.0 + 0.0005));
  return true;
}

// Entry table of the IFD at file offset `at`: its count when the count
// and all entries lie inside the file, else -1.
long ifdEntries(const tiffView& t, std::size_t at) {
  if (!inside(t.size, at, 2)) return -1;
  std::size_t n = rd16(t.file + at, t.intel);
  if (!inside(t.size, at + 2, n * entrySize)) return -1;
  return long(n);
}

enum findResult { found, notFound, broken };

// Core lookup shared by the public functions. On `found`, *v describes
// the value and *number holds its number.
findResult findValue(const tiffView& t, unsigned tag, tagValue* v, std::uint32_t* number) {
  std::size_t limit = std::size_t(t.file[4]) << 8 | t.file[5];  // L
  std::uint32_t exifIfd = 0;
  if (!inside(t.size, 16, 4)) return notFound;
  std::uint32_t first = rd32(t.file + 16, t.intel);
  // Offsets beyond the file are refused before they are added to the
  // base, so that a position can never wrap around.
  std::size_t at = std::size_t(first) > t.size ? t.size : tiffBase + std::size_t(first);
  // Pass 1: the IFD chain, each IFD starting below file offset L.
  for (int step = 0; step < maxChain && at < limit; ++step) {
    long n = ifdEntries(t, at);
    if (n < 0) break;
    for (long i = 0; i < n; ++i) {
      std::size_t e = at + 2 + std::size_t(i) * entrySize;
      unsigned entryTag = rd16(t.file + e, t.intel);
      if (entryTag == tag) {
        if (!readEntry(t, e, v)) return broken;
        *number = valueNumber(t, *v);
        return found;
      }
      if (entryTag == exifTagExifIfd) {
        tagValue p;
        if (readEntry(t, e, &p)) exifIfd = valueNumber(t, p);
      }
    }
    std::size_t link = at + 2 + std::size_t(n) * entrySize;
    if (!inside(t.size, link, 4)) break;
    std::uint32_t next = rd32(t.file + link, t.intel);
    if (next == 0 || std::size_t(next) > t.size) break;
    at = tiffBase + std::size_t(next);
  }
  if (exifIfd == 0) return notFound;
  // Pass 2: the Exif IFD alone, bounded by the file rather than by L.
  if (std::size_t(exifIfd) > t.size) return notFound;
  at = tiffBase + std::size_t(exifIfd);
  long n = ifdEntries(t, at);
  for (long i = 0; i < n; ++i) {
    std::size_t e = at + 2 + std::size_t(i) * entrySize;
    if (rd16(t.file + e, t.intel) != tag) continue;
    if (tag == exifTagFocalLength) {
      // A RATIONAL is 8 bytes, so the field is always an offset.
      std::uint32_t field = rd32(t.file + e + 8, t.intel);
      if (!focalLength(t, field, number)) return broken;
      v->tag = tag;
      v->type = rd16(t.file + e + 2, t.intel);
      v->count = rd32(t.file + e + 4, t.intel);
      v->field = field;
      v->data = t.file + tiffBase + field;
      v->length = 8;
      return found;
    }
    if (!readEntry(t, e, v)) return broken;
    *number = valueNumber(t, *v);
    return found;
  }
  return notFound;
}

bool isBlank(unsigned char c) { return std::isspace(c) != 0; }

// Copies bytes of [p, p + n) up to the first NUL into dst (capacity cap,
// cap >= 1), cut at cap - 1, terminated.
void copyText(char* dst, int cap, bytes p, std::size_t n) {
  std::size_t k = 0;
  while (k < n && p[k] != 0 && k + 1 < std::size_t(cap)) {
    dst[k] = char(p[k]);
    ++k;
  }
  dst[k] = 0;
}

// 16-bit text of a UNICODE user comment, narrowed to single bytes.
void copyUnicode(char* dst, int cap, bytes p, std::size_t n, bool intel) {
  std::size_t k = 0, i = 0;
  if (n >= 2) {  // a byte-order mark overrides the file's order
    if (p[0] == 0xFF && p[1] == 0xFE) { intel = true; i = 2; }
    else if (p[0] == 0xFE && p[1] == 0xFF) { intel = false; i = 2; }
  }
  for (; i + 1 < n && k + 1 < std::size_t(cap); i += 2) {
    unsigned c = rd16(p + i, intel);
    if (c == 0) break;
    dst[k++] = c < 256 ? char(c) : '?';
  }
  dst[k] = 0;
}

void userComment(char* dst, int cap, const tiffView& t, const tagValue& v) {
  static const unsigned char ascii[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
  static const unsigned char none[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  static const unsigned char unicode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
  static const unsigned char jis[8] = {'J', 'I', 'S', 0, 0, 0, 0, 0};
  bytes p = v.data;
  std::size_t n = v.length;
  if (n >= 8 && std::memcmp(p, unicode, 8) == 0) {
    copyUnicode(dst, cap, p + 8, n - 8, t.intel);
  } else if (n >= 8 && (std::memcmp(p, ascii, 8) == 0 || std::memcmp(p, none, 8) == 0 ||
                        std::memcmp(p, jis, 8) == 0)) {
    copyText(dst, cap, p + 8, n - 8);
  } else {
    copyText(dst, cap, p, n);
  }
  std::size_t len = std::strlen(dst);
  while (len > 0 && isBlank(static_cast<unsigned char>(dst[len - 1]))) dst[--len] = 0;
}

}  // namespace

int exifCheckJpeg(const char* file, int size) {
  if (!file || size < 16) return 0;
  bytes p = reinterpret_cast<bytes>(file);
  if (p[0] != 0xFF || p[1] != 0xD8 || p[2] != 0xFF || p[3] != 0xE1) return 0;
  bool intel = p[12] == 'I' && p[13] == 'I' && p[14] == 0x2A && p[15] == 0;
  bool motorola = p[12] == 'M' && p[13] == 'M' && p[14] == 0 && p[15] == 0x2A;
  if (!intel && !motorola) return 0;
  return p[4] << 8 | p[5];
}

const char* exifFindTag(const char* file, int size, unsigned tag, std::uint32_t* value) {
  tiffView t;
  if (!openTiff(file, size, &t)) return nullptr;
  tagValue v;
  std::uint32_t number = 0;
  findResult r = findValue(t, tag, &v, &number);
  if (value) *value = r == found ? number : 0;
  return r == found ? reinterpret_cast<const char*>(v.data) : nullptr;
}

char* exifGetString(const char* file, int size, unsigned tag, char* buf, int bufSize) {
  char* dst = buf ? buf : moduleText;
  int cap = buf ? bufSize : exifTextSize;
  if (cap < 1) return dst;
  dst[0] = 0;
  tiffView t;
  if (!openTiff(file, size, &t)) return dst;
  tagValue v;
  std::uint32_t number = 0;
  if (findValue(t, tag, &v, &number) != found) return dst;
  if (tag == exifTagUserComment)
    userComment(dst, cap, t, v);
  else
    copyText(dst, cap, v.data, v.length);
  return dst;
}

std::uint32_t exifGetNumber(const char* file, int size, unsigned tag) {
  std::uint32_t number = 0;
  return exifFindTag(file, size, tag, &number) ? number : 0;
}
