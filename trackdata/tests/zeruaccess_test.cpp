#include "zeruaccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "zerufixture.h"

namespace {

std::vector<gpsTrack> tracks(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans) {
  std::vector<gpsTrack> table;
  for (const auto& s : spans) {
    gpsTrack t{};
    t.startTime = s.first;
    t.endTime = s.second;
    t.pointCount = 1;
    table.push_back(t);
  }
  return table;
}

std::vector<gpsLoc> points(const std::vector<std::uint32_t>& times) {
  std::vector<gpsLoc> run;
  for (std::uint32_t t : times) run.push_back(fixture::point(0, 0, 0, t));
  return run;
}

tzPacked packedAt(double latDeg, double lonDeg) {
  const double latLon[2] = {latDeg * 0.017453292519943295, lonDeg * 0.017453292519943295};
  tzPacked p;
  tzLatLonToPacked(tzDefaultEllipsoid(), latLon, &p, nullptr);
  return p;
}

}  // namespace

TEST(FindTrack, SmallTables) {
  const auto one = tracks({{100, 200}});
  const auto three = tracks({{100, 200}, {300, 400}, {500, 600}});
  struct { const std::vector<gpsTrack>* table; std::uint32_t t; int result; } const rows[] = {
      {&one, 99, -1}, {&one, 100, 0}, {&one, 200, 0}, {&one, 201, zeruAfterEnd},
      {&three, 250, 0},   // in the gap after track 0
      {&three, 300, 1}, {&three, 450, 1}, {&three, 500, 2}, {&three, 600, 2},
      {&three, 650, zeruAfterEnd}, {&three, 0, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.t);
    EXPECT_EQ(findTrack(r.table->data(), int(r.table->size()), r.t), r.result);
  }
  EXPECT_EQ(findTrack(one.data(), 0, 150), -2);
  EXPECT_EQ(findTrack(one.data(), -1, 150), -2);
}

TEST(FindTrack, BisectionAgreesWithALinearSearch) {
  // Starts 1000, 1000, 1020, 1020, ...: pairs of equal starts; ends inside the gaps.
  for (int count : {6, 7, 8, 33, 100, 257}) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    for (int k = 0; k < count; ++k) {
      const std::uint32_t start = 1000 + 20u * std::uint32_t(k / 2);
      spans.push_back({start, start + 5});
    }
    const auto table = tracks(spans);
    for (std::uint32_t t = 990; t <= spans.back().second + 2; ++t) {
      int expect = -1;
      for (int k = 0; k < count; ++k)
        if (table[k].startTime <= t) expect = k;  // last start <= t
      if (expect == count - 1 && t > table.back().endTime) expect = zeruAfterEnd;
      ASSERT_EQ(findTrack(table.data(), count, t), expect) << "count " << count << " t " << t;
    }
  }
}

TEST(FindTrack, EightTracksAtTheSeventhStart) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  for (std::uint32_t k = 0; k < 8; ++k) spans.push_back({100 * k, 100 * k + 50});
  const auto table = tracks(spans);
  EXPECT_EQ(findTrack(table.data(), 8, 600), 6);
  EXPECT_EQ(findTrack(table.data(), 8, 699), 6);
}

TEST(FindTrack, UnsortedTableStillBrackets) {
  // The halving keeps start(lo) <= t < start(hi) whatever the order in
  // between, so it ends on a bracket well within its 33 rounds.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans(40, {5000, 5000});
  spans.front() = {0, 10};
  spans[7] = {10, 20};
  spans[21] = {15, 20};
  spans.back() = {9000, 9010};
  auto table = tracks(spans);
  for (std::uint32_t t : {0u, 12u, 20u, 4999u}) {
    const int r = findTrack(table.data(), 40, t);
    ASSERT_TRUE(r >= 0 && r < 39) << t << " gave " << r;
    EXPECT_TRUE(table[r].startTime <= t && table[r + 1].startTime > t) << t << " gave " << r;
  }
  // Times compare unsigned: a start of 0x80000000 is later than 0x7FFFFFFF.
  table = tracks({{0x7FFFFFF0u, 0x7FFFFFFFu}, {0x80000000u, 0x80000010u}});
  EXPECT_EQ(findTrack(table.data(), 2, 0x80000005u), 1);
  EXPECT_EQ(findTrack(table.data(), 2, 0x7FFFFFF5u), 0);
}

