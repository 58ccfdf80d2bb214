// exif.h -- EXIF reader: looks tags up by number in the EXIF segment at
// the start of a JPEG file that the caller has mapped whole.
//
// Layout understood (file offsets): 0xFF 0xD8 at 0, the APP1 marker
// 0xFF 0xE1 at 2 (the EXIF segment must be the very first segment), the
// segment length L at 4 (big-endian, 16 bits), a TIFF header at 12 ("II*\0"
// Intel or "MM\0*" Motorola order) and the IFD0 offset at 16. TIFF offsets
// count from the TIFF base, file offset 12.
//
// Every function takes the file's bytes and the file's size in bytes and
// never reads outside [file, file + size): a structure that reaches past
// the end of the file is treated as a tag that is not there. Nothing is
// reported and nothing is allocated; a missing tag is an empty text or 0.
#pragma once

#include <cstdint>

// Tags with a role inside the reader or asked for by the tools.
enum : unsigned {
  exifTagImageDescription = 270,    // 0x010E, text, IFD0
  exifTagModel = 272,               // 0x0110, text, IFD0
  exifTagExifIfd = 34665,           // 0x8769, TIFF offset of the Exif IFD
  exifTagDateTimeOriginal = 36867,  // 0x9003, text "YYYY:MM:DD HH:MM:SS"
  exifTagFocalLength = 37386,       // 0x920A, RATIONAL millimetres
  exifTagUserComment = 37510,       // 0x9286, 8-byte character code + text
  exifTagPixelXDimension = 40962,   // 0xA002, SHORT or LONG
  exifTagPixelYDimension = 40963,   // 0xA003, SHORT or LONG
};

// Capacity of the module text buffer that exifGetString uses when the
// caller passes no buffer of its own.
const int exifTextSize = 256;

// L, the APP1 segment length (bytes 4 and 5, big-endian, unsigned), when
// bytes 0..3 are FF D8 FF E1 and bytes 12..15 are one of the two TIFF
// headers; 0 otherwise, and always 0 for a file of fewer than 16 bytes.
// Reads nothing past byte 15. Callers treat L > size as a broken file.
int exifCheckJpeg(const char* file, int size);

// Looks `tag` up: first in the IFD chain (IFD0, IFD1, ... while each IFD
// starts below file offset L), then in the Exif IFD named by the last
// ExifIFDPointer entry met in the chain (its next-IFD link not followed).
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
// when the TIFF header is valid but the tag is not found, and left as it
// was when the header is not a TIFF header.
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
// found or the header is not a TIFF header.
std::uint32_t exifGetNumber(const char* file, int size, unsigned tag);
