// Tests of the EXIF reader on small files built byte by byte. Every file
// is handed to the reader in a heap block of exactly its size, so that a
// read past its end fails the test under AddressSanitizer.
#include "exif.h"

#include <gtest/gtest.h>

#include <string>

#include "jpegfixture.h"

using namespace jpegfixture;

namespace {

std::string text(const std::string& file, unsigned tag, int cap = 256) {
  exactBytes b(file);
  std::vector<char> buf(std::size_t(cap > 0 ? cap : 1), 'x');
  return exifGetString(b.data(), b.size, tag, buf.data(), cap);
}

std::uint32_t number(const std::string& file, unsigned tag) {
  exactBytes b(file);
  return exifGetNumber(b.data(), b.size, tag);
}

// The same tags in either byte order.
built camera(bool intel) {
  builder f(intel);
  f.ascii(ifd0, exifTagModel, "Canon PowerShot S40")
      .ascii(ifd0, exifTagImageDescription, "abc")  // 4 bytes: inside the field
      .ascii(exifIfd, exifTagDateTimeOriginal, "2014:02:19 13:35:54")
      .ascii(exifIfd, exifTagOffsetTimeOriginal, "+02:00")  // the zone of the time above
      .shortValue(exifIfd, exifTagPixelXDimension, 1280)
      .longValue(exifIfd, exifTagPixelYDimension, 960)
      .rational(exifIfd, exifTagFocalLength, 7, 2)
      .longValue(ifd1, 513, 4242);  // JPEGInterchangeFormat, in IFD1
  return f.build();
}

}  // namespace

TEST(ExifCheck, Header) {
  std::string good = camera(true).bytes;
  std::string app0 = good;
  app0[3] = '\xE0';  // JFIF APP0 first: no EXIF data for this reader
  std::string badTiff = good;
  badTiff[14] = 0x2B;
  std::string mixed = good;
  mixed[12] = 'M';  // "MI*\0" is neither order
  std::string ident = good;
  for (int i = 6; i < 12; ++i) ident[std::size_t(i)] = char(0xA0 + i);  // never examined
  std::string longL = good;
  longL[4] = 0x12;
  longL[5] = char(0x90);  // unsigned big-endian: 4752
  int l = (std::uint8_t(good[4]) << 8) | std::uint8_t(good[5]);
  struct { const char* note; std::string file; int want; } const rows[] = {
      {"intel", good, l},
      {"motorola", camera(false).bytes, (std::uint8_t(camera(false).bytes[4]) << 8) | std::uint8_t(camera(false).bytes[5])},
      {"APP0 first", app0, 0},
      {"bad TIFF magic", badTiff, 0},
      {"mixed order letters", mixed, 0},
      {"identifier bytes ignored", ident, l},
      {"length 0x1290", longL, 4752},
      {"15 bytes", good.substr(0, 15), 0},
      {"16 bytes", good.substr(0, 16), l},
      {"empty", std::string(), 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    exactBytes b(r.file);
    EXPECT_EQ(exifCheckJpeg(b.data(), b.size), r.want);
  }
}

// A JPEG segment: marker byte, then the big-endian length counting itself.
std::string segment(unsigned marker, const std::string& body) {
  std::size_t l = body.size() + 2;
  return std::string(1, '\xFF') + char(marker) + char(l >> 8) + char(l & 0xFF) + body;
}

// Where the EXIF segment is found among the leading segments. `before`
// stands between SOI and the EXIF APP1 segment of the camera fixture.
TEST(ExifCheck, MarkerWalk) {
  const std::string jfif = segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
  const std::string xmp = segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 34));
  const std::string sos = segment(0xDA, std::string(10, '\0'));
  struct { const char* note; std::string before; bool found; } const rows[] = {
      {"first", "", true},
      {"after JFIF APP0", jfif, true},
      {"after APP0, XMP APP1 and a comment", jfif + xmp + segment(0xFE, "made by hand"), true},
      {"after quantisation and huffman tables", segment(0xDB, std::string(65, '\1')) + segment(0xC4, "xyz"), true},
      {"fill bytes before a marker", jfif + "\xFF\xFF", true},
      {"an APP1 without a TIFF header first", segment(0xE1, std::string("Exif\0\0XX*\0\0\0\0\x08", 14)), true},
      {"after the image data starts", jfif + sos, false},
      {"after EOI", "\xFF\xD9", false},
      {"junk where a marker belongs", jfif + "junk", false},
      {"a segment length below 2", std::string("\xFF\xE0\x00\x01", 4), false},
  };
  const std::string exif = camera(true).bytes.substr(2);  // the fixture after SOI
  const int l = (std::uint8_t(exif[2]) << 8) | std::uint8_t(exif[3]);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    std::string file = "\xFF\xD8" + r.before + exif;
    exactBytes b(file);
    exifSegment seg = {7, 7};
    int got = exifCheckJpeg(b.data(), b.size, &seg);
    EXPECT_EQ(got, r.found ? l : 0);
    EXPECT_EQ(text(file, exifTagModel), r.found ? "Canon PowerShot S40" : "");
    EXPECT_EQ(text(file, exifTagDateTimeOriginal), r.found ? "2014:02:19 13:35:54" : "");
    if (!r.found) continue;
    EXPECT_EQ(seg.at, 2 + r.before.size());
    EXPECT_EQ(seg.end, seg.at + 2 + unsigned(l));
    EXPECT_EQ(number(file, exifTagPixelXDimension), 1280u);
    // The same file cut inside the EXIF segment: still found, and the
    // segment's end lies past the file's end for the caller to refuse.
    std::string cut = file.substr(0, seg.end - 1);
    exactBytes c(cut);
    EXPECT_EQ(exifCheckJpeg(c.data(), c.size, &seg), l);
    EXPECT_GT(seg.end, unsigned(c.size));
  }
  // A segment before the EXIF that runs past the end of the file ends the
  // walk: its length cannot be trusted to find the next marker.
  std::string cutJfif = "\xFF\xD8\xFF\xE0\xFF\xF0" + exif;
  exactBytes c(cutJfif);
  EXPECT_EQ(exifCheckJpeg(c.data(), c.size), 0);
}