TEST(FindPoint, SmallRuns) {
  const auto three = points({10, 20, 30});
  const auto dup = points({10, 20, 20, 30});
  struct { const std::vector<gpsLoc>* run; std::uint32_t t; int result; } const rows[] = {
      {&three, 10, 0}, {&three, 25, 1}, {&three, 30, 2}, {&three, 9, -1},
      {&three, 31, zeruAfterEnd}, {&dup, 20, 2},  // the last of equal times
      {&dup, 19, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.t);
    EXPECT_EQ(findPoint(r.run->data(), int(r.run->size()), r.t), r.result);
  }
  EXPECT_EQ(findPoint(three.data(), 0, 10), -2);
}

TEST(FindPoint, BisectionAndUnorderedPoints) {
  std::vector<std::uint32_t> times;
  for (std::uint32_t k = 0; k < 50; ++k) times.push_back(100 + 4 * (k / 2));  // pairs of equal times
  const auto run = points(times);
  for (std::uint32_t t = 100; t < times.back(); ++t) {
    int expect = 0;
    for (int k = 0; k < 50; ++k)
      if (times[k] <= t) expect = k;
    ASSERT_EQ(findPoint(run.data(), 50, t), expect) << t;
  }
  EXPECT_EQ(findPoint(run.data(), 50, times.back()), 49);

  // Out of time order (points keep their GPX order): the result still
  // brackets t, though of several brackets it is the one the halving meets.
  const auto jumbled = points({10, 90, 80, 70, 60, 50, 40, 30, 20, 100});
  for (std::uint32_t t = 10; t < 100; ++t) {
    const int r = findPoint(jumbled.data(), 10, t);
    ASSERT_TRUE(r >= 0 && r < 9 && jumbled[r].time <= t && jumbled[r + 1].time > t)
        << t << " gave " << r;
  }
}

// The side-by-side searches against findPoint one by one: runs of every
// short length and longer ones, ordered, with equal times, and jumbled
// (where the halving's path decides which bracket is found), in groups that
// end inside, at and after the interleaved group of 16.
TEST(FindPoint, SideBySideAgreesWithOneByOne) {
  std::mt19937 random(5);
  std::vector<std::vector<gpsLoc>> runs;
  for (int k = 0; k < 300; ++k) {
    const int length = k < 40 ? k % 8 : int(random() % 400);
    std::vector<std::uint32_t> times;
    std::uint32_t t = 1000;
    for (int j = 0; j < length; ++j) times.push_back(t += random() % 3);  // equal times too
    if (k % 3 == 0) std::shuffle(times.begin(), times.end(), random);
    runs.push_back(points(times));
  }
  for (int n : {0, 1, 15, 16, 17, 300}) {
    SCOPED_TRACE(n);
    std::vector<const gpsLoc*> starts;
    std::vector<int> counts, results(n, 12345);
    std::vector<std::uint32_t> times;
    for (int k = 0; k < n; ++k) {
      const auto& run = runs[random() % runs.size()];
      starts.push_back(run.data());
      counts.push_back(int(run.size()));
      times.push_back(995 + random() % 900);
    }
    findPoints(starts.data(), counts.data(), times.data(), n, results.data());
    for (int k = 0; k < n; ++k)
      ASSERT_EQ(results[k], findPoint(starts[k], counts[k], times[k])) << k;
  }
}

TEST(PackedDistance, ChordInMetres) {
  const tzEllipsoid* e = tzDefaultEllipsoid();
  const tzPacked p = packedAt(46.05, 14.51);
  EXPECT_EQ(packedDistance(e, p, p), 0.0);
  // 0.001 deg of longitude on the equator: about 111.3 m.
  EXPECT_NEAR(packedDistance(e, packedAt(0, 0), packedAt(0, 0.001)), 111.2, 0.2);
  // Opposite points: the full diameter of the mean sphere.
  EXPECT_NEAR(packedDistance(e, packedAt(0, 0), packedAt(0, 180)), 2 * 6371008.77138, 1e-3);
}

