// The database writer: tracks closed as points come, sorted on the way
// out; the size limit checked as points arrive; write failures returned.
#include "zeruwrite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "zerufixture.h"

namespace {

using fixture::point;

std::string finish(zeruWriter* w) {
  FILE* f = std::tmpfile();
  std::int64_t size = -1;
  std::string bytes;
  EXPECT_EQ(zeruWriterFinish(w, f, &size), 0);
  std::fflush(f);
  bytes.resize(std::size_t(size));
  std::rewind(f);
  EXPECT_EQ(std::fread(&bytes[0], 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return bytes;
}

TEST(ZeruWriter, ClosesTracksAndSortsThem) {
  static zeruWriter w;
  ASSERT_EQ(zeruWriterStart(&w, nullptr, 300), 0);
  struct { std::uint32_t time; bool endBefore; int closedCount; std::uint32_t closedStart; } const feed[] = {
      {5000, false, 0, 0},
      {5300, false, 0, 0},     // 300 s: the same track
      {1000, false, 2, 5000},  // 4300 s back: a new track
      {1100, false, 0, 0},
      {3000, true, 2, 1000},   // a file ends before it, though 1900 s is no split
  };
  for (const auto& f : feed) {
    SCOPED_TRACE(f.time);
    if (f.endBefore) {
      ASSERT_EQ(zeruWriterEndTrack(&w), 0);
      EXPECT_EQ(w.closed.pointCount, f.closedCount);
      EXPECT_EQ(w.closed.startTime, f.closedStart);
    }
    ASSERT_EQ(zeruWriterAdd(&w, point(f.time, 7, 0, f.time)), 0);
    if (!f.endBefore) {
      EXPECT_EQ(w.closed.pointCount, f.closedCount);
      EXPECT_EQ(w.closed.startTime, f.closedStart);
    }
  }
  EXPECT_EQ(zeruWriterBytes(&w), 72 + 3 * 48 + 5 * 16);
  const std::string bytes = finish(&w);
  ASSERT_EQ(bytes.size(), 72u + 3 * 48 + 5 * 16);
  zeruView db;
  ASSERT_EQ(zeruOpen(bytes.data(), int(bytes.size()), &db), zeruOk);
  EXPECT_EQ(db.header->startTime, 1000u);
  EXPECT_EQ(db.header->endTime, 5300u);
  EXPECT_EQ(db.header->timeEpoch, 32872);
  const std::uint32_t starts[] = {1000, 3000, 5000};
  const int bases[] = {0, 2, 3}, counts[] = {2, 1, 2};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(db.tracks[k].startTime, starts[k]);
    EXPECT_EQ(db.tracks[k].pointBase, bases[k]);
    EXPECT_EQ(db.tracks[k].pointCount, counts[k]);
    EXPECT_EQ(zeruTrackPoints(&db, k)->time, starts[k]);  // each keeps its own points
  }
}

TEST(ZeruWriter, EmptyDatabase) {
  static zeruWriter w;
  ASSERT_EQ(zeruWriterStart(&w, nullptr, 300), 0);
  const std::string bytes = finish(&w);
  ASSERT_EQ(bytes.size(), 72u);
  zeruView db;
  ASSERT_EQ(zeruOpen(bytes.data(), 72, &db), zeruOk);
  EXPECT_EQ(db.trackCount, 0);
  EXPECT_EQ(db.header->startTime, 0xFFFFFFFFu);
  EXPECT_EQ(db.header->endTime, 0u);
}

// The limit holds before the point is taken: a point that only adds 16
// bytes fits where one that opens a track (48 more) does not.
TEST(ZeruWriter, SizeLimitAsPointsArrive) {
  static zeruWriter w;
  ASSERT_EQ(zeruWriterStart(&w, nullptr, 300), 0);
  w.maxBytes = 72 + 48 + 3 * 16;
  ASSERT_EQ(zeruWriterAdd(&w, point(1, 1, 0, 100)), 0);
  ASSERT_EQ(zeruWriterAdd(&w, point(1, 1, 0, 200)), 0);
  EXPECT_EQ(zeruWriterAdd(&w, point(1, 1, 0, 9000)), zeruWriteTooLarge);  // a new track
  EXPECT_EQ(zeruWriterAdd(&w, point(1, 1, 0, 300)), 0);
  EXPECT_EQ(zeruWriterAdd(&w, point(1, 1, 0, 400)), zeruWriteTooLarge);
  EXPECT_EQ(zeruWriterBytes(&w), w.maxBytes);
  EXPECT_EQ(finish(&w).size(), std::size_t(w.maxBytes));
}

TEST(ZeruWriter, OutputWriteFailure) {
  static zeruWriter w;
  ASSERT_EQ(zeruWriterStart(&w, nullptr, 300), 0);
  for (std::uint32_t t = 0; t < 1000; ++t) ASSERT_EQ(zeruWriterAdd(&w, point(1, 1, 0, t)), 0);
  FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::int64_t size = 0;
  int rc = zeruWriterFinish(&w, full, &size);
  if (rc == 0) rc = std::fflush(full) == 0 ? 0 : errno;
  EXPECT_EQ(rc, ENOSPC);
  std::fclose(full);
  EXPECT_EQ(zeruWriterStart(&w, "/nonexistent-folder/x.zeru", 300), ENOENT);
}

}  // namespace
