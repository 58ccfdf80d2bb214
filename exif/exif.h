// exif.h -- EXIF reader: looks tags up by number in the EXIF segment of a
// JPEG file that the caller has mapped whole (or read the head of).
//
// The EXIF data is the first APP1 segment (marker 0xFF 0xE1) among the
// segments before the image data whose TIFF header stands 10 bytes after
// the marker ("Exif\0\0" precedes it; the identifier itself is not
// examined). The reader walks the markers from SOI (0xFF 0xD8) and stops
// at SOS or EOI, so EXIF after a JFIF APP0 segment or any other APPn is
// found. Inside the segment: the 16-bit length L (big-endian, counting
// itself) at marker + 2, the TIFF header at marker + 10 ("II*\0" Intel or
// "MM\0*" Motorola order) and the IFD0 offset at marker + 14. TIFF
// offsets count from the TIFF base, marker + 10 (file offset 12 when the
// EXIF segment comes first).
//
// Every function takes the file's bytes and the file's size in bytes and
// never reads outside [file, file + size): a structure that reaches past
// the end of the file is treated as a tag that is not there. Nothing is
// reported and nothing is allocated; a missing tag is an empty text or 0.
#pragma once

#include <cstdint>

// Tags with a role inside the reader or asked for by the tools.
enum : unsigned {
  exifTagImageDescription = 270,      // 0x010E, text, IFD0
  exifTagModel = 272,                 // 0x0110, text, IFD0
  exifTagExifIfd = 34665,             // 0x8769, TIFF offset of the Exif IFD
  exifTagGpsIfd = 34853,              // 0x8825, TIFF offset of the GPS IFD, IFD0
  exifTagDateTimeOriginal = 36867,    // 0x9003, text "YYYY:MM:DD HH:MM:SS"
  exifTagOffsetTimeOriginal = 36881,  // 0x9011, text "+HH:MM", Exif IFD
  exifTagFocalLength = 37386,         // 0x920A, RATIONAL millimetres
  exifTagUserComment = 37510,         // 0x9286, 8-byte character code + text
  exifTagPixelXDimension = 40962,     // 0xA002, SHORT or LONG
  exifTagPixelYDimension = 40963,     // 0xA003, SHORT or LONG
};

// Tags of the GPS IFD (their numbers repeat those of other IFDs, so they
// are looked up with the exifGps functions alone).
enum : unsigned {
  exifGpsLatitudeRef = 1,   // ASCII "N" or "S"
  exifGpsLatitude = 2,      // 3 RATIONAL: degrees, minutes, seconds
  exifGpsLongitudeRef = 3,  // ASCII "E" or "W"
  exifGpsLongitude = 4,     // 3 RATIONAL: degrees, minutes, seconds
  exifGpsAltitudeRef = 5,   // BYTE: 1 below sea level
  exifGpsAltitude = 6,      // RATIONAL metres
};

// Capacity of the module text buffer that exifGetString uses when the
// caller passes no buffer of its own.
const int exifTextSize = 256;

// Where the EXIF segment lies: file offsets of its marker (0xFF 0xE1) and
// of the first byte after it (at + 2 + L). `end` may exceed the file size
// when the file is cut inside the segment.
struct exifSegment {
  std::uint32_t at;
  std::uint32_t end;
};

// L, the EXIF segment's length, when the marker walk finds the segment;
// 0 when the file has none before the image data (not a JPEG, no APP1
// with a TIFF header, L below 16, or a segment before it that is cut by
// the end of the file or does not start with a marker). `segment` (may be
// null) receives the segment's position when L is returned. Callers treat
// segment->end > size as a broken (truncated) file.
int exifCheckJpeg(const char* file, int size, exifSegment* segment = nullptr);

