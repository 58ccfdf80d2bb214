// Fixed-seed fuzzing of the EXIF reader: random and mutated files (from
// the built fixtures and from the sample pictures, when present) must be
// read without a fault under the sanitizers, and every text must fit its
// buffer. The seed is fixed so that a failure can be replayed.
#include "exif.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "jpegfixture.h"
#include "toolrun.h"

using namespace jpegfixture;

namespace {

std::vector<std::string> seedFiles() {
  std::vector<std::string> seeds;
  for (bool intel : {true, false}) {
    builder f(intel);
    f.ascii(ifd0, exifTagModel, "Model")
        .ascii(ifd0, exifTagImageDescription, "ab")
        .ascii(exifIfd, exifTagDateTimeOriginal, "2014:02:19 13:35:54")
        .shortValue(exifIfd, exifTagPixelXDimension, 640)
        .longValue(exifIfd, exifTagPixelYDimension, 480)
        .rational(exifIfd, exifTagFocalLength, 35, 1)
        .undefined(exifIfd, exifTagUserComment, std::string("UNICODE\0\0A\0B", 12))
        .longValue(ifd1, 513, 99)
        .ascii(gpsIfd, exifGpsLatitudeRef, "S")
        .rationals(gpsIfd, exifGpsLatitude, {1, 1, 2, 1, 3, 100})
        .byteValue(gpsIfd, exifGpsAltitudeRef, 0);
    seeds.push_back(f.build().bytes);
  }
  std::string dir = testkit::samplesDir() + "/jpg";
  if (DIR* d = ::opendir(dir.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
      if (std::strstr(e->d_name, ".jpg")) names.push_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const auto& n : names) seeds.push_back(testkit::readFile(dir + "/" + n));
  }
  return seeds;
}

// Runs every operation on `file` held in a block of exactly its size.
void readAll(const std::string& file, unsigned extraTag) {
  exactBytes b(file);
  exifCheckJpeg(b.data(), b.size);
  const unsigned tags[] = {exifTagModel, exifTagImageDescription, exifTagDateTimeOriginal,
                           exifTagPixelXDimension, exifTagPixelYDimension, exifTagUserComment,
                           exifTagFocalLength, exifTagExifIfd, extraTag};
  char buf[256];
  char small[5];
  for (unsigned tag : tags) {
    std::uint32_t v;
    exifFindTag(b.data(), b.size, tag, &v);
    exifGetNumber(b.data(), b.size, tag);
    ASSERT_LT(std::strlen(exifGetString(b.data(), b.size, tag, buf, sizeof buf)), sizeof buf);
    ASSERT_LT(std::strlen(exifGetString(b.data(), b.size, tag, small, sizeof small)), sizeof small);
  }
  const unsigned gpsTags[] = {exifGpsLatitudeRef, exifGpsLatitude, exifGpsAltitudeRef, extraTag & 0xFF};
  for (unsigned tag : gpsTags) {
    exifRational r[3];
    std::uint32_t v;
    const bool has = exifGpsHasTag(b.data(), b.size, tag);
    const int count = exifGpsRationals(b.data(), b.size, tag, r, 3);
    ASSERT_TRUE(count == -1 || has) << "values of a tag that is not there";
    ASSERT_TRUE(!exifGpsNumber(b.data(), b.size, tag, &v) || has);
    ASSERT_LT(std::strlen(exifGpsString(b.data(), b.size, tag, small, sizeof small)), sizeof small);
  }
  const int start = exifImageStart(b.data(), b.size);
  ASSERT_TRUE(start == -1 || (start >= 2 && start + 1 < b.size && b.data()[start] == '\xFF'));
}

// The lookups on a head of the file answer exactly as on the whole file,
// whatever head they start from and however much more they are given
// when they ask. Each head is a block of exactly its size.
void headMatchesWhole(const std::string& file, std::mt19937& rng) {
  exactBytes whole(file);
  exifSegment want = {0, 0};
  int wantL = exifCheckJpeg(whole.data(), whole.size, &want);
  const unsigned tags[] = {exifTagModel, exifTagDateTimeOriginal, exifTagPixelXDimension,
                           exifTagUserComment, exifTagFocalLength};
  std::size_t have = std::size_t(rng() % (file.size() + 1));
  auto ask = [&](auto&& call) {
    for (int rounds = 0;; ++rounds) {
      ASSERT_LT(rounds, 64) << "the head reader keeps asking for more";
      exactBytes head(file.substr(0, have));
      exifHead h = {head.data(), head.size, whole.size, -1};
      if (call(h)) return;
      ASSERT_GT(h.need, head.size);
      ASSERT_LE(h.need, whole.size);
      // Exactly what was asked, or anything up to the whole file.
      have = rng() & 1 ? std::size_t(h.need) : h.need + rng() % (file.size() - h.need + 1);
    }
  };
  ask([&](exifHead& h) {
    exifSegment seg = {0, 0};
    int l = exifHeadCheck(&h, &seg);
    if (h.need) return false;
    EXPECT_EQ(l, wantL);
    if (l) {
      EXPECT_TRUE(seg.at == want.at && seg.end == want.end);
    }
    return true;
  });
  for (unsigned tag : tags) {
    char plain[256], fromHead[256];
    exifGetString(whole.data(), whole.size, tag, plain, sizeof plain);
    std::uint32_t n = exifGetNumber(whole.data(), whole.size, tag);
    ask([&](exifHead& h) {
      exifHeadString(&h, tag, fromHead, sizeof fromHead);
      if (h.need) return false;
      EXPECT_STREQ(fromHead, plain) << "tag " << tag;
      return true;
    });
    ask([&](exifHead& h) {
      std::uint32_t got = exifHeadNumber(&h, tag);
      if (h.need) return false;
      EXPECT_EQ(got, n) << "tag " << tag;
      return true;
    });
  }
}

}  // namespace

