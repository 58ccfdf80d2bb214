// Placing times in small databases: every result case, the gap limits at
// their edges, overlapping and nested tracks, and the block search against a
// plain scan of the track table.
//
// Points lie on the equator, where the chord between longitudes a and b
// is 2 sin(|b - a| / 2): positions and errors below are worked out by hand.
#include "zerulocate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zerufixture.h"

namespace {

const double degree = 0.017453292519943295;
const double meanRadius = (2 * 6378137.0 + 6356752.31414) / 3;
double metres(double degrees) { return meanRadius * 2 * std::sin(degrees * degree / 2); }

gpsLoc at(double lonDeg, std::int32_t elevation, std::uint32_t time) {
  const double latLon[2] = {0, lonDeg * degree};
  gpsLoc p{};
  tzLatLonToPacked(tzDefaultEllipsoid(), latLon, &p.position, nullptr);
  p.elevation = elevation;
  p.time = time;
  return p;
}

// A database and its locator; the bytes stay alive beside the view.
struct located {
  std::string bytes;
  zeruView view{};
  zeruLocator locator{};
  explicit located(const std::vector<std::vector<gpsLoc>>& tracks) : bytes(fixture::database(tracks)) {
    EXPECT_EQ(zeruOpen(bytes.data(), int(bytes.size()), &view), zeruOk);
    EXPECT_EQ(zeruLocatorInit(&view, tzDefaultEllipsoid(), &locator), 0);
  }
  zeruLocation at(std::uint32_t t) const { return zeruLocate(&locator, t); }
};

const char* const before = "unknown (Time before the first track)";
const char* const after = "unknown (Time after the last track)";
const char* const largeGap = "unknown (Between tracks, large gap)";

}  // namespace

// Gaps and facing end points between the tracks:
//   A-B 3599 s, 0.0448 deg (4981.5 m): bridged
//   B-C 3600 s, 0.0010 deg (111 m):    too long
//   C-D 1000 s, 0.0451 deg (5014.9 m): too wide
TEST(Locate, EveryCaseAndTheGapLimits) {
  const std::uint32_t T = 1000000;
  const located db({
      {at(0.000, 100, T), at(0.010, 200, T + 100), at(0.020, 300, T + 200)},  // A
      {at(0.0648, 400, T + 3799), at(0.0658, 500, T + 3899)},                 // B
      {at(0.0668, 600, T + 7499), at(0.0678, 700, T + 7599)},                 // C
      {at(0.1129, 800, T + 8599)},                                           // D
  });
  const double w = 1800.0 / 3599;  // weight in the A-B gap
  struct {
    const char* note;
    std::uint32_t t;
    int kind, track;
    double lon;
    std::int32_t elevation;  // centimetres
    double error;  // located cases only
    const char* reason;
  } const rows[] = {
      {"one second early", T - 1, zeruLocBeforeFirst, -1, 0, 0, 0, before},
      {"the first time", T, zeruLocInTrack, 0, 0, 100, 5, nullptr},
      {"halfway between two points", T + 50, zeruLocInTrack, 0, 0.005, 150, 5 + metres(0.01) / 8, nullptr},
      {"a track's last point", T + 200, zeruLocInTrack, 0, 0.02, 300, 5, nullptr},
      {"across the 3599 s gap: error times -5", T + 2000, zeruLocAcrossGap, 0, 0.02 + 0.0448 * w, 350,
       -5 * (5 + metres(0.0448) * 0.25 * (1 - w)), nullptr},
      {"3600 s gap", T + 5000, zeruLocLargeGap, 1, 0, 0, 0, largeGap},
      {"5015 m gap", T + 8000, zeruLocLargeGap, 2, 0, 0, 0, largeGap},
      {"a one-point track", T + 8599, zeruLocInTrack, 3, 0.1129, 800, 5, nullptr},
      {"one second late", T + 8600, zeruLocAfterLast, -1, 0, 0, 0, after},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    const zeruLocation where = db.at(r.t);
    EXPECT_EQ(where.kind, r.kind);
    EXPECT_EQ(where.track, r.track);
    if (r.reason) {
      EXPECT_STREQ(where.reason, r.reason);
      EXPECT_FALSE(zeruLocated(where));
      continue;
    }
    EXPECT_TRUE(zeruLocated(where));
    EXPECT_EQ(where.reason, nullptr);
    EXPECT_NEAR(where.latLon[0], 0, 1e-9);
    EXPECT_NEAR(where.latLon[1] / degree, r.lon, 2e-7);
    EXPECT_EQ(where.elevation, r.elevation);
    EXPECT_NEAR(where.error, r.error, 0.01);  // centimetres: the packed steps
  }
}