TEST(Interpolate, WeightsElevationsAndErrors) {
  const tzEllipsoid* e = tzDefaultEllipsoid();
  gpsLoc a = fixture::point(0, 0, 100, 1000);
  gpsLoc b = fixture::point(0, 0, 103, 1010);
  a.position = packedAt(46.0, 14.5);
  b.position = packedAt(46.0, 14.5 + 100 / (111319.49 * 0.6947));  // about 100 m east
  const double d = packedDistance(e, a.position, b.position);
  ASSERT_NEAR(d, 100.0, 0.5);

  tzPacked at;
  std::int32_t elevation;
  double error;
  ASSERT_EQ(interpolateLoc(e, &a, &b, 1000, &at, &elevation, &error), 0);
  EXPECT_EQ(packedDistance(e, at, a.position), 0.0);  // t = tA: the first point
  EXPECT_EQ(elevation, 100);
  EXPECT_EQ(error, 5.0);

  ASSERT_EQ(interpolateLoc(e, &a, &b, 1005, &at, &elevation, &error), 0);
  EXPECT_EQ(elevation, 101);  // 1.5 truncated to 1, plus 100
  EXPECT_DOUBLE_EQ(error, d * 0.125 + 5.0);
  EXPECT_NEAR(error, 17.5, 0.1);
  EXPECT_NEAR(packedDistance(e, at, a.position), d / 2, 0.05);

  b.elevation = 97;
  ASSERT_EQ(interpolateLoc(e, &a, &b, 1005, &at, &elevation, &error), 0);
  EXPECT_EQ(elevation, 99);  // -1.5 truncated to -1

  ASSERT_EQ(interpolateLoc(e, &a, &b, 1010, &at, &elevation, &error), 0);
  EXPECT_EQ(elevation, 97);
  EXPECT_EQ(error, 5.0);

  // A point with itself (equal times): weight 0.5, its own position.
  ASSERT_EQ(interpolateLoc(e, &a, &a, 1000, &at, &elevation, &error), 0);
  EXPECT_EQ(at.w0, a.position.w0);
  EXPECT_EQ(at.w1, a.position.w1);
  EXPECT_EQ(elevation, 100);
  EXPECT_EQ(error, 5.0);

  // interpolatePacked is the same blend without the elevation.
  double packedError = 0;
  const tzPacked mid = interpolatePacked(e, a.position, b.position, 1000, 1010, 1005, &packedError);
  ASSERT_EQ(interpolateLoc(e, &a, &b, 1005, &at, &elevation, &error), 0);
  EXPECT_EQ(mid.w0, at.w0);
  EXPECT_EQ(mid.w1, at.w1);
  EXPECT_EQ(packedError, error);
}

TEST(Interpolate, OppositeAndEmptyPositionsGiveNoPosition) {
  const tzEllipsoid* e = tzDefaultEllipsoid();
  gpsLoc a = fixture::point(0, 0, 7, 0), b = fixture::point(0, 0, 9, 10);
  a.position = packedAt(0, 0);
  b.position = packedAt(0, 180);
  tzPacked at = {123, 456};
  std::int32_t elevation = -1;
  double error = -1;
  EXPECT_EQ(interpolateLoc(e, &a, &b, 5, &at, &elevation, &error), 1);
  EXPECT_EQ(at.w0, 123);  // outputs unwritten
  EXPECT_EQ(elevation, -1);
  EXPECT_EQ(error, -1);
  const tzPacked none = interpolatePacked(e, a.position, b.position, 0, 10, 5, &error);
  EXPECT_EQ(none.w0, 0);
  EXPECT_EQ(none.w1, 0);
  EXPECT_EQ(error, -1);
  // Records without a position (all zero) blend to nothing as well.
  gpsLoc z = fixture::point(0, 0, 0, 0), z2 = fixture::point(0, 0, 0, 10);
  EXPECT_EQ(interpolateLoc(e, &z, &z2, 5, &at, &elevation, &error), 1);
}

TEST(Interpolate, TimeOutsideThePointsStaysDefined) {
  // A damaged database can make a caller pass t before tA: the unsigned
  // weight is huge, yet the elevation must stay a defined 32-bit value.
  const tzEllipsoid* e = tzDefaultEllipsoid();
  gpsLoc a = fixture::point(0, 0, -2000000000, 100), b = fixture::point(0, 0, 2000000000, 101);
  a.position = packedAt(10, 10);
  b.position = packedAt(10, 10.001);
  tzPacked at;
  std::int32_t elevation;
  double error;
  EXPECT_EQ(interpolateLoc(e, &a, &b, 50, &at, &elevation, &error), 0);
}
