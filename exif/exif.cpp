// exif.cpp -- EXIF reader. Works in place on the mapped bytes; every read
// is checked against the file size first, with checks written so that a
// file-supplied offset cannot overflow them.
#include "exif.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstring>

namespace {

const std::size_t entrySize = 12;  // tag, type, count, value field

// The TIFF header stands after the marker, the length and "Exif\0\0"; the
// smallest EXIF segment holds the length, the identifier and the 8-byte
// TIFF header with its IFD0 offset.
const std::size_t tiffAfterMarker = 10;
const unsigned minExifLength = 2 + 6 + 8;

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

// The bytes the reader may look at: the file's first `have` of `size`
// bytes. Every read goes through readable(), so that a lookup on a head
// reads exactly what the same lookup on the whole file reads, or records
// in `need` how much more it must see.
struct source {
  bytes file;
  std::size_t have, size;
  std::size_t need;
};

// [off, off + n) inside the file and already at hand. A range inside the
// file but past `have` is recorded in `need` and reads as absent; the
// caller then discards the answer.
bool readable(source& s, std::size_t off, std::size_t n) {
  if (!inside(s.size, off, n)) return false;
  if (n <= s.have && off <= s.have - n) return true;
  if (off + n > s.need) s.need = off + n;
  return false;
}

// Where a marker walk stopped.
enum walkStop { stopNone, stopExif, stopScan };

// The marker walk from SOI, to the EXIF APP1 segment (its position into
// *seg and *length) or, with pastExif, on to the marker that ends the
// segments: SOS, or EOI or a second SOI in a file cut short (its offset
// into *scan). Markers may be preceded by 0xFF fill bytes; RSTn and
// TEM stand alone without a length.
walkStop walkMarkers(source& s, bool pastExif, exifSegment* seg, unsigned* length, std::size_t* scan) {
  if (!readable(s, 0, 2) || s.file[0] != 0xFF || s.file[1] != 0xD8) return stopNone;
  std::size_t at = 2;
  for (;;) {
    if (!readable(s, at, 2) || s.file[at] != 0xFF) return stopNone;
    unsigned marker = s.file[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9 || marker == 0xD8) {  // SOS, EOI, SOI: no segment follows
      *scan = at;
      return stopScan;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (!readable(s, at + 2, 2)) return stopNone;
    unsigned l = unsigned(s.file[at + 2]) << 8 | s.file[at + 3];
    if (l < 2) return stopNone;
    std::size_t end = at + 2 + l;
    if (marker == 0xE1 && l >= minExifLength && !pastExif) {
      std::size_t h = at + tiffAfterMarker;
      if (!readable(s, h, 4)) return stopNone;
      bytes p = s.file + h;
      bool intel = p[0] == 'I' && p[1] == 'I' && p[2] == 0x2A && p[3] == 0;
      bool motorola = p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 0x2A;
      if (intel || motorola) {
        seg->at = std::uint32_t(at);
        seg->end = std::uint32_t(end);
        *length = l;
        return stopExif;
      }
    }
    // Nothing can be trusted after a segment that the file's end cuts.
    if (end > s.size) return stopNone;
    at = end;
  }
}

bool findSegment(source& s, exifSegment* seg, unsigned* length) {
  std::size_t scan;
  return walkMarkers(s, false, seg, length, &scan) == stopExif;
}

// The TIFF structure of the EXIF segment: byte order, base and the bound
// of the IFD chain.
struct tiffView {
  source* src;
  std::size_t base;   // file offset of the TIFF header
  std::size_t chain;  // IFDs of the chain start below this file offset
  bool intel;
};

bool openTiff(source& s, tiffView* t) {
  exifSegment seg;
  unsigned l;
  if (!findSegment(s, &seg, &l)) return false;
  t->src = &s;
  t->base = seg.at + tiffAfterMarker;
  t->intel = s.file[t->base] == 'I';
  // An IFD must start at least 4 bytes before the segment's end (file
  // offset L when the segment comes first).
  t->chain = std::size_t(seg.end) - 4;
  return true;
}

bool readable(const tiffView& t, std::size_t off, std::size_t n) { return readable(*t.src, off, n); }
bytes at(const tiffView& t, std::size_t off) { return t.src->file + off; }

// File offset of a TIFF offset, refused (false) when it points beyond the
// file, before it is added to the base, so that a position cannot wrap.
bool fileOffset(const tiffView& t, std::uint32_t tiffOff, std::size_t* off) {
  if (std::size_t(tiffOff) > t.src->size) return false;
  *off = t.base + std::size_t(tiffOff);
  return true;
}

// One IFD entry resolved against the file: where its data lies and how
// long it is. `length` is count x type size, all inside the file.
struct tagValue {
  bytes data;
  std::size_t length;
  unsigned tag, type;
  std::uint32_t count, field;
};

// Resolves the entry at file offset `e` (12 bytes known to be readable).
// False when the value's data reaches outside the file.
bool readEntry(const tiffView& t, std::size_t e, tagValue* v) {
  bytes p = at(t, e);
  v->tag = rd16(p, t.intel);
  v->type = rd16(p + 2, t.intel);
  v->count = rd32(p + 4, t.intel);
  v->field = rd32(p + 8, t.intel);
  std::size_t unit = typeSize(v->type);
  // count < 2^32 and unit <= 8: the product fits in 64 bits; on a 32-bit
  // size_t a product that wrapped is refused by the bound below anyway.
  unsigned long long length = (unsigned long long)v->count * unit;
  if (length <= 4) {
    v->data = p + 8;  // left-justified in the value field itself
    v->length = std::size_t(length);
    return true;
  }
  std::size_t off;
  if (length > t.src->size || !fileOffset(t, v->field, &off) || !readable(t, off, std::size_t(length)))
    return false;
  v->data = at(t, off);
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
  std::size_t off;
  if (!fileOffset(t, field, &off) || !readable(t, off, 8)) return false;
  std::int32_t num = std::int32_t(rd32(at(t, off), t.intel));
  std::int32_t den = std::int32_t(rd32(at(t, off + 4), t.intel));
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

// Entry table of the IFD at file offset `ifd`: its count when the count
// and all entries lie inside the file, else -1.
long ifdEntries(const tiffView& t, std::size_t ifd) {
  if (!readable(t, ifd, 2)) return -1;
  std::size_t n = rd16(at(t, ifd), t.intel);
  if (!readable(t, ifd + 2, n * entrySize)) return -1;
  return long(n);
}

enum findResult { found, notFound, broken };

// Core lookup shared by the public functions. On `found`, *v describes
// the value and *number holds its number.
findResult findValue(const tiffView& t, unsigned tag, tagValue* v, std::uint32_t* number) {
  std::uint32_t exifIfd = 0;
  if (!readable(t, t.base + 4, 4)) return notFound;
  std::size_t ifd;
  if (!fileOffset(t, rd32(at(t, t.base + 4), t.intel), &ifd)) ifd = t.src->size;
  // Pass 1: the IFD chain, bounded by the segment.
  for (int step = 0; step < maxChain && ifd < t.chain; ++step) {
    long n = ifdEntries(t, ifd);
    if (n < 0) break;
    for (long i = 0; i < n; ++i) {
      std::size_t e = ifd + 2 + std::size_t(i) * entrySize;
      unsigned entryTag = rd16(at(t, e), t.intel);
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
    std::size_t link = ifd + 2 + std::size_t(n) * entrySize;
    if (!readable(t, link, 4)) break;
    std::uint32_t next = rd32(at(t, link), t.intel);
    if (next == 0 || !fileOffset(t, next, &ifd)) break;
  }
  // Pass 2: the Exif IFD alone, bounded by the file rather than by L.
  if (exifIfd == 0 || !fileOffset(t, exifIfd, &ifd)) return notFound;
  long n = ifdEntries(t, ifd);
  for (long i = 0; i < n; ++i) {
    std::size_t e = ifd + 2 + std::size_t(i) * entrySize;
    if (rd16(at(t, e), t.intel) != tag) continue;
    if (tag == exifTagFocalLength) {
      // A RATIONAL is 8 bytes, so the field is always an offset.
      std::uint32_t field = rd32(at(t, e + 8), t.intel);
      if (!focalLength(t, field, number)) return broken;
      v->tag = tag;
      v->type = rd16(at(t, e + 2), t.intel);
      v->count = rd32(at(t, e + 4), t.intel);
      v->field = field;
      v->data = at(t, t.base + field);
      v->length = 8;
      return found;
    }
    if (!readEntry(t, e, v)) return broken;
    *number = valueNumber(t, *v);
    return found;
  }
  return notFound;
}

// The GPS IFD's entry `tag`. The GPSInfo pointer is taken from IFD0 alone
// (the first of the chain, bounded by the segment like the chain); the
// GPS IFD itself is bounded by the file, as the Exif IFD.
findResult findGpsValue(const tiffView& t, unsigned tag, tagValue* v) {
  std::size_t ifd;
  if (!readable(t, t.base + 4, 4) || !fileOffset(t, rd32(at(t, t.base + 4), t.intel), &ifd) || ifd >= t.chain)
    return notFound;
  long n = ifdEntries(t, ifd);
  std::uint32_t gps = 0;
  for (long i = 0; i < n && gps == 0; ++i) {
    std::size_t e = ifd + 2 + std::size_t(i) * entrySize;
    tagValue p;
    if (rd16(at(t, e), t.intel) == exifTagGpsIfd && readEntry(t, e, &p)) gps = valueNumber(t, p);
  }
  if (gps == 0 || !fileOffset(t, gps, &ifd)) return notFound;
  n = ifdEntries(t, ifd);
  for (long i = 0; i < n; ++i) {
    std::size_t e = ifd + 2 + std::size_t(i) * entrySize;
    if (rd16(at(t, e), t.intel) != tag) continue;
    return readEntry(t, e, v) ? found : broken;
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

source wholeFile(const char* file, int size) {
  std::size_t n = file && size > 0 ? std::size_t(size) : 0;
  return {reinterpret_cast<bytes>(file), n, n, 0};
}

source headOf(const exifHead* h) {
  std::size_t size = h->size > 0 ? std::size_t(h->size) : 0;
  std::size_t have = h->bytes && h->have > 0 ? std::size_t(h->have) : 0;
  return {reinterpret_cast<bytes>(h->bytes), have < size ? have : size, size, 0};
}

// The GPS entry `tag` of the whole file.
bool gpsEntry(const char* file, int size, unsigned tag, source* s, tiffView* t, tagValue* v) {
  *s = wholeFile(file, size);
  return openTiff(*s, t) && findGpsValue(*t, tag, v) == found;
}

int checkJpeg(source& s, exifSegment* segment) {
  exifSegment seg;
  unsigned l;
  if (!findSegment(s, &seg, &l)) return 0;
  if (segment) *segment = seg;
  return int(l);
}

const char* findTag(source& s, unsigned tag, std::uint32_t* value) {
  tiffView t;
  if (!openTiff(s, &t)) return nullptr;
  tagValue v;
  std::uint32_t number = 0;
  findResult r = findValue(t, tag, &v, &number);
  if (value) *value = r == found ? number : 0;
  return r == found ? reinterpret_cast<const char*>(v.data) : nullptr;
}

char* getString(source& s, unsigned tag, char* buf, int bufSize) {
  char* dst = buf ? buf : moduleText;
  int cap = buf ? bufSize : exifTextSize;
  if (cap < 1) return dst;
  dst[0] = 0;
  tiffView t;
  if (!openTiff(s, &t)) return dst;
  tagValue v;
  std::uint32_t number = 0;
  if (findValue(t, tag, &v, &number) != found) return dst;
  if (tag == exifTagUserComment)
    userComment(dst, cap, t, v);
  else
    copyText(dst, cap, v.data, v.length);
  return dst;
}

std::uint32_t getNumber(source& s, unsigned tag) {
  std::uint32_t number = 0;
  return findTag(s, tag, &number) ? number : 0;
}

// The head's answer is final only when nothing past `have` was wanted.
void settle(exifHead* h, const source& s) {
  h->need = s.need > s.have ? int(s.need) : 0;
}

}  // namespace

int exifCheckJpeg(const char* file, int size, exifSegment* segment) {
  source s = wholeFile(file, size);
  return checkJpeg(s, segment);
}

const char* exifFindTag(const char* file, int size, unsigned tag, std::uint32_t* value) {
  source s = wholeFile(file, size);
  return findTag(s, tag, value);
}

char* exifGetString(const char* file, int size, unsigned tag, char* buf, int bufSize) {
  source s = wholeFile(file, size);
  return getString(s, tag, buf, bufSize);
}

std::uint32_t exifGetNumber(const char* file, int size, unsigned tag) {
  source s = wholeFile(file, size);
  return getNumber(s, tag);
}

int exifHeadCheck(exifHead* head, exifSegment* segment) {
  source s = headOf(head);
  int l = checkJpeg(s, segment);
  settle(head, s);
  return l;
}

char* exifHeadString(exifHead* head, unsigned tag, char* buf, int bufSize) {
  source s = headOf(head);
  char* text = getString(s, tag, buf, bufSize);
  settle(head, s);
  return text;
}

std::uint32_t exifHeadNumber(exifHead* head, unsigned tag) {
  source s = headOf(head);
  std::uint32_t n = getNumber(s, tag);
  settle(head, s);
  return n;
}

bool exifGpsHasTag(const char* file, int size, unsigned tag) {
  source s;
  tiffView t;
  tagValue v;
  return gpsEntry(file, size, tag, &s, &t, &v);
}

int exifGpsRationals(const char* file, int size, unsigned tag, exifRational* out, int max) {
  source s;
  tiffView t;
  tagValue v;
  if (!gpsEntry(file, size, tag, &s, &t, &v) || v.type != 5) return -1;
  // readEntry put all count x 8 bytes inside the file.
  for (std::uint32_t i = 0; i < v.count && i < std::uint32_t(max > 0 ? max : 0); ++i)
    out[i] = {rd32(v.data + 8 * i, t.intel), rd32(v.data + 8 * i + 4, t.intel)};
  return v.count > std::uint32_t(INT_MAX) ? INT_MAX : int(v.count);
}

bool exifGpsNumber(const char* file, int size, unsigned tag, std::uint32_t* value) {
  source s;
  tiffView t;
  tagValue v;
  if (!gpsEntry(file, size, tag, &s, &t, &v) || v.count == 0 || (v.type != 1 && v.type != 3 && v.type != 4))
    return false;
  *value = valueNumber(t, v);
  return true;
}

char* exifGpsString(const char* file, int size, unsigned tag, char* buf, int bufSize) {
  char* dst = buf ? buf : moduleText;
  int cap = buf ? bufSize : exifTextSize;
  if (cap < 1) return dst;
  dst[0] = 0;
  source s;
  tiffView t;
  tagValue v;
  if (gpsEntry(file, size, tag, &s, &t, &v) && v.type == 2) copyText(dst, cap, v.data, v.length);
  return dst;
}

int exifImageStart(const char* file, int size) {
  source s = wholeFile(file, size);
  exifSegment seg;
  unsigned l;
  std::size_t scan = 0;
  return walkMarkers(s, true, &seg, &l, &scan) == stopScan ? int(scan) : -1;
}