TEST(ExifLookup, BothByteOrdersGiveTheSameValues) {
  for (bool intel : {true, false}) {
    SCOPED_TRACE(intel ? "intel" : "motorola");
    std::string f = camera(intel).bytes;
    EXPECT_EQ(text(f, exifTagModel), "Canon PowerShot S40");          // IFD0
    EXPECT_EQ(text(f, exifTagImageDescription), "abc");               // value in the field
    EXPECT_EQ(text(f, exifTagDateTimeOriginal), "2014:02:19 13:35:54");  // Exif IFD
    EXPECT_EQ(text(f, exifTagOffsetTimeOriginal), "+02:00");
    EXPECT_EQ(number(f, exifTagPixelXDimension), 1280u);              // SHORT
    EXPECT_EQ(number(f, exifTagPixelYDimension), 960u);               // LONG
    EXPECT_EQ(number(f, exifTagFocalLength), 3500u);                  // 7/2 mm
    EXPECT_EQ(number(f, 513), 4242u);                                 // IFD1 via the chain
    EXPECT_EQ(text(f, exifTagUserComment), "");                       // absent
    EXPECT_EQ(number(f, 0x1234), 0u);
  }
}

TEST(ExifLookup, FindTagResults) {
  built b = camera(false);
  exactBytes e(b.bytes);
  std::uint32_t v = 77;
  // Long value: pointer to its data at TIFF base + offset.
  const char* p = exifFindTag(e.data(), e.size, exifTagModel, &v);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, e.data() + b.dataAt.at(exifTagModel));
  EXPECT_EQ(v + 12, b.dataAt.at(exifTagModel));  // the raw offset for ASCII
  // Short value: pointer to the value field itself.
  p = exifFindTag(e.data(), e.size, exifTagPixelXDimension, &v);
  EXPECT_EQ(p, e.data() + b.entryAt.at(exifTagPixelXDimension) + 8);
  EXPECT_EQ(v, 1280u);
  // Absent tag: null and 0; not a TIFF header: null, output untouched.
  v = 77;
  EXPECT_EQ(exifFindTag(e.data(), e.size, 0x1234, &v), nullptr);
  EXPECT_EQ(v, 0u);
  std::string bad = b.bytes;
  bad[12] = 'X';
  exactBytes eb(bad);
  v = 77;
  EXPECT_EQ(exifFindTag(eb.data(), eb.size, exifTagModel, &v), nullptr);
  EXPECT_EQ(v, 77u);
  EXPECT_EQ(exifFindTag(e.data(), e.size, exifTagModel, nullptr), e.data() + b.dataAt.at(exifTagModel));
}

