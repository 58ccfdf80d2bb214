// Whole-program tests of baseview on small databases written by hand
// (viewdb.h) and, where trailbase is built, on databases built from GPX.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolrun.h"
#include "viewdb.h"

using testkit::runTool;
using viewdb::point;
using viewdb::t0;

namespace {

// Two tracks that touch: the second starts at the second the first ends.
// The first runs 0.02 degrees along the equator (2.2 km, a bounding circle
// of 1112 m around 0.01 E); the second is one point south and west of the
// origin, below sea level.
std::string touchingTracks() {
  // The elevations are centimetres, so 100, 250 and -1234 come out as 1.00, 2.50 and -12.34 m in
  // the point listings below. Track 0 lasts 100 s, and track 1 starts and ends at t0 + 100, the
  // second track 0 ends.
  return viewdb::database({{point(0.0, 0.0, 100, t0), point(0.0, 0.02, 250, t0 + 100)},
                           {point(-33.856, -151.215, -1234, t0 + 100)}});
}

// The text dump prints these two lines ahead of the track rows, even when there are no tracks, so
// whole-output comparisons add them after headerBlock.
const char tracksHeading[] =
    "*** Tracks Table ***\n"
    "Track    start-time            end-time     (start-end timestamps)"
    "   pt-base/cnt        center        radius\n";

// Builds the header block that the text dump prints first. The point table offset is derived from
// a 72-byte header plus one 48-byte record per track, so 2 tracks give PointTable 168 and 0 tracks
// give 72.
std::string headerBlock(const std::string& path, const char* start, const char* end, int tracks,
                        int points) {
  // The paths come from a temporary directory and stay far below this size; a longer text would be
  // cut by snprintf and the comparison would fail.
  char buf[2048];
  std::snprintf(buf, sizeof buf,
                "*** Header ***\n"
                "Zeru DB file: %s\n"
                "Magic number: zeru\n"
                "Version:      0.20\n"
                "Time epoch:   1990-01-01\n"
                "Start time:   %s\n"
                "End time:     %s\n"
                "TrackTable:   72\n"
                "Tracks        %d\n"
                "PointTable:   %d\n"
                "Points        %d\n"
                "Ivek8         0.000000 0.000000 0.000000\n",
                path.c_str(), start, end, tracks, 72 + 48 * tracks, points);
  return buf;
}

// Splits on '\n' with no empty element after a final newline, so "a\n" gives {"a"} and "a\n\nb\n"
// gives {"a", "", "b"}. Empty text gives no lines, and a dump ending in "\n\n" ends in one empty
// line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t nl = text.find('\n', from);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  return out;
}

// Joins the words with single blanks; it is only used to label SCOPED_TRACE output with the
// arguments of a run.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Compares line by line, so that a failure names the first line that differs.
void expectLines(const std::string& actual, const std::string& expected) {
  const auto a = lines(actual), e = lines(expected);
  // Only the lines both texts have are compared here, each under a trace with its 1-based line
  // number.
  for (std::size_t i = 0; i < a.size() && i < e.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(a[i], e[i]);
  }
  // Extra or missing lines, which the loop above never reaches, show up as a count mismatch.
  EXPECT_EQ(a.size(), e.size());
  // The whole-text check catches what splitting hides, such as a missing final newline: "a" and
  // "a\n" split into the same lines.
  EXPECT_EQ(actual, expected);
}