// An all-day logger track and shorter tracks inside it. A time inside any
// track is placed in the latest-starting track that holds it; a gap runs
// from the latest end before the time.
TEST(Locate, OverlappingTracks) {
  const std::uint32_t T = 1000000;
  const located db({
      {at(0.0, 0, T), at(0.1, 0, T + 10000)},        // 0: all day
      {at(1.0, 0, T + 1000), at(1.1, 0, T + 5000)},  // 1: inside 0
      {at(2.0, 0, T + 2000), at(2.1, 0, T + 2500)},  // 2: inside 1
      {at(3.0, 0, T + 2000), at(3.1, 0, T + 2100)},  // 3: same start as 2, shorter
      {at(0.12, 0, T + 12000), at(0.3, 0, T + 13000)},  // 4: 2000 s after 0 ends, 2.2 km on
      {at(0.5, 0, T + 12100), at(0.5, 0, T + 12200)},  // 5: inside 4
      {at(0.3, 0, T + 14000)},                         // 6: 1000 s after 4 ends
  });
  struct {
    const char* note;
    std::uint32_t t;
    int kind, track;
  } const rows[] = {
      {"only the all-day track", T + 500, zeruLocInTrack, 0},
      {"inside all three, 3 starts last", T + 2050, zeruLocInTrack, 3},
      {"3 ended, 2 of the same start holds it", T + 2200, zeruLocInTrack, 2},
      {"after the short ones: the middle one", T + 3000, zeruLocInTrack, 1},
      {"after the phone tracks: the all-day one", T + 6000, zeruLocInTrack, 0},
      {"gap from 0's end, not 3's", T + 11000, zeruLocAcrossGap, 0},
      {"after the inner track 5: 4 holds it", T + 12500, zeruLocInTrack, 4},
      {"gap after 4 (ends last), not 5", T + 13500, zeruLocAcrossGap, 4},
      {"the last track", T + 14000, zeruLocInTrack, 6},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    const zeruLocation where = db.at(r.t);
    EXPECT_EQ(where.kind, r.kind);
    EXPECT_EQ(where.track, r.track);
  }
  // Across the gap after track 0 the blend runs from 0's last point.
  const zeruLocation gap = db.at(T + 11000);
  EXPECT_NEAR(gap.latLon[1] / degree, 0.11, 2e-7);
}

// The view of a database without the checks of zeruOpen.
static zeruView uncheckedView(const std::string& bytes) {
  zeruView view{};
  view.header = reinterpret_cast<const zeruFileHdr*>(bytes.data());
  view.tracks = reinterpret_cast<const gpsTrack*>(bytes.data() + view.header->trackTable);
  view.points = reinterpret_cast<const gpsLoc*>(bytes.data() + view.header->pointTable);
  view.trackCount = view.header->trackCount;
  view.pointCount = view.header->pointCount;
  return view;
}

// A header whose times reach beyond its tracks (zeruOpen refuses it; a view
// made without it) gives unknown lines, never a read outside the tables.
TEST(Locate, HeaderTimesBeyondTheTracks) {
  std::string bytes = fixture::database({{at(0, 0, 1000), at(0, 0, 2000)}});
  fixture::poke32(bytes, 16, 10);     // start
  fixture::poke32(bytes, 20, 50000);  // end
  zeruView view{};
  ASSERT_EQ(zeruOpen(bytes.data(), int(bytes.size()), &view), zeruDamaged);
  view = uncheckedView(bytes);
  zeruLocator locator;
  ASSERT_EQ(zeruLocatorInit(&view, tzDefaultEllipsoid(), &locator), 0);
  EXPECT_EQ(zeruLocate(&locator, 500).kind, zeruLocBeforeFirst);
  EXPECT_EQ(zeruLocate(&locator, 1500).kind, zeruLocInTrack);
  EXPECT_EQ(zeruLocate(&locator, 3000).kind, zeruLocAfterLast);

  const std::string none = fixture::database({});
  ASSERT_EQ(zeruOpen(none.data(), int(none.size()), &view), zeruOk);
  ASSERT_EQ(zeruLocatorInit(&view, tzDefaultEllipsoid(), &locator), 0);
  EXPECT_FALSE(zeruLocated(zeruLocate(&locator, 1500)));

  // A track whose start time disagrees with its first point.
  bytes = fixture::database({{at(0, 0, 1000), at(0, 0, 2000)}});
  fixture::poke32(bytes, 72 + 8, 900);
  fixture::poke32(bytes, 16, 900);
  ASSERT_EQ(zeruOpen(bytes.data(), int(bytes.size()), &view), zeruDamaged);
  view = uncheckedView(bytes);
  ASSERT_EQ(zeruLocatorInit(&view, tzDefaultEllipsoid(), &locator), 0);
  const zeruLocation bad = zeruLocate(&locator, 950);
  EXPECT_EQ(bad.kind, zeruLocBadPoints);
  EXPECT_EQ(bad.point, -1);
}