TEST(ExifLookup, OrderOfSearch) {
  for (bool intel : {true, false}) {
    SCOPED_TRACE(intel ? "intel" : "motorola");
    builder f(intel);
    f.ascii(ifd0, exifTagModel, "first")
        .ascii(ifd0, exifTagModel, "second")  // same tag twice: the first wins
        .ascii(ifd0, exifTagDateTimeOriginal, "from IFD0")
        .ascii(exifIfd, exifTagDateTimeOriginal, "from the Exif IFD")
        .ascii(exifIfd, exifTagImageDescription, "only in Exif")
        .shortValue(ifd1, exifTagPixelXDimension, 160);
    std::string file = f.build().bytes;
    EXPECT_EQ(text(file, exifTagModel), "first");
    EXPECT_EQ(text(file, exifTagDateTimeOriginal), "from IFD0");  // the chain answers first
    EXPECT_EQ(text(file, exifTagImageDescription), "only in Exif");
    EXPECT_EQ(number(file, exifTagPixelXDimension), 160u);

    builder g(intel);  // no ExifIFDPointer: Exif tags are not found
    g.ascii(ifd0, exifTagModel, "m");
    EXPECT_EQ(text(g.build().bytes, exifTagDateTimeOriginal), "");
  }
}

TEST(ExifLookup, FocalLength) {
  struct { std::int32_t num, den; std::uint32_t want; } const rows[] = {
      {35, 1, 35000},
      {7, 2, 3500},
      {1, 3, 333},
      {35, 0, 0},                             // zero denominator
      {-5, 1, std::uint32_t(-4999)},          // truncated toward zero
      {2147483647, 1, std::uint32_t(2147483647000LL)},  // no overflow trap
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.num);
    builder f(false);
    f.rational(exifIfd, exifTagFocalLength, r.num, r.den);
    EXPECT_EQ(number(f.build().bytes, exifTagFocalLength), r.want);
  }
}

TEST(ExifText, Capacity) {
  std::string long300(300, 'a');
  for (int i = 0; i < 300; ++i) long300[std::size_t(i)] = char('a' + i % 26);
  builder f(true);
  f.ascii(ifd0, exifTagImageDescription, long300);
  std::string file = f.build().bytes;
  EXPECT_EQ(text(file, exifTagImageDescription), long300.substr(0, 255));
  EXPECT_EQ(text(file, exifTagImageDescription, 4), long300.substr(0, 3));
  EXPECT_EQ(text(file, exifTagImageDescription, 1), "");
  // No caller buffer: the module buffer of 256 bytes.
  exactBytes b(file);
  EXPECT_EQ(std::string(exifGetString(b.data(), b.size, exifTagImageDescription, nullptr, 0)),
            long300.substr(0, 255));
  // A caller buffer of size 0 is left untouched.
  char keep[2] = {'k', 0};
  EXPECT_EQ(exifGetString(b.data(), b.size, exifTagImageDescription, keep, 0), keep);
  EXPECT_EQ(keep[0], 'k');
  // A buffer with old text is emptied when the tag is absent.
  char old[8] = "old";
  exifGetString(b.data(), b.size, exifTagModel, old, 8);
  EXPECT_EQ(old[0], 0);
}