// Looks `tag` up: first in the IFD chain (IFD0, IFD1, ... while each IFD
// starts at least 4 bytes before the segment's end), then in the Exif IFD
// named by the last ExifIFDPointer entry met in the chain (its next-IFD
// link not followed, bounded by the file rather than by the segment).
// The first match in that order wins.
//
// Returns a pointer to the value's data, or null when the tag is not
// found. The data of a value of at most 4 bytes (type size x count) is the
// entry's value field itself; a longer value lies at TIFF base + value
// field and must lie wholly inside the file, else the tag is not found.
//
// `value` (may be null) receives the tag's number: for BYTE, SHORT and
// LONG (and their signed forms, sign-extended) the first value in the
// file's byte order, so a SHORT pixel count reads right in both orders;
// for FocalLength found in the Exif IFD, numerator / denominator x 1000
// (thousandths of a millimetre, 35/1 gives 35000; a denominator of 0
// gives 0); for any other type the raw 32-bit value field. It is set to 0
// when the EXIF segment is found but the tag is not, and left as it was
// when the file has no EXIF segment.
const char* exifFindTag(const char* file, int size, unsigned tag, std::uint32_t* value);

// The tag's text in `buf` (capacity `bufSize` bytes including the
// terminator), or in the module text buffer (capacity exifTextSize) when
// `buf` is null. The destination is emptied first; the text is the value's
// bytes up to the first NUL, bounded by the tag's count, cut at capacity
// minus 1 and always terminated. UserComment: an 8-byte character code
// "ASCII\0\0\0" or of eight NULs is skipped; "UNICODE\0" is skipped and
// the 16-bit text (file byte order, or the order of a leading byte-order
// mark) is narrowed: code points below 256 as that byte, others as '?';
// "JIS\0\0\0\0\0" is skipped and the bytes copied as they stand; any other
// first 8 bytes are taken as part of the text. Trailing NULs and blanks
// of a user comment are dropped. Returns the destination; with a
// non-null `buf` and bufSize < 1 nothing is written.
char* exifGetString(const char* file, int size, unsigned tag, char* buf, int bufSize);

// The number that exifFindTag stores for `tag`, or 0 when the tag is not
// found or the file has no EXIF segment.
std::uint32_t exifGetNumber(const char* file, int size, unsigned tag);

// The GPS IFD: the one named by the GPSInfo entry of IFD0 (readers honour
// that entry in IFD0 alone), bounded by the file rather than by the
// segment, as the Exif IFD. An offset of 0 means there is none.
//
// Whether the GPS IFD holds an entry `tag` whose data lies inside the file.
bool exifGpsHasTag(const char* file, int size, unsigned tag);

// One unsigned RATIONAL value: numerator and denominator as stored.
struct exifRational {
  std::uint32_t num, den;
};

// The values of the GPS tag `tag` when it is of type RATIONAL (5): the
// first min(count, max) of them into out[], each read in the file's byte
// order. Returns the tag's count, or -1 when the tag is absent, of
// another type, or its data reaches outside the file.
int exifGpsRationals(const char* file, int size, unsigned tag, exifRational* out, int max);

// The first value of a BYTE, SHORT or LONG GPS tag into *value; false
// (and *value untouched) when the tag is absent, of another type or has no
// value.
bool exifGpsNumber(const char* file, int size, unsigned tag, std::uint32_t* value);

// The text of an ASCII GPS tag, as exifGetString gives a tag's text
// (buf and bufSize alike; the user-comment rules do not apply).
char* exifGpsString(const char* file, int size, unsigned tag, char* buf, int bufSize);

// File offset of the marker that ends the segments before the image: the
// first SOS (0xFF 0xDA), where the compressed image data begins, or in a
// file without one an EOI or a second SOI. The marker walk of
// exifCheckJpeg carried on past the EXIF segment. -1 when the file is no
// JPEG or a segment before that marker is cut by the end of the file or
// does not start with a marker.
int exifImageStart(const char* file, int size);

// Reading from the head of a file instead of a mapping of all of it: the
// same lookups on the file's first `have` bytes, answered exactly as on
// the whole file. A call that would read a byte at or past `have` (but
// inside the file) sets `need` to the number of leading bytes it must see
// (> have) and its answer is to be discarded; the caller reads that many
// (or more) and calls again. `need` is 0 when the answer is final.
struct exifHead {
  const char* bytes;  // the file's first `have` bytes
  int have;           // 0 <= have <= size
  int size;           // the whole file's size in bytes
  int need;           // set by every call below
};

int exifHeadCheck(exifHead* head, exifSegment* segment);
char* exifHeadString(exifHead* head, unsigned tag, char* buf, int bufSize);
std::uint32_t exifHeadNumber(exifHead* head, unsigned tag);