TEST(ExifFuzz, MutatedAndRandomFiles) {
  std::vector<std::string> seeds = seedFiles();
  std::mt19937 rng(20140219);
  auto pick = [&](std::size_t n) { return std::size_t(rng() % (n ? n : 1)); };
  const std::uint32_t interesting[] = {0, 1, 8, 12, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                                       0x7FFFFFFF, 0x80000000u, 0xFFFFFFF4u, 0xFFFFFFFFu};
  int cases = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string f;
    if (round % 10 == 9) {
      // Random bytes behind a valid start, in either order.
      f = round % 20 == 9 ? std::string("\xFF\xD8\xFF\xE1\x01\x00" "Exif\0\0II*\0", 16)
                          : std::string("\xFF\xD8\xFF\xE1\x00\x80" "Exif\0\0MM\0*", 16);
      std::size_t n = pick(300);
      for (std::size_t i = 0; i < n; ++i) f += char(rng());
    } else {
      f = seeds[pick(seeds.size())];
      // Every fifth file has its EXIF after a JFIF APP0 segment.
      if (round % 5 == 3 && f.size() > 2)
        f = f.substr(0, 2) + std::string("\xFF\xE0\x00\x10JFIF\0\1\1\0\0\1\0\1\0\0", 18) + f.substr(2);
      // Mutations land mostly inside the EXIF segment, where they matter.
      std::size_t span = std::min<std::size_t>(f.size(), 4 + ((std::uint8_t(f[4]) << 8) | std::uint8_t(f[5])) + 16);
      int edits = 1 + int(pick(8));
      for (int k = 0; k < edits && !f.empty(); ++k) {
        std::size_t at = pick(span < f.size() ? span : f.size());
        switch (rng() % 5) {
          case 0: f[at] = char(rng()); break;
          case 1: f[at] = char(f[at] ^ (1 << (rng() % 8))); break;
          case 2:
            if (at + 4 <= f.size()) put32(f, at, interesting[pick(12)], rng() & 1);
            break;
          case 3:
            if (at + 2 <= f.size()) put16(f, at, unsigned(interesting[pick(12)]), rng() & 1);
            break;
          case 4: f.resize(at); span = std::min(span, f.size()); break;
        }
      }
    }
    SCOPED_TRACE(round);
    readAll(f, unsigned(rng() & 0xFFFF));
    if (HasFatalFailure()) return;
    headMatchesWhole(f, rng);
    if (HasFailure()) return;
    ++cases;
  }
  EXPECT_EQ(cases, 4000);
}
