// Whole-tool tests of trailbase: messages, the split rule, the bytes of
// small databases worked out by hand, the directory walk, the samples, and
// that a failed run never touches a database already at the output path.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpxfixture.h"
#include "toolrun.h"

namespace {

using gpxfix::pt;
using testkit::readFile;
using testkit::runTool;
using testkit::writeFile;

// The fatal prefix carries a source line number; tests do not pin it.
std::string unline(const std::string& err) {
  return std::regex_replace(err, std::regex(R"(Error trailbase\.cpp\(\d+\): )"), "Error: ");
}

std::uint32_t u32(const std::string& b, size_t off) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data()) + off;
  return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
std::int32_t i32(const std::string& b, size_t off) { return static_cast<std::int32_t>(u32(b, off)); }
double f64(const std::string& b, size_t off) {
  double d;
  std::memcpy(&d, b.data() + off, 8);  // the suite's platforms are little-endian
  return d;
}

std::vector<std::string> dirNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::uint32_t T0 = gpxfix::secs(2014, 2, 19, 9, 5, 3);  // a morning: blank-padded hour

const char usage[] =
    "Usage: trailbase [options] inputFileDir outZeruFile [options]\n"
    "  inputFileDir:  gpx file or directory with a collection of .gpx files\n"
    "  outZeruFile: name of output (.zeru) file\n"
    "Options:\n"
    " -h (help) to print this usage help and exit\n"
    " -v (version) to print version information and exit\n";