TEST(ExifText, BoundedByCount) {
  // A text whose count excludes a NUL: the copy stops at the count and
  // does not run into the bytes that follow.
  for (bool intel : {true, false}) {
    builder f(intel);
    f.add(ifd0, {exifTagModel, 2, 6, "NIKONXYZ"});  // count 6 of 8 bytes stored
    EXPECT_EQ(text(f.build().bytes, exifTagModel), "NIKONX");
    builder g(intel);
    g.add(ifd0, {exifTagModel, 2, 3, std::string("ab\0", 3)});  // in the field
    EXPECT_EQ(text(g.build().bytes, exifTagModel), "ab");
    builder h(intel);
    h.add(ifd0, {exifTagModel, 2, 0, std::string()});  // empty value
    EXPECT_EQ(text(h.build().bytes, exifTagModel), "");
  }
}

TEST(ExifText, UserComment) {
  const std::string ascii("ASCII\0\0\0", 8), zero(8, '\0'), jis("JIS\0\0\0\0\0", 8);
  const std::string unicode("UNICODE\0", 8);
  struct { const char* note; bool intel; std::string value; std::string want; } const rows[] = {
      {"ascii code", true, ascii + "Hello world", "Hello world"},
      {"ascii, padded", false, ascii + "Hello   " + std::string(20, '\0'), "Hello"},
      {"ascii, all blank", false, ascii + std::string(36, ' '), ""},
      {"undefined code", true, zero + "on the pier" + std::string(5, '\0'), "on the pier"},
      {"all zero", true, std::string(264, '\0'), ""},
      {"ascii, no NUL, bounded", true, ascii + "abcd", "abcd"},
      {"JIS copied as it stands", true, jis + "\x1b$B", "\x1b$B"},
      {"unicode, intel", true, unicode + std::string("H\0i\0 \0\xe9\0\x42\x30", 10), "Hi \xe9?"},
      {"unicode, motorola", false, unicode + std::string("\0H\0i", 4), "Hi"},
      {"unicode, BOM", true, unicode + std::string("\xfe\xff\0O\0K", 6), "OK"},
      {"no code: whole value", true, std::string("plain comment  "), "plain comment"},
      {"shorter than a code", false, std::string("ab"), "ab"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    builder f(r.intel);
    f.undefined(exifIfd, exifTagUserComment, r.value);
    f.trailer("TRAILING BYTES");  // must not leak into an unterminated comment
    EXPECT_EQ(text(f.build().bytes, exifTagUserComment), r.want);
  }
}

// Damaged structures: every one must come back as a missing tag (or the
// right value where the damage lies elsewhere), never a read outside.
TEST(ExifBounds, DamagedStructures) {
  for (bool intel : {true, false}) {
    SCOPED_TRACE(intel ? "intel" : "motorola");
    const built b = camera(intel);
    auto patched = [&](std::size_t at, std::uint32_t v, int width) {
      std::string s = b.bytes;
      if (width == 2) put16(s, at, v, intel); else put32(s, at, v, intel);
      return s;
    };
    std::size_t model = b.entryAt.at(exifTagModel);
    std::size_t ptr = b.entryAt.at(exifTagExifIfd);
    std::size_t size = b.bytes.size();
    struct { const char* note; std::string file; std::string model, date; std::uint32_t ifd1Tag; } const rows[] = {
        {"IFD0 offset past the file", patched(16, 0xFFFFFFF0u, 4), "", "", 0},
        {"IFD0 offset at the file end", patched(16, std::uint32_t(size - 12), 4), "", "", 0},
        {"IFD0 entry count past the file", patched(b.ifdAt[ifd0], 0xFFFF, 2), "", "", 0},
        {"next-IFD link beyond L", patched(b.linkAt[ifd0], 0x7FFFFFF0u, 4), "Canon PowerShot S40", "2014:02:19 13:35:54", 0},
        {"next-IFD link to itself", patched(b.linkAt[ifd0], std::uint32_t(b.ifdAt[ifd0] - 12), 4), "Canon PowerShot S40", "2014:02:19 13:35:54", 0},
        {"IFD1 links back to IFD0", patched(b.linkAt[ifd1], std::uint32_t(b.ifdAt[ifd0] - 12), 4), "Canon PowerShot S40", "2014:02:19 13:35:54", 4242},
        {"Exif IFD offset past the file", patched(ptr + 8, 0xFFFFFFFFu, 4), "Canon PowerShot S40", "", 4242},
        {"Exif IFD offset at the last byte", patched(ptr + 8, std::uint32_t(size - 13), 4), "Canon PowerShot S40", "", 4242},
        {"Exif IFD entry count past the file", patched(b.ifdAt[exifIfd], 0x7FFF, 2), "Canon PowerShot S40", "", 4242},
        {"text offset past the file", patched(model + 8, 0xFFFFFFF8u, 4), "", "2014:02:19 13:35:54", 4242},
        {"text count past the file", patched(model + 4, 0xFFFFFFFFu, 4), "", "2014:02:19 13:35:54", 4242},
        {"text reaching one byte past", patched(model + 4, std::uint32_t(size - (b.dataAt.at(exifTagModel)) + 1), 4), "", "2014:02:19 13:35:54", 4242},
    };
    for (const auto& r : rows) {
      SCOPED_TRACE(r.note);
      EXPECT_EQ(text(r.file, exifTagModel), r.model);
      EXPECT_EQ(text(r.file, exifTagDateTimeOriginal), r.date);
      EXPECT_EQ(number(r.file, 513), r.ifd1Tag);
      EXPECT_EQ(number(r.file, exifTagFocalLength), r.date.empty() ? 0u : 3500u);
    }
  }
}

TEST(ExifBounds, TextEndingAtTheFileEnd) {
  // The last bytes of the file are a text without its NUL: it is read up to
  // the end of the file and no further.
  builder f(true);
  f.add(ifd0, {exifTagModel, 2, 9, "EndOfFile"});
  std::string s = f.build().bytes;
  s.resize(s.size() - 3);  // drop the pad byte and EOI: the text ends the file
  ASSERT_EQ(s.substr(s.size() - 9), "EndOfFile");
  EXPECT_EQ(text(s, exifTagModel), "EndOfFile");
  s.pop_back();  // now its count reaches one byte past the end
  EXPECT_EQ(text(s, exifTagModel), "");
}

TEST(ExifBounds, EveryTruncation) {
  // A file cut at any length is read without a fault; once the cut is past
  // a value's data, the value is found whole.
  for (bool intel : {true, false}) {
    const built b = camera(intel);
    std::size_t modelEnd = b.dataAt.at(exifTagModel) + 20;
    std::size_t dateEnd = b.dataAt.at(exifTagDateTimeOriginal) + 20;
    for (std::size_t n = 0; n <= b.bytes.size(); ++n) {
      SCOPED_TRACE(n);
      std::string cut = b.bytes.substr(0, n);
      std::string model = text(cut, exifTagModel);
      std::string date = text(cut, exifTagDateTimeOriginal);
      EXPECT_EQ(model, n >= modelEnd ? "Canon PowerShot S40" : "");
      EXPECT_EQ(date, n >= dateEnd ? "2014:02:19 13:35:54" : "");
      number(cut, exifTagFocalLength);
      number(cut, exifTagPixelXDimension);
      text(cut, exifTagUserComment);
    }
  }
}

TEST(ExifBounds, ChainStopsAtTheSegmentEnd) {
  // A well-formed IFD that lies after the EXIF segment (at or beyond file
  // offset L) is not part of the chain, even though it is inside the file.
  for (bool intel : {true, false}) {
    SCOPED_TRACE(intel ? "intel" : "motorola");
    builder f(intel);
    f.ascii(ifd0, exifTagModel, "M");
    std::string ifd = f.u16(1) + f.u16(513) + f.u16(4) + f.u32(1) + f.u32(4242) + f.u32(0);
    f.trailer(ifd);
    built b = f.build();
    std::size_t l = (std::uint8_t(b.bytes[4]) << 8) | std::uint8_t(b.bytes[5]);
    std::size_t segmentEnd = 4 + l;  // the trailer IFD starts here
    ASSERT_EQ(b.bytes.substr(segmentEnd, ifd.size()), ifd);
    for (std::size_t at : {l, segmentEnd}) {
      std::string s = b.bytes;
      put32(s, b.linkAt[ifd0], std::uint32_t(at - 12), intel);
      EXPECT_EQ(number(s, 513), 0u);
    }
    // Control: the same IFD linked from below L is found.
    std::string s = b.bytes;
    s[4] = char((l + 100) >> 8);
    s[5] = char((l + 100) & 0xFF);
    put32(s, b.linkAt[ifd0], std::uint32_t(segmentEnd - 12), intel);
    EXPECT_EQ(number(s, 513), 4242u);
  }
}

namespace {

// A position in the GPS IFD, with tags of the same numbers in IFD0 that
// the GPS lookups must not take.
built gpsFile(bool intel) {
  builder f(intel);
  f.ascii(ifd0, exifTagModel, "Canon PowerShot S40")
      .ascii(ifd0, exifGpsLatitudeRef, "wrong IFD")
      .ascii(exifIfd, exifTagDateTimeOriginal, "2014:02:19 13:35:54")
      .ascii(gpsIfd, exifGpsLatitudeRef, "N")
      .rationals(gpsIfd, exifGpsLatitude, {46, 1, 22, 1, 9462360, 1000000})
      .ascii(gpsIfd, exifGpsLongitudeRef, "W")
      .rationals(gpsIfd, exifGpsLongitude, {14, 1, 6, 1, 0xFFFFFFFFu, 0})
      .byteValue(gpsIfd, exifGpsAltitudeRef, 1)
      .rational(gpsIfd, exifGpsAltitude, 50127, 100);
  return f.build();
}

struct gpsRead {
  bool hasLat;
  int latCount;
  exifRational lat[3];
  std::string ref;
  bool hasBelow;
  std::uint32_t below;
};

gpsRead readGps(const std::string& file) {
  exactBytes b(file);
  gpsRead r{};
  r.hasLat = exifGpsHasTag(b.data(), b.size, exifGpsLatitude);
  r.latCount = exifGpsRationals(b.data(), b.size, exifGpsLatitude, r.lat, 3);
  char text[16];
  r.ref = exifGpsString(b.data(), b.size, exifGpsLatitudeRef, text, sizeof text);
  r.hasBelow = exifGpsNumber(b.data(), b.size, exifGpsAltitudeRef, &r.below);
  return r;
}

}  // namespace

TEST(ExifGps, ValuesInBothByteOrders) {
  for (bool intel : {true, false}) {
    SCOPED_TRACE(intel ? "intel" : "motorola");
    built b = gpsFile(intel);
    exactBytes e(b.bytes);
    gpsRead r = readGps(b.bytes);
    EXPECT_TRUE(r.hasLat);
    ASSERT_EQ(r.latCount, 3);
    EXPECT_TRUE(r.lat[0].num == 46 && r.lat[0].den == 1 && r.lat[1].num == 22 && r.lat[2].num == 9462360 &&
                r.lat[2].den == 1000000);
    EXPECT_EQ(r.ref, "N") << "the GPS IFD's tag 1, not IFD0's";
    EXPECT_TRUE(r.hasBelow);
    EXPECT_EQ(r.below, 1u);
    exifRational lon[3] = {}, alt = {};
    ASSERT_EQ(exifGpsRationals(e.data(), e.size, exifGpsLongitude, lon, 3), 3);
    EXPECT_TRUE(lon[2].num == 0xFFFFFFFFu && lon[2].den == 0) << "stored as they stand";
    exifRational two[2] = {}, none[1] = {{7, 7}};
    EXPECT_EQ(exifGpsRationals(e.data(), e.size, exifGpsLongitude, two, 2), 3) << "count, with two stored";
    EXPECT_EQ(two[1].num, 6u);
    EXPECT_EQ(exifGpsRationals(e.data(), e.size, exifGpsLongitude, none, 0), 3);
    EXPECT_EQ(none[0].num, 7u) << "nothing stored past max";
    ASSERT_EQ(exifGpsRationals(e.data(), e.size, exifGpsAltitude, &alt, 1), 1);
    EXPECT_EQ(alt.num, 50127u);
    EXPECT_EQ(text(b.bytes, exifGpsLatitudeRef), "wrong IFD") << "the other lookups keep to their IFDs";
    std::uint32_t untouched = 99;
    EXPECT_FALSE(exifGpsNumber(e.data(), e.size, exifGpsLatitude, &untouched)) << "a RATIONAL is no number";
    EXPECT_EQ(untouched, 99u);
  }
}

TEST(ExifGps, MissingOrDamaged) {
  const bool intel = true;
  built b = gpsFile(intel);
  const std::size_t pointer = b.entryAt.at(exifTagGpsIfd);
  std::string noPointer = b.bytes, beyond = b.bytes, dataBeyond = b.bytes, asShort = b.bytes, cut = b.bytes;
  put16(noPointer, pointer, 0x8826, intel);  // GPSInfo renamed: no GPS IFD
  put32(beyond, pointer + 8, 0x7FFFFFF0, intel);
  put32(dataBeyond, b.gpsEntryAt.at(exifGpsLatitude) + 8, 0x7FFFFFF0, intel);
  put16(asShort, b.gpsEntryAt.at(exifGpsLatitude) + 2, 3, intel);
  cut.resize(b.gpsDataAt.at(exifGpsLatitude) + 20);  // the third rational cut
  builder plain(intel);
  plain.ascii(exifIfd, exifTagDateTimeOriginal, "2014:02:19 13:35:54");
  struct {
    const char* note;
    std::string file;
    bool hasLat;
    int latCount;
    const char* ref;
  } const rows[] = {
      {"no GPS IFD at all", plain.build().bytes, false, -1, ""},
      {"no GPSInfo entry in IFD0", noPointer, false, -1, ""},
      {"GPS IFD beyond the file", beyond, false, -1, ""},
      {"latitude's data beyond the file", dataBeyond, false, -1, "N"},
      {"latitude of type SHORT", asShort, true, -1, "N"},
      {"latitude cut by the file's end", cut, false, -1, "N"},
      {"not a JPEG", "GIF89a" + std::string(40, '\0'), false, -1, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    gpsRead got = readGps(r.file);
    EXPECT_EQ(got.hasLat, r.hasLat);
    EXPECT_EQ(got.latCount, r.latCount);
    EXPECT_EQ(got.ref, r.ref);
  }
}

TEST(ExifImageStart, MarkerThatEndsTheSegments) {
  const std::string tables = std::string("\xFF\xDB\x00\x04\x01\x02", 6);
  const std::string scan = std::string("\xFF\xDA\x00\x03\x01", 5) + "data";
  built withScan = builder(true).ascii(ifd0, exifTagModel, "M").trailer(tables + scan).build();
  const int scanAt = int(withScan.bytes.size() - 2 - scan.size());
  built noScan = builder(false).ascii(ifd0, exifTagModel, "M").build();
  struct {
    const char* note;
    std::string file;
    int want;
  } const rows[] = {
      {"SOS after EXIF and tables", withScan.bytes, scanAt},
      {"EXIF then EOI: a file cut short", noScan.bytes, int(noScan.bytes.size() - 2)},
      {"JFIF first, a fill byte before SOS", std::string("\xFF\xD8\xFF\xE0\x00\x04" "ab\xFF\xFF\xDA\x00\x02", 13), 9},
      {"a second SOI", std::string("\xFF\xD8\xFF\xE0\x00\x02\xFF\xD8\xFF\xD9", 10), 6},
      {"a segment cut by the file's end", std::string("\xFF\xD8\xFF\xDB\x01\x00\x01\x02", 8), -1},
      {"bytes that are no marker", std::string("\xFF\xD8\xFF\xE0\x00\x02xyz", 9), -1},
      {"no SOI", "GIF89a", -1},
      {"empty", "", -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    exactBytes b(r.file);
    EXPECT_EQ(exifImageStart(b.data(), b.size), r.want);
  }
}