// The block tree against a plain scan: many nested and overlapping tracks,
// every time from before the first to after the last.
TEST(Locate, BlockSearchAgreesWithAPlainScan) {
  std::mt19937 random(17);
  for (int count : {1, 5, 16, 17, 40, 300}) {
    SCOPED_TRACE(count);
    std::vector<std::vector<gpsLoc>> tracks;
    std::uint32_t start = 1000;
    for (int k = 0; k < count; ++k) {
      start += random() % 60;  // equal starts happen
      const std::uint32_t length = random() % 8 == 0 ? 2000 + random() % 3000 : random() % 100;
      tracks.push_back({at(0.001 * k, 0, start), at(0.001 * k, 0, start + length)});
    }
    const located db(tracks);
    const gpsTrack* table = db.view.tracks;
    for (std::uint32_t t = 990; t <= db.view.header->endTime + 1; ++t) {
      int holder = -1, lastStart = -1;
      std::uint32_t latest = 0;
      for (int k = 0; k < count; ++k) {
        if (table[k].startTime > t) break;
        lastStart = k;
        if (table[k].endTime >= t) holder = k;
      }
      int gapFrom = -1;
      for (int k = 0; k <= lastStart; ++k)
        if (table[k].endTime >= latest) latest = table[k].endTime, gapFrom = k;
      const zeruLocation where = db.at(t);
      if (holder >= 0) {
        ASSERT_EQ(where.kind, zeruLocInTrack) << t;
        ASSERT_EQ(where.track, holder) << t;
      } else if (lastStart >= 0 && lastStart < count - 1) {
        ASSERT_TRUE(where.kind == zeruLocAcrossGap || where.kind == zeruLocLargeGap) << t;
        ASSERT_EQ(where.track, gapFrom) << t;
      } else {
        ASSERT_EQ(where.kind, lastStart < 0 ? zeruLocBeforeFirst : zeruLocAfterLast) << t;
      }
    }
  }
}

// Times in any order, placed in batches, against zeruLocate one by one:
// nested and overlapping tracks, gaps bridged and not, jumbled points that
// make the bad cases, repeated times, times outside the database; batch
// sizes across the groups of the batch.
TEST(Locate, BatchAgreesWithOneByOne) {
  std::mt19937 random(23);
  std::vector<std::vector<gpsLoc>> tracks;
  std::uint32_t start = 5000;
  for (int k = 0; k < 120; ++k) {
    start += k % 9 == 0 ? 4000 : random() % 400;  // gaps too long, and overlaps
    std::vector<gpsLoc> run;
    std::uint32_t t = start;
    const int length = 1 + int(random() % (k % 10 == 0 ? 300 : 20));
    const double lon = 0.002 * k + (k % 4 == 0 ? 0.1 : 0);  // gaps too wide
    for (int j = 0; j < length; ++j, t += 1 + random() % 30)
      run.push_back(at(lon + 0.0001 * j, int(random() % 1000), t));
    if (k % 7 == 0 && length > 3) std::shuffle(run.begin() + 1, run.end() - 1, random);
    if (k == 50) run = {at(0, 0, start), at(180, 0, start + 100)};  // no blend of opposite points
    tracks.push_back(run);
  }
  const located db(tracks);
  const std::uint32_t last = db.view.header->endTime;
  for (int count : {0, 1, 63, 64, 65, 3000}) {
    SCOPED_TRACE(count);
    std::vector<std::uint32_t> times;
    for (int k = 0; k < count; ++k)
      times.push_back(k % 5 == 4 && k > 0 ? times[random() % k] : 4900 + random() % (last - 4800));
    std::vector<std::uint64_t> keys(2 * times.size());
    std::vector<zeruLocation> batch(times.size());
    zeruLocateBatch(&db.locator, times.data(), count, keys.data(), batch.data());
    for (int a = 0; a < count; ++a) {
      const int k = int(std::uint32_t(keys[a]));  // where[a] answers times[k]
      ASSERT_LT(k, count);
      ASSERT_EQ(keys[a] >> 32, times[k]);
      if (a > 0) {
        ASSERT_LT(keys[a - 1], keys[a]);  // by time, then input order
      }
      const zeruLocation one = db.at(times[k]);
      const zeruLocation& b = batch[a];
      SCOPED_TRACE(times[k]);
      ASSERT_EQ(b.kind, one.kind);
      EXPECT_EQ(b.track, one.track);
      EXPECT_EQ(b.point, one.point);
      EXPECT_EQ(b.reason, one.reason);
      if (!zeruLocated(one)) continue;
      EXPECT_EQ(b.packed.w0, one.packed.w0);
      EXPECT_EQ(b.packed.w1, one.packed.w1);
      EXPECT_EQ(b.elevation, one.elevation);
      EXPECT_EQ(b.error, one.error);
      EXPECT_EQ(b.latLon[0], one.latLon[0]);
      EXPECT_EQ(b.latLon[1], one.latLon[1]);
    }
  }
}