TEST(TrailbaseFrame, UsageAndBanner) {
  auto r = runTool("trailbase", {"-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, usage);
  EXPECT_EQ(r.out, "");

  for (auto args : {std::vector<std::string>{"-q", "-h"}, {"-"}, {"in.gpx", "out.zeru", "-x=1"}}) {
    SCOPED_TRACE(args[0]);
    r = runTool("trailbase", args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: unexpected option [" + args[args.size() == 3 ? 2 : 0] + "]\n" + usage);
  }

  // -v after the arguments still wins over reading any input; all to stderr.
  r = runTool("trailbase", {"missing.gpx", "out.zeru", "-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::regex_match(r.err, std::regex("trailbase, version: 0\\.21\n"
                                                 "Author: Orlind\n"
                                                 "Built on: [A-Z][a-z][a-z] [ 0-9]\\d \\d{4}\n"
                                                 "KQ library version: 0\\.20\n"
                                                 "Terranum library version:  0\\.20\n")))
      << r.err;
}

// Every fatal case of the command line, the walk and the work files, each
// with everything that is printed before it.
TEST(TrailbaseFrame, FatalMessages) {
  testkit::tempDir tmp;
  writeFile(tmp / "good.gpx", gpxfix::doc({{46.05, 14.51, 295.4, T0}}));
  writeFile(tmp / "bad.gpx", gpxfix::docText("<trkpt lat=\"1\" lon=\"2\"></trkpt>\n"
                                         "<trkpt lat=\"1\" lon=\"2\"><time>yesterday</time></trkpt>\n"));
  writeFile(tmp / "far.gpx", gpxfix::docText(
      "<trkpt lat=\"100\" lon=\"2\"><time>2014-02-19T13:35:54Z</time></trkpt>\n"
      "<trkpt lat=\"1\" lon=\"200\"><time>2014-02-19T13:35:55Z</time></trkpt>\n"
      "<trkpt lat=\"1\" lon=\"2\"></trkpt>\n"));
  writeFile(tmp / "old.gpx", gpxfix::docText(
      "<trkpt lat=\"1\" lon=\"2\"><time>1901-02-19T13:35:54Z</time></trkpt>\n"
      "<trkpt lat=\"1\" lon=\"2\"><time>2014-02-19T13:35:55+01:00x</time></trkpt>\n"));
  testkit::makeDir(tmp / "empty");
  writeFile(tmp / "empty/notes.txt", "<trkpt");

  struct {
    std::vector<std::string> args;
    const char* err;
  } const rows[] = {
      {{}, "Error: No input file or directory name given\n"},
      {{""}, "Error: Invalid input file or directory name []\n"},
      {{"good.gpx"}, "Reading single file [good.gpx]\nError: No output file name given\n"},
      {{"good.gpx", "nodir/out.zeru"},
       "Reading single file [good.gpx]\nOutput file: [nodir/out.zeru]\n"
       "Error: Output file [nodir/out.zeru] open error (no such file)\n"},
      {{"good.gpx", "empty"},  // a directory cannot be the output
       "Reading single file [good.gpx]\nOutput file: [empty]\n"
       "Error: Output file [empty] open error (is a directory)\n"},
      // Refused before anything is read (it used to build the whole
      // database, then fail at the rename and leave hidden work files).
      {{"good.gpx", ""},
       "Reading single file [good.gpx]\nOutput file: []\nError: Output file [] open error (empty name)\n"},
      // The log itself as the output (a typo for .zeru) would be replaced.
      {{"good.gpx", "./good.gpx"},
       "Reading single file [good.gpx]\nOutput file: [./good.gpx]\n"
       "Error: Output file [./good.gpx] exists and is not a zeru database; not replaced\n"},
      {{"missing.gpx", "out.zeru"},
       "Reading single file [missing.gpx]\nOutput file: [out.zeru]\n"
       "Error: file [missing.gpx] mapping error 1 (no such file)\n"},
      // A directory named without its trailing separator is taken for a file.
      {{"empty", "out.zeru"},
       "Reading single file [empty]\nOutput file: [out.zeru]\nError: file [empty] mapping error 1 (is a directory: a folder name ends with '/')\n"},
      {{"nodir/", "out.zeru"},
       "Output file: [out.zeru]\nTraversing the directory [nodir/]\n"
       "Error: directory [nodir/] traverse init error: 1 (no such file)\n"},
      // No point at all: the input and its counts are named, no file made.
      {{"empty/", "out.zeru"},
       "Output file: [out.zeru]\nTraversing the directory [empty/]\n"
       "Phase 1 done, 0 tracks 0 points (0 failed)\n"
       "Error: No track point found in [empty/]\n"},
      {{"bad.gpx", "out.zeru"},
       "Reading single file [bad.gpx]\nOutput file: [out.zeru]\nReading [bad.gpx]\n"
       "[bad.gpx] done; tracks: 0 failed pts: 2\n"
       "Phase 1 done, 0 tracks 0 points (2 failed)\n"
       "Error: No track point read from [bad.gpx]: 2 failed, most often: no time\n"},
      // The most common cause among the failed elements.
      {{"far.gpx", "out.zeru"},
       "Reading single file [far.gpx]\nOutput file: [out.zeru]\nReading [far.gpx]\n"
       "[far.gpx] done; tracks: 0 failed pts: 3\n"
       "Phase 1 done, 0 tracks 0 points (3 failed)\n"
       "Error: No track point read from [far.gpx]: 3 failed, most often: position out of range\n"},
      {{"old.gpx", "out.zeru"},
       "Reading single file [old.gpx]\nOutput file: [out.zeru]\nReading [old.gpx]\n"
       "[old.gpx] done; tracks: 0 failed pts: 2\n"
       "Phase 1 done, 0 tracks 0 points (2 failed)\n"
       "Error: No track point read from [old.gpx]: 2 failed, most often: time text not valid\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    auto r = runTool("trailbase", row.args, "", "", tmp.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(unline(r.err), row.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(readFile(tmp / "good.gpx"), gpxfix::doc({{46.05, 14.51, 295.4, T0}}));
  // A failed run creates no database, and no temporary or work file is left behind.
  EXPECT_EQ(dirNames(tmp.path()),
            (std::vector<std::string>{"bad.gpx", "empty", "far.gpx", "good.gpx", "old.gpx"}));
}

// The one-track one-point database, byte by byte: 72 + 48 + 16 = 136 bytes.
// Latitude 0, longitude 0 is the unit vector (1, 0, 0): x is dropped (k = 0),
// both stored components are 0, so the packed words are w0 = k + 1 = 1, w1 = 0.
TEST(TrailbaseDatabase, OnePointByHand) {
  testkit::tempDir tmp;
  const std::uint32_t t = 761664954;  // 2014-02-19T13:35:54Z
  ASSERT_EQ(gpxfix::secs(2014, 2, 19, 13, 35, 54), t);
  writeFile(tmp / "one.gpx", gpxfix::docText("<trkpt lat=\"0\" lon=\"0\"><ele>295.4</ele>"
                                         "<time>2014-02-19T13:35:54Z</time></trkpt>\n"));
  auto r = runTool("trailbase", {"one.gpx", "one.zeru"}, "", "", tmp.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "Reading single file [one.gpx]\n"
            "Output file: [one.zeru]\n"
            "Reading [one.gpx]\n"
            "Track:      1 points (2014-02-19 13:35:54 2014-02-19 13:35:54)\n"
            "[one.gpx] done; tracks: 1 failed pts: 0\n"
            "Phase 1 done, 1 tracks 1 points (0 failed)\n"
            "[one.zeru] database created, size: 136\n");
  EXPECT_EQ(r.out, "");

  std::string expect;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) expect += char(v >> 8 * i & 0xFF);
  };
  // header
  expect += "zeru";
  for (std::uint32_t v : {20u, 0u, 32872u, t, t, 72u, 1u, 120u, 1u, 0u, 0u}) put32(v);
  expect += std::string(24, '\0');  // Ivek8 0, 0, 0
  // track: reserved, times, extent = the point itself with radius 0.0, base 0, count 1, reserved
  for (std::uint32_t v : {0u, 0u, t, t, 1u, 0u, 0u, 0u, 0u, 1u, 0u, 0u}) put32(v);
  // point: packed (1, 0), elevation trunc((295.4 + 0.005) * 100) = 29540 cm, time
  for (std::uint32_t v : {1u, 0u, 29540u, t}) put32(v);
  ASSERT_EQ(expect.size(), 136u);
  EXPECT_EQ(readFile(tmp / "one.zeru"), expect);
  // The work files are gone after a good run.
  EXPECT_EQ(dirNames(tmp.path()), (std::vector<std::string>{"one.gpx", "one.zeru"}));
}

// One file whose tracks stand out of time order. The database holds them by
// start time, each with its own points in file order, and the point table is
// the concatenation in that order. Positions chosen so the packed words are
// known by hand: (0, 0) -> (1, 0); (0, 90 E) -> y dropped (k = 1), w0 = 2;
// the north pole -> z dropped (k = 2), w0 = 3; all stored components 0.
TEST(TrailbaseDatabase, TracksSortedByStartTime) {
  testkit::tempDir tmp;
  std::vector<pt> pts = {
      {0, 90, 1, T0 + 1000},   // track X: one point, last in time
      {90, 0, 2, T0},          // track Y: 1000 s earlier -> new track, first in time
      {0, 0, -3.456, T0 + 500},  // track Z: 500 s later -> new track
      {0, 0, 3.456, T0 + 560},
  };
  writeFile(tmp / "mixed.gpx", gpxfix::doc(pts));
  auto r = runTool("trailbase", {"mixed.gpx", "mixed.zeru"}, "", "", tmp.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Reading single file [mixed.gpx]\n"
                   "Output file: [mixed.zeru]\n"
                   "Reading [mixed.gpx]\n"
                   "Track:      1 points (2014-02-19  9:21:43 2014-02-19  9:21:43)\n"
                   "Track:      1 points (2014-02-19  9:05:03 2014-02-19  9:05:03)\n"
                   "Track:      2 points (2014-02-19  9:13:23 2014-02-19  9:14:23)\n"
                   "[mixed.gpx] done; tracks: 3 failed pts: 0\n"
                   "Phase 1 done, 3 tracks 4 points (0 failed)\n"
                   "[mixed.zeru] database created, size: 280\n");

  std::string db = readFile(tmp / "mixed.zeru");
  ASSERT_EQ(db.size(), 72u + 3 * 48 + 4 * 16);
  EXPECT_EQ(db.substr(0, 4), "zeru");
  EXPECT_EQ(u32(db, 16), T0);         // smallest start
  EXPECT_EQ(u32(db, 20), T0 + 1000);  // largest end
  EXPECT_EQ(i32(db, 24), 72);
  EXPECT_EQ(i32(db, 28), 3);
  EXPECT_EQ(i32(db, 32), 72 + 3 * 48);
  EXPECT_EQ(i32(db, 36), 4);

  struct {
    std::uint32_t start, end;
    std::int32_t w0, base, count;
  } const tracks[] = {{T0, T0, 3, 0, 1}, {T0 + 500, T0 + 560, 1, 1, 2}, {T0 + 1000, T0 + 1000, 2, 3, 1}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    size_t at = 72 + 48 * k;
    EXPECT_EQ(u32(db, at) | u32(db, at + 4) | u32(db, at + 40) | u32(db, at + 44), 0u);
    EXPECT_EQ(u32(db, at + 8), tracks[k].start);
    EXPECT_EQ(u32(db, at + 12), tracks[k].end);
    // Every track sits on one spot: the centre is that packed position, radius 0.
    EXPECT_EQ(i32(db, at + 16), tracks[k].w0);
    EXPECT_EQ(i32(db, at + 20), 0);
    EXPECT_EQ(f64(db, at + 24), 0.0);
    EXPECT_EQ(i32(db, at + 32), tracks[k].base);
    EXPECT_EQ(i32(db, at + 36), tracks[k].count);
  }
  struct {
    std::int32_t w0, ele;
    std::uint32_t t;
  } const points[] = {{3, 200, T0}, {1, -345, T0 + 500}, {1, 346, T0 + 560}, {2, 100, T0 + 1000}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    size_t at = 216 + 16 * i;
    EXPECT_EQ(i32(db, at), points[i].w0);
    EXPECT_EQ(i32(db, at + 4), 0);
    EXPECT_EQ(i32(db, at + 8), points[i].ele);
    EXPECT_EQ(u32(db, at + 12), points[i].t);
  }
}

// A track of two points 0.02 degrees apart along the equator: the bounding
// circle's chord radius is about half the chord between them.
TEST(TrailbaseDatabase, ExtentOfATrack) {
  testkit::tempDir tmp;
  writeFile(tmp / "row.gpx", gpxfix::doc({{0, 0, 0, T0}, {0, 0.01, 0, T0 + 60}, {0, 0.02, 0, T0 + 120}}));
  auto r = runTool("trailbase", {"row.gpx", "row.zeru"}, "", "", tmp.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string db = readFile(tmp / "row.zeru");
  ASSERT_EQ(db.size(), 72u + 48 + 3 * 16);
  // The chord from the middle point to either end: 2 sin(0.01 deg / 2).
  const double halfChord = 2 * std::sin(0.005 * 3.141592653589793 / 180);
  EXPECT_NEAR(f64(db, 72 + 24), halfChord, 1e-8);
  EXPECT_EQ(i32(db, 72 + 16) & 3, 1);  // the centre is near (1, 0, 0): x dropped
}

// The split rule and failed elements, read from the per-track lines.
TEST(TrailbaseSplit, TracksAndFailedElements) {
  auto two = [](std::int32_t step) {
    return gpxfix::trkpt({46, 14, 0, T0}) + gpxfix::trkpt({46, 14, 0, T0 + step});
  };
  // An element with no end before the next element fails alone; the scan
  // goes on at the next element, 500 bytes after its start.
  std::string unended = "<trkpt lat=\"46\" lon=\"14\"><desc>";
  unended += std::string(500 - unended.size(), 'x') + gpxfix::trkpt({46, 14, 0, T0 + 1});
  struct {
    const char* note;
    std::string body;
    std::vector<int> tracks;  // points per track, in file order
    int failed;
  } const rows[] = {
      {"300 s apart: one track", two(300), {2}, 0},
      {"301 s apart: two tracks", two(301), {1, 1}, 0},
      {"300 s earlier: one track", two(-300), {2}, 0},
      {"301 s earlier: two tracks", two(-301), {1, 1}, 0},
      {"a failed element between good points",
       gpxfix::trkpt({46, 14, 0, T0}) + "<trkpt lat=\"46\" lon=\"14\"><time>2014-02-19T09:05:04+15:00</time></trkpt>\n" +
           gpxfix::trkpt({46, 14, 0, T0 + 300}),
       {2},
       1},
      {"an element without end",
       gpxfix::trkpt({46, 14, 0, T0}) + unended + gpxfix::trkpt({46, 14, 0, T0 + 2}),
       {3},
       1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.note);
    testkit::tempDir tmp;
    writeFile(tmp / "s.gpx", gpxfix::docText(row.body));
    auto r = runTool("trailbase", {"s.gpx", "s.zeru"}, "", "", tmp.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string lines;
    int total = 0;
    for (int n : row.tracks) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "Track: %6d points", n);
      lines += buf;
      total += n;
    }
    std::string got;
    std::smatch m;
    std::string err = r.err;
    for (std::regex re("Track: +\\d+ points"); std::regex_search(err, m, re); err = m.suffix()) got += m.str();
    EXPECT_EQ(got, lines);
    EXPECT_NE(r.err.find("[s.gpx] done; tracks: " + std::to_string(row.tracks.size()) +
                         " failed pts: " + std::to_string(row.failed) + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(tmp / "s.zeru").size(), 72u + 48 * row.tracks.size() + 16 * total);
  }
}

// Directory mode: names in byte order whatever their case, paths built with
// a '/' after the directory as given, a track never continuing into the
// next file, other extensions left alone.
TEST(TrailbaseDirectory, WalksTheGpxFiles) {
  testkit::tempDir tmp;
  testkit::makeDir(tmp / "logs");
  writeFile(tmp / "logs/b.gpx", gpxfix::doc({{46, 14, 0, T0 + 60}, {46, 14.001, 0, T0 + 120}}));
  writeFile(tmp / "logs/A.GPX", gpxfix::doc({{46, 14, 0, T0}, {46, 14.001, 0, T0 + 30}}));
  writeFile(tmp / "logs/notes.txt", gpxfix::doc({{46, 14, 0, T0 + 9000}}));
  writeFile(tmp / "logs/c.gpx.bak", gpxfix::doc({{46, 14, 0, T0 + 9000}}));
  writeFile(tmp / "out.zeru", "zeru: an older database");
  ::chmod((tmp / "out.zeru").c_str(), 0640);
  auto r = runTool("trailbase", {"logs/", "out.zeru"}, "", "", tmp.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Output file: [out.zeru]\n"
                   "Traversing the directory [logs/]\n"
                   "Reading [logs//A.GPX]\n"
                   "Track:      2 points (2014-02-19  9:05:03 2014-02-19  9:05:33)\n"
                   "[logs//A.GPX] done; tracks: 1 failed pts: 0\n"
                   "Reading [logs//b.gpx]\n"
                   "Track:      2 points (2014-02-19  9:06:03 2014-02-19  9:07:03)\n"
                   "[logs//b.gpx] done; tracks: 1 failed pts: 0\n"
                   "Phase 1 done, 2 tracks 4 points (0 failed)\n"
                   "[out.zeru] database created, size: 232\n");
  EXPECT_EQ(readFile(tmp / "out.zeru").size(), 232u);
  struct stat st;
  ASSERT_EQ(::stat((tmp / "out.zeru").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced database keeps its mode
  EXPECT_EQ(dirNames(tmp.path()), (std::vector<std::string>{"logs", "out.zeru"}));
}

// A failed run leaves a database already at the output path byte for byte.
TEST(TrailbaseKeepsOutput, FailedRunsLeaveTheOldDatabase) {
  std::string good;
  for (int i = 0; i < 100; ++i) good += gpxfix::trkpt({46, 14 + i * 1e-4, 0, T0 + std::uint32_t(i)});
  // 100 points in one track: points work file 1600 bytes, database 1720.
  struct {
    const char* note;
    std::string input;
    rlim_t sizeLimit;  // a file-size limit: a full disk, or a kill by SIGXFSZ
    const char* err;   // the last line; null: killed by SIGXFSZ
  } const rows[] = {
      {"missing input", "missing.gpx", 0, "Error: file [missing.gpx] mapping error 1 (no such file)\n"},
      {"no points", "nopoints.gpx", 0, "Error: No track point found in [nopoints.gpx]\n"},
      {"work files on a full disk", "good.gpx", 1000,
       "Error: Work file of [out.zeru] write error 27\n"},
      {"database on a full disk", "good.gpx", 1700, "Error: file [out.zeru] write error 27\n"},
      {"killed by a signal while writing", "good.gpx", 1000, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.note);
    testkit::tempDir tmp;
    writeFile(tmp / "good.gpx", gpxfix::docText(good));
    writeFile(tmp / "nopoints.gpx", gpxfix::docText(""));
    const std::string old = "zeru and what the user built last year";
    writeFile(tmp / "out.zeru", old);

    rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    if (row.sizeLimit) {
      // Ignored (and so inherited), the signal turns into a write failing with EFBIG.
      ::signal(SIGXFSZ, row.err ? SIG_IGN : SIG_DFL);
      rlimit lim = {row.sizeLimit, saved.rlim_max};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    auto r = runTool("trailbase", {row.input, "out.zeru"}, "", "", tmp.path());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_DFL);

    if (row.err) {
      EXPECT_EQ(r.status, 1);
      std::string err = unline(r.err);
      EXPECT_EQ(err.substr(err.rfind('\n', err.size() - 2) + 1), row.err) << r.err;
    } else {
      EXPECT_EQ(r.status, 128 + SIGXFSZ);
    }
    EXPECT_EQ(readFile(tmp / "out.zeru"), old);
    EXPECT_EQ(dirNames(tmp.path()),
              (std::vector<std::string>{"good.gpx", "nopoints.gpx", "out.zeru"}));
  }
}

// An output that is a pipe (or a device such as /dev/null) holds no
// database to keep: the database goes into it, and the pipe stays a pipe
// rather than being replaced by a plain file.
TEST(TrailbaseKeepsOutput, PipeOutputIsWrittenInPlace) {
  testkit::tempDir tmp;
  writeFile(tmp / "one.gpx", gpxfix::doc({{0, 0, 0, T0}}));
  const std::string fifo = tmp / "out.zeru";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for reading and writing, the pipe neither blocks the tool's
  // open nor a read after a run that wrote nothing into it.
  int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  auto r = runTool("trailbase", {"one.gpx", "out.zeru"}, "", "", tmp.path());
  EXPECT_EQ(r.status, 0) << r.err;
  char buf[512];
  EXPECT_EQ(::read(fd, buf, sizeof buf), 136);
  ::close(fd);
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(dirNames(tmp.path()), (std::vector<std::string>{"one.gpx", "out.zeru"}));
}

// An output path of 1023 characters leaves no room for the temporary
// file's name in a path buffer. The run stops before any file is opened.
TEST(TrailbaseKeepsOutput, PathTooLongForTheWorkFiles) {
  testkit::tempDir tmp;
  writeFile(tmp / "good.gpx", gpxfix::doc({{46, 14, 0, T0}}));
  std::string path;
  for (int level = 0; level < 5; ++level) {
    path += std::string(200, 'd') + "/";
    testkit::makeDir(tmp / path);
  }
  path += std::string(1023 - path.size(), 'z');
  writeFile(tmp / path, "zeru old");
  auto r = runTool("trailbase", {"good.gpx", path}, "", "", tmp.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(unline(r.err).find("Error: Output file [" + path + "] open error"), std::string::npos);
  EXPECT_EQ(readFile(tmp / path), "zeru old");
}

// Every sample track log: its tracks, points and failed elements as the
// scanning and split rules give them, and a database of the right size, or
// for a log without a single good point a message and no file.
TEST(TrailbaseSamples, EveryGpxSample) {
  const std::string dir = testkit::samplesDir() + "/gpx";
  if (!testkit::exists(dir)) GTEST_SKIP() << "sample folder " << dir << " is absent";
  struct {
    const char* file;
    int tracks, points, failed;
    const char* why;
  } const rows[] = {
      {"gpsbabel_expertgps.gpx", 2, 64, 0, "a gap of over 300 s splits the one track"},
      {"gpsbabel_fitwrite-track.gpx", 2, 52, 12,
       "fractional seconds without 'Z'; 11 empty <trkpt/> elements and one more have no time"},
      {"gpsbabel_tcxtest.gpx", 1, 1202, 0, "CRLF line ends"},
      {"gpscorrelate_timeback.gpx", 1, 4, 0, "time running back 5 s stays in the track"},
      {"gpscorrelate_track7.gpx", 24, 49, 0, "segments and gaps within them"},
      {"gpxgo_file.gpx", 1, 4, 0, ""},
      {"gpxgo_iso8859-1encoded.gpx", 0, 0, 0, "waypoints only"},
      {"gpxgo_visnjan.gpx", 1, 413, 0, ""},
      {"gpxpy_Mojstrovka.gpx", 0, 0, 184, "every point in 1901, before the epoch"},
      {"gpxpy_around-visnjan-with-car.gpx", 1, 104, 0, "one line without a line end"},
      {"gpxpy_cerknicko-jezero-without-elevations.gpx", 5, 295, 1, "the last point has no time"},
      {"gpxpy_cerknicko-jezero.gpx", 5, 296, 0, ""},
      {"gpxpy_korita-zbevnica.gpx", 4, 513, 358, "358 points without time"},
      {"gpxpy_track-with-empty-segment.gpx", 1, 9, 0, ""},
      {"gpxpy_track-with-less-sec-time.gpx", 1, 2, 0, ".000+01:00 times"},
      {"opentracks_gpx_timezone.gpx", 1, 1, 0, "a .179+01:15 time"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    testkit::tempDir tmp;
    const std::string path = dir + "/" + row.file;
    auto r = runTool("trailbase", {path, tmp / "s.zeru"});
    std::string err = unline(r.err);
    EXPECT_NE(err.find("[" + path + "] done; tracks: " + std::to_string(row.tracks) +
                       " failed pts: " + std::to_string(row.failed) + "\n"),
              std::string::npos)
        << err;
    char phase[128];
    std::snprintf(phase, sizeof phase, "Phase 1 done, %d tracks %d points (%d failed)\n", row.tracks,
                  row.points, row.failed);
    EXPECT_NE(err.find(phase), std::string::npos) << err;
    if (row.points > 0) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(readFile(tmp / "s.zeru").size(), 72u + 48 * row.tracks + 16 * row.points);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(err.find("Error: No track point "), std::string::npos) << err;
      EXPECT_FALSE(testkit::exists(tmp / "s.zeru"));
    }
  }
}

}  // namespace