// -p adds the per-track point tables and -o the overlap check and its total. The timestamps in
// brackets are t0 and t0 + 100. Track 0 takes points 0..1 (base 0, count 2) and track 1 point 2.
// The single-point track has radius 0, and 100 s in tracks prints as 0:01:40.
TEST(Baseview, TextDumpWithPointsAndOverlapCheck) {
  testkit::tempDir dir;
  const std::string db = dir / "two.zeru";
  testkit::writeFile(db, touchingTracks());
  // The path may stand between options.
  const auto r = runTool("baseview", {"-p", db, "-o"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Start and end time are the first and last point times, and there are 2 tracks and 3 points, so
  // PointTable is 72 + 2 * 48 = 168.
  expectLines(r.out,
              headerBlock(db, "2014-02-19 13:35:54", "2014-02-19 13:37:34", 2, 3) + tracksHeading +
                  "  0 2014-02-19 13:35:54 2014-02-19 13:37:34 (761664954 - 761665054)      0    2"
                  "   0.000000    0.010000 1112\n"
                  "  1 2014-02-19 13:37:34 2014-02-19 13:37:34 (761665054 - 761665054)      2    1"
                  " -33.856000 -151.215000 0\n"
                  "*** Track-points Tables ***\n"
                  "point #...\n"
                  "*Track 0, 2 points:\n"
                  "  0   0.000000    0.000000    1.00 2014-02-19 13:35:54 (761664954)\n"
                  "  1   0.000000    0.020000    2.50 2014-02-19 13:37:34 (761665054)\n"
                  "\n"
                  "*Track 1, 1 points:\n"
                  "  0 -33.856000 -151.215000  -12.34 2014-02-19 13:37:34 (761665054)\n"
                  "\n"
                  "\n");
  // Touching tracks are no overlap; the one-point track adds no distance.
  expectLines(r.err,
              "Output of 2 tracks and 3 points completed\n"
              "Start time:   2014-02-19 13:35:54\n"
              "End time:     2014-02-19 13:37:34\n"
              "Time in tracks: 0 days, 0:01:40 h:m:s\n"
              "Distace under all tracks: 2.2 km\n"
              "Time overlaps: 0\n");
}

// Without -p or -o, stdout holds only the header and the track table, and stderr has no overlap
// total.
TEST(Baseview, TextDumpWithoutPoints) {
  testkit::tempDir dir;
  const std::string db = dir / "two.zeru";
  testkit::writeFile(db, touchingTracks());
  const auto r = runTool("baseview", {db});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  // 12 header lines, 2 heading lines and 2 track rows, then the empty line left by the closing
  // "\n\n". Index 15 is track 1's row and index 16 that empty line.
  ASSERT_EQ(out.size(), 17u) << r.out;  // header 12, table 2 + 2, final empty line
  EXPECT_EQ(out[15].substr(0, 4), "  1 ");
  EXPECT_EQ(out[16], "");
  // The points are walked for the totals all the same.
  EXPECT_NE(r.err.find("Output of 2 tracks and 3 points completed\n"), std::string::npos);
  EXPECT_NE(r.err.find("Distace under all tracks: 2.2 km\n"), std::string::npos);
  // Without -o, the overlap total is left out of the summary.
  EXPECT_EQ(r.err.find("Time overlaps"), std::string::npos);
}

// With -g, -p changes nothing, and the path may stand first, last or between the options. Each
// order must give byte-identical output.
TEST(Baseview, GpxListingIsTheSameForEveryOrderOfOptions) {
  testkit::tempDir dir;
  const std::string db = dir / "two.zeru";
  testkit::writeFile(db, touchingTracks());
  // The listing keeps the text dump's two heading lines inside the gpx element. Elevations are
  // shown in metres with two decimals and times as UTC with a 'Z'. Each track is its own trk
  // element followed by an empty line.
  const std::string expected =
      "<gpx version=\"1.0\" creator=\"Solvane baseview\">\n"
      "*** Track-points Tables ***\n"
      "point #...\n"
      "<trk>\n<trkseg>\n"
      "<trkpt lat=\"0.000000\" lon=\"0.000000\"><ele>1.00</ele>"
      "<time>2014-02-19T13:35:54Z</time></trkpt>\n"
      "<trkpt lat=\"0.000000\" lon=\"0.020000\"><ele>2.50</ele>"
      "<time>2014-02-19T13:37:34Z</time></trkpt>\n"
      "</trkseg>\n</trk>\n"
      "\n"
      "<trk>\n<trkseg>\n"
      "<trkpt lat=\"-33.856000\" lon=\"-151.215000\"><ele>-12.34</ele>"
      "<time>2014-02-19T13:37:34Z</time></trkpt>\n"
      "</trkseg>\n</trk>\n"
      "\n"
      "</gpx>\n";
  const std::vector<std::vector<std::string>> orders = {
      {"-g", db}, {"-g", "-p", db}, {"-p", "-g", db}, {db, "-p", "-g"}, {"-g", db, "-p"}};
  for (const auto& args : orders) {
    SCOPED_TRACE(joined(args));
    const auto r = runTool("baseview", args);
    ASSERT_EQ(r.status, 0) << r.err;
    expectLines(r.out, expected);
    // None of these orders has -o, so the summary ends at the distance line.
    EXPECT_EQ(r.err,
              "Output of 2 tracks and 3 points completed\n"
              "Start time:   2014-02-19 13:35:54\n"
              "End time:     2014-02-19 13:37:34\n"
              "Time in tracks: 0 days, 0:01:40 h:m:s\n"
              "Distace under all tracks: 2.2 km\n");
  }
}

// Start times 0, 500, 700, 800: track 1 starts before track 0 ends; track 2
// starts inside track 0 but after track 1 (only neighbours are compared);
// track 3 touches track 2.
TEST(Baseview, OverlapCheckComparesNeighboursOnly) {
  testkit::tempDir dir;
  const std::string db = dir / "overlap.zeru";
  // Each track stays at one position, so the distance total is 0.0 km and only times matter.
  testkit::writeFile(db, viewdb::database({{point(1, 1, 0, t0), point(1, 1, 0, t0 + 1000)},
                                           {point(2, 2, 0, t0 + 500), point(2, 2, 0, t0 + 600)},
                                           {point(3, 3, 0, t0 + 700), point(3, 3, 0, t0 + 800)},
                                           {point(4, 4, 0, t0 + 800), point(4, 4, 0, t0 + 900)}}));
  // sizeof counts the closing NUL, so sizeof overlapLine - 1 is the length of the printed line.
  const char overlapLine[] = "*Tracks 0, 1: time overlp.\n";
  // checked tells whether -o is among the arguments; before is the text that must follow the
  // overlap line directly, which places the line in the output.
  struct {
    std::vector<std::string> args;
    bool checked;
    std::string before;  // the overlap line comes right ahead of this track text
  } const rows[] = {
      {{"-o", db}, true, "\n"},  // no point lines: only the final empty line follows
      {{db, "-p", "-o"}, true, "*Track 1, 2 points:\n"},
      {{"-o", "-g", db}, true, "<trk>\n<trkseg>\n<trkpt lat=\"2.000000\""},
      {{db}, false, ""},
      {{"-p", db}, false, ""},
      {{"-g", db}, false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(joined(row.args));
    const auto r = runTool("baseview", row.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t at = r.out.find(overlapLine);
    // find equals rfind only when the text occurs at most once; both are npos when it is absent.
    EXPECT_EQ(r.out.find("time overlp."), r.out.rfind("time overlp.")) << "one overlap only";
    // Without -o, the overlap line and the overlap total are both absent.
    if (!row.checked) {
      EXPECT_EQ(at, std::string::npos);
      EXPECT_EQ(r.err.find("Time overlaps"), std::string::npos);
      continue;
    }
    ASSERT_NE(at, std::string::npos) << r.out;
    // The overlap line is printed right ahead of track 1's text in each mode. In the plain dump
    // that is the final empty line.
    EXPECT_EQ(r.out.substr(at + sizeof overlapLine - 1, row.before.size()), row.before);
    // The time in tracks is the sum of the track lengths, 1000 + 100 + 100 + 100 = 1300 s =
    // 0:21:40. Only the pair 0/1 counts as an overlap.
    EXPECT_NE(r.err.find("Time in tracks: 0 days, 0:21:40 h:m:s\nDistace under all tracks: 0.0 km\n"
                         "Time overlaps: 1\n"),
              std::string::npos)
        << r.err;
  }
}

// The length in seconds is split into days and h:m:s with unpadded hours. For example 55445 = 15 *
// 3600 + 24 * 60 + 5 gives 15:24:05, and 86400 + 18245 gives 1 day plus 5:04:05.
TEST(Baseview, TimeInTracksSplitsIntoDaysAndClockTime) {
  struct {
    std::uint32_t length;  // seconds from the first to the last point
    const char* text;
  } const rows[] = {
      {86400, "1 days, 0:00:00"},       // exactly one day
      {86399, "0 days, 23:59:59"},
      {55445, "0 days, 15:24:05"},
      {86400 + 18245, "1 days, 5:04:05"},  // hours without padding
  };
  testkit::tempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // One point every 300 s, all at one position: no distance.
    std::vector<gpsLoc> run;
    // Points fall at 0, 300, … up to the last multiple of 300 below the length, and the closing
    // point adds the exact end. For 86400 that is 288 points at 0..86100, then one at 86400.
    for (std::uint32_t t = 0; t < row.length; t += 300) run.push_back(point(46, 14, 0, t0 + t));
    run.push_back(point(46, 14, 0, t0 + row.length));
    // The same file is rewritten for each row; every run reads the bytes just written.
    const std::string db = dir / "day.zeru";
    testkit::writeFile(db, viewdb::database({run}));
    const auto r = runTool("baseview", {db});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::string("Time in tracks: ") + row.text + " h:m:s\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Distace under all tracks: 0.0 km\n"), std::string::npos) << r.err;
  }
}

// With no tracks, the header keeps the writer's start values, start 0xFFFFFFFF and end 0. They
// print as the 2126 and 1990-01-01 dates, with the hour padded by a blank. PointTable equals the
// 72-byte header.
TEST(Baseview, DatabaseWithoutTracks) {
  testkit::tempDir dir;
  const std::string db = dir / "none.zeru";
  testkit::writeFile(db, viewdb::database({}));
  const auto r = runTool("baseview", {"-o", db, "-p"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The dump ends after the points heading with one empty line; there are no track rows and no
  // point tables.
  expectLines(r.out, headerBlock(db, "2126-02-06  6:28:15", "1990-01-01  0:00:00", 0, 0) +
                         tracksHeading + "*** Track-points Tables ***\npoint #...\n\n");
  // All totals are zero, and -o still prints its total.
  expectLines(r.err,
              "Output of 0 tracks and 0 points completed\n"
              "Start time:   2126-02-06  6:28:15\n"
              "End time:     1990-01-01  0:00:00\n"
              "Time in tracks: 0 days, 0:00:00 h:m:s\n"
              "Distace under all tracks: 0.0 km\n"
              "Time overlaps: 0\n");
  // -g on an empty database prints only the gpx element and the points heading.
  const auto g = runTool("baseview", {"-g", db});
  ASSERT_EQ(g.status, 0) << g.err;
  EXPECT_EQ(g.out,
            "<gpx version=\"1.0\" creator=\"Solvane baseview\">\n"
            "*** Track-points Tables ***\npoint #...\n</gpx>\n");
}

// Each damaged or absent file must fail in both output modes with status 1 and nothing on stdout.
// The fatal line starts with the tool's source location, names the path in brackets and holds the
// row's message.
TEST(Baseview, RefusesFilesThatAreNoSoundDatabase) {
  testkit::tempDir dir;
  for (const auto& row : viewdb::badFiles()) {
    SCOPED_TRACE(row.note);
    // For the directory row this returns the directory itself; absent.zeru is named but never
    // written.
    const std::string path = viewdb::placeBadFile(dir, row);
    for (const char* mode : {"-p", "-g"}) {
      const auto r = runTool("baseview", {mode, path});
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.out, "");
      // rfind with position 0 succeeds only at index 0, which makes it a starts-with test.
      EXPECT_EQ(r.err.rfind("Error baseview.cpp(", 0), 0u) << r.err;
      EXPECT_NE(r.err.find("file [" + path + "] "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    }
  }
}

TEST(Baseview, CommandLine) {
  const char usage[] =
      "Usage: baseview [options] inputFile [options]\n"
      "  inputFile:  .zeru database file\n"
      "Options:\n"
      " -g track-points (as .gpx-like file)\n"
      " -h (help) to print this usage help and exit\n"
      " -o perform track time overlap check\n"
      " -p include points in text dump)\n"
      " -v (version) to print version information and exit\n";
  // -h and -v end the run before the missing input is looked at.
  auto r = runTool("baseview", {"absent.zeru", "-h"});
  // -h prints the usage to stderr and exits with 0, even though the input file does not exist.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, usage);

  // The unknown option is reported before -h is reached, so the run fails with status 1 and prints
  // the error and then the usage.
  r = runTool("baseview", {"-q", "-h"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("Error: unexpected option [-q]\n") + usage);

  // -v prints the tool's version, author and build date to stdout and the library versions to
  // stderr.
  r = runTool("baseview", {"absent.zeru", "-v"});
  EXPECT_EQ(r.status, 0);
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 3u) << r.out;
  EXPECT_EQ(out[0], "baseview, version: 0.10");
  EXPECT_EQ(out[1], "Author: Orlind");
  // The build date differs from build to build, so only its prefix is checked.
  EXPECT_EQ(out[2].rfind("Built on: ", 0), 0u);
  EXPECT_EQ(r.err, "KQ library version: 0.20\nTerranum library version:  0.20\n");

  // With options but no path, the fatal message follows the source location, which is why only the
  // text after "): " is matched.
  r = runTool("baseview", {"-o"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("): No input file name given\n"), std::string::npos) << r.err;
}

}  // namespace

// ---- Databases that trailbase builds from GPX -------------------------------

namespace {

// Three points south and west of the equator: two 300 s apart (one track)
// and one four hours earlier (a track of its own). The scanner stores
// trunc((metres + 0.005) * 100) centimetres: -12.34 m becomes -1233.
const char southWestGpx[] =
    "<gpx><trk><trkseg>\n"
    "<trkpt lat=\"-33.856\" lon=\"-151.215\"><ele>-12.34</ele><time>2014-02-19T13:35:54Z</time></trkpt>\n"
    "<trkpt lat=\"-33.857\" lon=\"-151.216\"><ele>-3.456</ele><time>2014-02-19T13:40:54Z</time></trkpt>\n"
    "<trkpt lat=\"-0.5\" lon=\"-0.25\"><ele>0</ele><time>2014-02-19T09:46:00Z</time></trkpt>\n"
    "</trkseg></trk></gpx>\n";

TEST(BaseviewOnTrailbase, PointsOfABuiltDatabase) {
  // These tests need the trailbase binary and are skipped without it.
  if (!testkit::exists(testkit::binPath("trailbase")))
    GTEST_SKIP() << "bin/trailbase is not built";
  testkit::tempDir dir;
  testkit::writeFile(dir / "sw.gpx", southWestGpx);
  const std::string db = dir / "sw.zeru";
  // trailbase reads the GPX file and writes the database to the second path.
  const auto b = runTool("trailbase", {dir / "sw.gpx", db});
  ASSERT_EQ(b.status, 0) << b.err;
  const auto r = runTool("baseview", {"-p", "-o", db});
  ASSERT_EQ(r.status, 0) << r.err;
  // trailbase sorts the tracks by start: the single morning point first.
  const std::string points =
      "*Track 0, 1 points:\n"
      "  0  -0.500000   -0.250000    0.00 2014-02-19  9:46:00 (761651160)\n"
      "\n"
      "*Track 1, 2 points:\n"
      "  0 -33.856000 -151.215000  -12.33 2014-02-19 13:35:54 (761664954)\n"
      "  1 -33.857000 -151.216000   -3.45 2014-02-19 13:40:54 (761665254)\n"
      "\n"
      "\n";
  // The point tables are the tail of stdout; the size check keeps substr from starting before the
  // text. By the scanner's rounding, -3.456 m becomes trunc(-345.1) = -345 cm, shown as -3.45.
  ASSERT_GE(r.out.size(), points.size());
  expectLines(r.out.substr(r.out.size() - points.size()), points);
  // Track 1 takes points 1..2 (base 1, count 2), and its centre lies midway between its two
  // points. The radius is not checked.
  EXPECT_NE(r.out.find("  1 2014-02-19 13:35:54 2014-02-19 13:40:54 (761664954 - 761665254)      1    2"
                       " -33.856500 -151.215500 "),
            std::string::npos)
      << r.out;
  // Only the two-point track adds time (300 s = 0:05:00) and distance. The points lie 0.001 degree
  // apart in latitude and longitude, about 144 m, shown as 0.1 km.
  EXPECT_NE(r.err.find("Output of 2 tracks and 3 points completed\n"
                       "Start time:   2014-02-19  9:46:00\n"
                       "End time:     2014-02-19 13:40:54\n"
                       "Time in tracks: 0 days, 0:05:00 h:m:s\n"
                       "Distace under all tracks: 0.1 km\n"
                       "Time overlaps: 0\n"),
            std::string::npos)
      << r.err;
}

// The GPX-like listing (blank-padded hours included: the example day starts
// at 8:00) is read back by trailbase's own scan: a database built from it
// lists the same points again. Only above sea level: the scanner's rounding
// of elevations moves a negative one up by 1 cm on each pass.
TEST(BaseviewOnTrailbase, GpxListingRebuildsTheSameDatabase) {
  if (!testkit::exists(testkit::binPath("trailbase")))
    GTEST_SKIP() << "bin/trailbase is not built";
  testkit::tempDir dir;
  {
    // The first database is built from the whole examples/gpx directory in the source tree.
    const std::string input = std::string(SOLVANE_SOURCE_DIR) + "/examples/gpx/";
    ASSERT_EQ(runTool("trailbase", {input, dir / "first.zeru"}).status, 0);
    const auto first = runTool("baseview", {"-g", dir / "first.zeru"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The -g listing of the first database is the GPX input for the second.
    testkit::writeFile(dir / "listing.gpx", first.out);
    ASSERT_EQ(runTool("trailbase", {dir / "listing.gpx", dir / "second.zeru"}).status, 0);
    const auto second = runTool("baseview", {"-g", dir / "second.zeru"});
    ASSERT_EQ(second.status, 0) << second.err;
    // The stderr summaries (counts, times and distance) must match as well as the listings.
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(second.err, first.err);
  }
}

}  // namespace
