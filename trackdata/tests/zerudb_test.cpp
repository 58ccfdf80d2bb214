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

// Fields that stay inside the file but break the format's order and time
// invariants: a swapped track table once made geostamp answer "Time after
// the last track" for a time the intact file locates.
TEST(ZeruReader, DamagedOrderAndTimes) {
  // As trailbase writes them: the second track overlaps the first and ends
  // before it; the third runs back in time, its start after its end. The
  // header's end is the largest end, the first track's, not the last one's.
  auto p = [](std::uint32_t t) { return fixture::point(5, 8, 0, t); };
  const std::string good =
      fixture::database({{p(1000), p(1300), p(1600), p(1900)}, {p(1500), p(1600)}, {p(1700), p(1800), p(1650)}});
  zeruView view{};
  {
    mappedBytes m(good);
    ASSERT_EQ(m.open(&view), zeruOk);
    EXPECT_EQ(view.header->endTime, 1900u);
  }
  // Track k at 72 + 48k: startTime +8, endTime +12. Point i at 216 + 16i,
  // its time +12; track 0 holds points 0-3, track 1 4-5, track 2 6-8.
  const std::size_t point0 = 216 + 12, point8 = 216 + 8 * 16 + 12;
  struct { const char* note; std::size_t offset; std::int32_t value; } const rows[] = {
      {"version 21", 4, 21},
      {"version 0", 4, 0},
      {"track start differs from its first point", 72 + 8, 999},
      {"track end differs from its last point", 72 + 12, 1901},
      {"first point's time changed", point0, 1001},
      {"last point's time changed", point8, 1651},
      {"start times not ascending", 120 + 8, 900},
      {"header start before the first track", 16, 999},
      {"header start after it", 16, 1001},
      {"header end: the last track's end, not the largest", 20, 1650},
      {"header end beyond every track", 20, 5000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    std::string bytes = good;
    fixture::poke32(bytes, r.offset, r.value);
    if (r.offset == 120 + 8) fixture::poke32(bytes, 216 + 4 * 16 + 12, r.value);  // and its first point
    mappedBytes m(bytes);
    view = {};
    EXPECT_EQ(m.open(&view), zeruDamaged);
    EXPECT_EQ(view.header, nullptr);
  }
  // Two track records swapped whole: every track still agrees with its own
  // points, only the order is broken.
  std::string swapped = good;
  swapped.replace(72, 48, good, 120, 48);
  swapped.replace(120, 48, good, 72, 48);
  mappedBytes m(swapped);
  EXPECT_EQ(m.open(&view), zeruDamaged);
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
