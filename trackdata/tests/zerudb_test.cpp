#include "zerudb.h"

#include <gtest/gtest.h>

#include <string>

#include "kqmap.h"
#include "toolrun.h"
#include "zerufixture.h"

namespace {

// Two tracks, three points: 72 + 2 * 48 + 3 * 16 = 216 bytes.
std::string smallDatabase() {
  return fixture::database({{fixture::point(5, 8, 100, 1000), fixture::point(5, 8, 110, 1010)},
                            {fixture::point(9, 12, -50, 5000)}});
}

// Opens the bytes as the tools do: written to a file and mapped, so that in
// the guarded build the last byte stands right before an inaccessible page.
struct mappedBytes {
  testkit::tempDir dir;
  kqMappedFile map{};
  int rc = -1;
  explicit mappedBytes(const std::string& bytes) {
    testkit::writeFile(dir / "db.zeru", bytes);
    rc = kqMapFile((dir / "db.zeru").c_str(), &map);
  }
  ~mappedBytes() {
    if (rc == 0) kqUnmapFile(&map);
  }
  int open(zeruView* view) { return zeruOpen(kqMapBase(&map), kqMapSize(&map), view); }
};

}  // namespace

TEST(ZeruReader, OpensAWellFormedDatabase) {
  const std::string bytes = smallDatabase();
  ASSERT_EQ(bytes.size(), 216u);
  mappedBytes m(bytes);
  ASSERT_EQ(m.rc, 0);
  zeruView view{};
  ASSERT_EQ(m.open(&view), zeruOk);
  EXPECT_EQ(view.trackCount, 2);
  EXPECT_EQ(view.pointCount, 3);
  EXPECT_EQ(view.header->startTime, 1000u);
  EXPECT_EQ(view.header->endTime, 5000u);
  EXPECT_EQ(zeruTrackPoints(&view, 0)[1].elevation, 110);
  EXPECT_EQ(zeruTrackPoints(&view, 1)->time, 5000u);
  EXPECT_EQ(reinterpret_cast<const char*>(zeruTrackPoints(&view, 1)) - kqMapBase(&m.map), 200);
}

TEST(ZeruReader, OneTrackOfOnePointIs136Bytes) {
  const std::string bytes = fixture::database({{fixture::point(5, 8, 0, 7)}});
  EXPECT_EQ(bytes.size(), 136u);
  zeruView view{};
  EXPECT_EQ(zeruOpen(bytes.data(), int(bytes.size()), &view), zeruOk);
}

TEST(ZeruReader, DatabaseWithoutTracksIsValid) {
  std::string bytes = fixture::database({});
  ASSERT_EQ(bytes.size(), 72u);
  mappedBytes m(bytes);
  zeruView view{};
  ASSERT_EQ(m.open(&view), zeruOk);
  EXPECT_EQ(view.trackCount, 0);
  EXPECT_EQ(view.pointCount, 0);
}

TEST(ZeruReader, EveryTruncationIsRefusedBeforeAnyRecordIsRead) {
  const std::string bytes = smallDatabase();
  for (std::size_t length = 1; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    mappedBytes m(bytes.substr(0, length));
    ASSERT_EQ(m.rc, 0);
    zeruView view{};
    const int rc = m.open(&view);
    EXPECT_EQ(rc, length < 72 ? zeruNotZeru : zeruDamaged);
    EXPECT_EQ(view.header, nullptr);  // left unwritten
  }
}

TEST(ZeruReader, NotAZeruDatabase) {
  std::string bytes = smallDatabase();
  zeruView view{};
  EXPECT_EQ(zeruOpen(bytes.data(), 0, &view), zeruNotZeru);
  EXPECT_EQ(zeruOpen(nullptr, 216, &view), zeruNotZeru);
  bytes[0] = 'Z';  // the magic is compared exactly
  EXPECT_EQ(zeruOpen(bytes.data(), int(bytes.size()), &view), zeruNotZeru);
  const std::string gpx = "<?xml version=\"1.0\"?><gpx></gpx>" + std::string(80, ' ');
  EXPECT_EQ(zeruOpen(gpx.data(), int(gpx.size()) & ~7, &view), zeruNotZeru);
}

TEST(ZeruReader, DamagedHeadersAndTracks) {
  // Offsets: header trackTable 24, trackCount 28, pointTable 32, pointCount
  // 36; track k at 72 + 48k, its pointBase +32 and pointCount +36.
  struct { const char* note; std::size_t offset; std::int32_t value; } const rows[] = {
      {"track table not at 72", 24, 80},
      {"negative track count", 28, -1},
      {"track table past the end", 28, 4},
      {"track count overflowing 32-bit arithmetic", 28, 0x7FFFFFFF},
      {"point table inside the track table", 32, 120},
      {"point table off the 8-byte grid", 32, 172},
      {"point table past the end", 32, 224},
      {"point table overflowing", 32, 0x7FFFFFF8},
      {"negative point count", 36, -1},
      {"point table longer than the file", 36, 4},
      {"point count overflowing 16 * count", 36, 0x7FFFFFFF},
      {"negative point base", 72 + 32, -1},
      {"track of no points", 72 + 36, 0},
      {"negative track point count", 72 + 36, -5},
      {"track points beyond the point table", 120 + 32, 3},
      {"track points beyond the point table", 120 + 36, 2},
      {"point base + count overflowing", 120 + 32, 0x7FFFFFFF},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    std::string bytes = smallDatabase();
    fixture::poke32(bytes, r.offset, r.value);
    mappedBytes m(bytes);
    zeruView view{};
    EXPECT_EQ(m.open(&view), zeruDamaged);
    EXPECT_EQ(view.header, nullptr);
  }
}

TEST(ZeruReader, OpenMessages) {
  struct { int code; const char* text; } const rows[] = {
      {zeruOk, nullptr},
      {zeruNotZeru, "file [%s] appears not to be a zeru database\n"},
      {zeruDamaged, "file [%s] is a damaged zeru database: its tables do not fit the file\n"},
      {3, "file [%s] is a damaged zeru database: its tables do not fit the file\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    const char* text = zeruOpenMessage(r.code);
    if (!r.text) EXPECT_EQ(text, nullptr);
    else EXPECT_STREQ(text, r.text);
  }
}

TEST(ZeruReader, SizeOffTheRecordGrid) {
  // Trailing bytes in whole multiples of 8 are harmless; others cannot come
  // from the writer and would misplace in-place records: damaged.
  mappedBytes padded(smallDatabase() + std::string(8, '\0'));
  zeruView view{};
  EXPECT_EQ(padded.open(&view), zeruOk);
  mappedBytes odd(smallDatabase() + "x");
  EXPECT_EQ(odd.open(&view), zeruDamaged);
}
