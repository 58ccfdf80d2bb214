// The whole workflow, GPX track logs -> trailbase -> geostamp, and geostamp's
// own frame: options, line rules, every result case and fatal case, and
// damaged or hostile databases.
//
// The tracks run along the equator, where geodetic and geocentric latitude
// agree and the chord between two points at longitudes a and b is
// 2 sin(|b - a| / 2): every position, elevation and error estimate below is
// worked out by hand from the blend and error rules, not by the library.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <sstream>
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

std::string unline(const std::string& err) {
  return std::regex_replace(err, std::regex(R"(Error geostamp\.cpp\(\d+\): )"), "Error: ");
}

const std::uint32_t T = gpxfix::secs(2014, 2, 19, 12, 0, 0);

// Five tracks on the equator. Gaps and facing end points:
//   A-B 3599 s, 0.0448 deg (4981.5 m): bridged
//   B-C 3600 s, 0.0010 deg (111 m):    too long
//   C-D 1000 s, 0.0451 deg (5014.9 m): too wide
//   D-E 1000 s, 0.0448 deg (4981.5 m): bridged
// A and B stand in one file, C, D and E in another (directory mode).
const std::vector<pt> fileOne = {
    {0, 0.000, 100, T},        {0, 0.010, 200, T + 100},  {0, 0.020, 300, T + 200},   // A
    {0, 0.0648, 400, T + 3799}, {0, 0.0658, 500, T + 3899},                         // B
};
const std::vector<pt> fileTwo = {
    {0, 0.0668, 600, T + 7499}, {0, 0.0678, 700, T + 7599},  // C
    {0, 0.1129, 800, T + 8599}, {0, 0.1139, 900, T + 8699},  // D
    {0, 0.1587, 1000, T + 9699},                             // E
};

// Builds world.zeru in `tmp` from the two files above.
void buildWorld(const testkit::tempDir& tmp) {
  testkit::makeDir(tmp / "logs");
  writeFile(tmp / "logs/one.gpx", gpxfix::doc(fileOne));
  writeFile(tmp / "logs/two.gpx", gpxfix::doc(fileTwo));
  auto r = runTool("trailbase", {"logs/", "world.zeru"}, "", "", tmp.path());
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_NE(r.err.find("Phase 1 done, 5 tracks 10 points (0 failed)"), std::string::npos) << r.err;
}

std::string line(const std::string& name, std::uint32_t t) { return name + " " + gpxfix::text(t) + "\n"; }

const double meanRadius = (2 * 6378137.0 + 6356752.31414) / 3;
double metres(double degrees) { return meanRadius * 2 * std::sin(degrees * 3.141592653589793 / 360); }

std::string located(const char* name, double lon, double ele, double error) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "\"%s\" \"%10.6f %11.6f\" %6.1f %4.1f\n", name, 0.0, lon, ele, error);
  return buf;
}

TEST(GeostampWorkflow, EveryResultCase) {
  testkit::tempDir tmp;
  buildWorld(tmp);
  const double w = 1800.0 / 3599;  // weight in the A-B gap
  struct {
    const char* name;
    std::uint32_t t;
    std::string result;
  } const rows[] = {
      {"before", T - 1, "\"before\" \"unknown (Time before the first track)\"\n"},
      {"first", T, located("first", 0, 100, 5)},  // the database's first time is inside
      // halfway between two points: error 5 m + a quarter of half the step
      {"mid", T + 50, located("mid", 0.005, 150, 5 + metres(0.01) / 8)},
      {"lastOfA", T + 200, located("lastOfA", 0.02, 300, 5)},  // a track's last point
      // across the 3599 s gap: elevation 30000 + trunc(w * 10000) cm, error * -5
      {"gapAB", T + 2000,
       located("gapAB", 0.02 + 0.0448 * w, 350.01, -5 * (5 + metres(0.0448) * 0.25 * (1 - w)))},
      {"gapBC", T + 3899 + 1800, "\"gapBC\" \"unknown (Between tracks, large gap)\"\n"},
      {"gapCD", T + 7599 + 500, "\"gapCD\" \"unknown (Between tracks, large gap)\"\n"},
      {"gapDE", T + 8699 + 500, located("gapDE", 0.1363, 950, -5 * (5 + metres(0.0448) / 8))},
      {"end", T + 9699, located("end", 0.1587, 1000, 5)},  // the database's last time
      {"after", T + 9700, "\"after\" \"unknown (Time after the last track)\"\n"},
  };
  std::string list, expect;
  for (const auto& row : rows) {
    list += line(row.name, row.t);
    expect += row.result;
  }
  writeFile(tmp / "list.txt", list);
  auto r = runTool("geostamp", {"-x=world.zeru", "list.txt"}, "", "", tmp.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expect);
  EXPECT_EQ(r.err, "Object names and time-stamps from [list.txt]\n"
                   "Finished, located: 6, not located: 2\n");
}

// The clock offset, the minutes format, the EXIF form in quotes, fields
// separated by a comma, and lines that are skipped.
TEST(GeostampWorkflow, OptionsAndLineForms) {
  testkit::tempDir tmp;
  buildWorld(tmp);
  const std::string mid = located("mid", 0.005, 150, 5 + metres(0.01) / 8);
  struct {
    const char* note;
    std::vector<std::string> args;
    std::string list, out, err;
  } const rows[] = {
      {"-d positive: camera an hour behind", {"-d=3600"}, line("mid", T + 50 - 3600), mid,
       "Object times + 3600 seconds are UTC times\n"},
      {"-d negative", {"-d-3600"}, line("mid", T + 50 + 3600), mid,
       "Object times + -3600 seconds are UTC times\n"},
      {"-d=0 prints no delta line", {"-d=0"}, line("mid", T + 50), mid, ""},
      {"-d with a plus sign", {"-d=+3600"}, line("mid", T + 50 - 3600), mid,
       "Object times + 3600 seconds are UTC times\n"},
      {"-m: degrees and decimal minutes", {"-m"}, line("mid", T + 50),
       "\"mid\" \"  0:00.000    0:00.300\"  150.0 144.0\n", ""},
      {"EXIF form in quotes, comma, trailing fields",
       {},
       "'my photo.jpg', \"" + gpxfix::text(T + 50, true) + "\" ignored words\n",
       "\"my photo.jpg\" \"  0.000000    0.005000\"  150.0 144.0\n", ""},
      {"-z: camera times in a zone an hour east of UTC", {"-z=+01:00"}, line("mid", T + 50 + 3600), mid, ""},
      {"a stamp's own offset", {}, "mid 2014-02-19T13:00:50+01:00\n", mid, ""},
      {"an EXIF-form stamp with the photo's offset", {}, "mid \"2014:02:19 13:00:50+01:00\"\n", mid, ""},
      {"-z overrides a stamp's own offset", {"-z=-01:00"}, "mid 2014-02-19T11:00:50+05:00\n", mid, ""},
      {"comments, blank lines, CRLF",
       {},
       "# photos of the day\r\n\n   \t\n   # indented comment\r\nmid " + gpxfix::text(T + 50) + "\r\n\r\n",
       mid,
       ""},
  };
  ASSERT_EQ(5 + metres(0.01) / 8 > 143.95 && 5 + metres(0.01) / 8 < 144.05, true);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.note);
    writeFile(tmp / "list.txt", row.list);
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"list.txt", "-x=world.zeru"});
    auto r = runTool("geostamp", args, "", "", tmp.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err + "Object names and time-stamps from [list.txt]\n"
                                "Finished, located: 1, not located: 0\n");
  }
}

// The split rule as geostamp sees it: points 300 s apart are one track
// (located inside it), 301 s apart two tracks (located across the gap, with
// a negative error), and a failed element between two good points does not
// split them.
TEST(GeostampWorkflow, SplitRuleAndFailedElement) {
  testkit::tempDir tmp;
  const std::string failed = "<trkpt lat=\"0\" lon=\"0.0025\"><time>2014-02-19T12:12:00+15:00</time></trkpt>\n";
  writeFile(tmp / "split.gpx",
            gpxfix::docText(gpxfix::trkpt({0, 0.000, 100, T}) + gpxfix::trkpt({0, 0.001, 100, T + 300}) +
                            gpxfix::trkpt({0, 0.002, 100, T + 601}) + failed +
                            gpxfix::trkpt({0, 0.003, 100, T + 900})));
  auto r = runTool("trailbase", {"split.gpx", "split.zeru"}, "", "", tmp.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("[split.gpx] done; tracks: 2 failed pts: 1\n"), std::string::npos) << r.err;

  writeFile(tmp / "list.txt", line("in300", T + 150) + line("gap301", T + 450) + line("acrossFailed", T + 750));
  r = runTool("geostamp", {"-x=split.zeru", "list.txt"}, "", "", tmp.path());
  EXPECT_EQ(r.status, 0);
  const double step = metres(0.001), wGap = 150.0 / 301, wIn = 149.0 / 299;
  EXPECT_EQ(r.out, located("in300", 0.0005, 100, 5 + step / 8) +
                       located("gap301", 0.001 + 0.001 * wGap, 100, -5 * (5 + step * 0.25 * wGap)) +
                       located("acrossFailed", 0.002 + 0.001 * wIn, 100, 5 + step * 0.25 * wIn));
  EXPECT_EQ(r.err, "Object names and time-stamps from [list.txt]\nFinished, located: 3, not located: 0\n");
}

// A line whose time cannot be read is listed as unknown with a warning
// that names its line, counts as not located, and the run goes on. Lines
// are read whole: a long line is one line, never a located piece and a
// second line.
TEST(GeostampWorkflow, InvalidTimeIsUnknownAndTheRunGoesOn) {
  testkit::tempDir tmp;
  buildWorld(tmp);
  const std::string good = line("mid", T + 50);
  const std::string mid = located("mid", 0.005, 150, 5 + metres(0.01) / 8);
  std::string longLine = "\"mid\" \"" + gpxfix::text(T + 50) + "\"";
  longLine += std::string(300 - longLine.size(), ' ') + "# not a comment: a tail\n";
  struct {
    const char* note;
    std::string list, out, warnings;
    int located, notLocated;
    const char* zone = nullptr;  // -z
  } const rows[] = {
      // Fault guarded: one undated photo ended the run for every photo after it.
      {"an undated photo", "P021b.jpg \"0000:00:00 00:00:00\"\n" + good,
       "\"P021b.jpg\" \"unknown (Invalid time)\"\n" + mid,
       "Warning: invalid object timestamp [0000:00:00 00:00:00], at line 1\n", 1, 1},
      {"no time-stamp after comments and blanks", "# c\n\n  \n  # c\n" + good + "IMG_2.jpg\n",
       mid + "\"IMG_2.jpg\" \"unknown (Invalid time)\"\n", "Warning: invalid object timestamp [], at line 6\n",
       1, 1},
      {"EXIF form without quotes: only the date is taken", good + "IMG_3.jpg " + gpxfix::text(T, true) + "\n",
       mid + "\"IMG_3.jpg\" \"unknown (Invalid time)\"\n",
       "Warning: invalid object timestamp [2014:02:19], at line 2\n", 1, 1},
      {"a long line is one line", longLine + "x yesterday\n" + good,
       mid + "\"x\" \"unknown (Invalid time)\"\n" + mid, "Warning: invalid object timestamp [yesterday], at line 2\n",
       2, 1},
      {"an offset beyond 14 hours is no time-stamp", "a 2014-02-19T12:00:00+15:00\n",
       "\"a\" \"unknown (Invalid time)\"\n",
       "Warning: invalid object timestamp [2014-02-19T12:00:00+15:00], at line 1\n", 0, 1},
      {"a line too long for any list", "x " + std::string(5000, '1') + "\n" + good, mid,
       "Warning: line 1 skipped, longer than 4096 characters\n", 1, 1},
      {"a byte-order mark before the first name", "\xEF\xBB\xBF" + good, mid, "", 1, 0},
      // Fault guarded: the clock-change warning of a later line came out
      // before the warnings of the lines that wait in the batch.
      {"a clock-change warning keeps its line's place", "P1.jpg \"0000:00:00 00:00:00\"\nP2.jpg 2014-10-26T02:30:00\n",
       "\"P1.jpg\" \"unknown (Invalid time)\"\n\"P2.jpg\" \"unknown (Time after the last track)\"\n",
       "Warning: invalid object timestamp [0000:00:00 00:00:00], at line 1\n"
       "Warning [P2.jpg]: 2014-10-26T02:30:00 happened twice (clocks set back): the earlier taken in "
       "Europe/Ljubljana, at line 2\n",
       0, 1, "Europe/Ljubljana"},
  };
  const bool zoneData = testkit::exists("/usr/share/zoneinfo/Europe/Ljubljana") || std::getenv("TZDIR");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.note);
    if (row.zone && !zoneData) continue;  // no time zone data on this system
    writeFile(tmp / "list.txt", row.list);
    std::vector<std::string> args = {"-x=world.zeru", "list.txt"};
    if (row.zone) args.insert(args.begin(), std::string("-z=") + row.zone);
    auto r = runTool("geostamp", args, "", "", tmp.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, "Object names and time-stamps from [list.txt]\n" + row.warnings + "Finished, located: " +
                         std::to_string(row.located) + ", not located: " + std::to_string(row.notLocated) + "\n");
  }
}

// A file that is no object list at all stops with one message and no
// result lines; a list that opens with a few lines of other text does not.
TEST(GeostampWorkflow, AFileThatIsNoListStops) {
  testkit::tempDir tmp;
  buildWorld(tmp);
  std::string story;
  for (int i = 0; i < 100; ++i) story += "word" + std::to_string(i) + " is here\n";
  struct {
    const char* note;
    std::string list;
    bool stops;
  } const rows[] = {
      {"100 lines of other text", story + line("mid", T + 50), true},
      {"a GPX log", gpxfix::doc(fileOne) + story, true},
      {"a database (binary)", readFile(tmp / "world.zeru"), true},
      {"99 lines of other text, then objects", story.substr(story.find("word1 ")) + line("mid", T + 50), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.note);
    writeFile(tmp / "list.txt", row.list);
    auto r = runTool("geostamp", {"-x=world.zeru", "list.txt"}, "", "", tmp.path());
    if (row.stops) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(unline(r.err), "Object names and time-stamps from [list.txt]\n"
                               "Error: Input file [list.txt] is not a list of objects and time-stamps\n");
    } else {
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.out.find("\"word1\" \"unknown (Invalid time)\"\n"), std::string::npos);
      EXPECT_NE(r.err.find("Finished, located: 1, not located: 99\n"), std::string::npos);
    }
  }
}

// A list far longer than one batch, its times in random order: every line
// comes out in input order, as the same line as its time gives in a short
// list in time order, across the batches' ends (names of many lengths fill
// the names' block before the line count); undated lines among them keep
// their places, and so do their warnings.
TEST(GeostampWorkflow, LongListInRandomTimeOrder) {
  testkit::tempDir tmp;
  buildWorld(tmp);
  // One result per time across the whole database and beyond its ends.
  std::vector<std::uint32_t> times;
  for (std::uint32_t t = T - 10; t <= T + 9710; t += 97) times.push_back(t);
  std::string shortList;
  for (std::uint32_t t : times) shortList += line("x", t);
  writeFile(tmp / "short.txt", shortList);
  auto once = runTool("geostamp", {"-x=world.zeru", "short.txt"}, "", "", tmp.path());
  ASSERT_EQ(once.status, 0) << once.err;
  std::map<std::uint32_t, std::string> alone;  // the line of each time, after "\"x\" "
  std::istringstream lines(once.out);
  std::string each;
  for (std::uint32_t t : times) {
    ASSERT_TRUE(std::getline(lines, each));
    alone[t] = each.substr(4) + "\n";
  }
  std::mt19937 random(3);
  std::string list, expectOut, expectErr = "Object names and time-stamps from [list.txt]\n";
  const int count = 150000;
  for (int k = 1; k <= count; ++k) {
    if (k % 997 == 0) {  // an undated line: its warning and unknown line stay in place
      list += "bad" + std::to_string(k) + " yesterday\n";
      expectOut += "\"bad" + std::to_string(k) + "\" \"unknown (Invalid time)\"\n";
      expectErr += "Warning: invalid object timestamp [yesterday], at line " + std::to_string(k) + "\n";
      continue;
    }
    const std::uint32_t t = times[random() % times.size()];
    const std::string name = "IMG_" + std::to_string(k) + std::string(k % 61, 'n');
    list += line(name, t);
    expectOut += "\"" + name + "\" " + alone[t];
  }
  writeFile(tmp / "list.txt", list);
  auto r = runTool("geostamp", {"-x=world.zeru", "list.txt"}, "", "", tmp.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.substr(0, expectErr.size()), expectErr);
  EXPECT_EQ(r.err.compare(expectErr.size(), 19, "Finished, located: "), 0) << r.err.substr(expectErr.size());
  EXPECT_TRUE(r.out == expectOut) << "output differs from the one-by-one lines";
}

// An all-day logger track and a short phone track inside it: a time after
// the short track's end is still inside the long one and is located there;
// only a time after every track is after the last track.
TEST(GeostampWorkflow, OverlappingTracks) {
  testkit::tempDir tmp;
  std::vector<pt> pts;
  for (int i = 0; i <= 10; ++i) pts.push_back({0, 0.001 * i, 100, T + 100u * i});  // T .. T+1000
  pts.push_back({0, 0.5, 200, T + 200});  // 800 s earlier than its predecessor: a new track
  pts.push_back({0, 0.5, 200, T + 300});
  writeFile(tmp / "two.gpx", gpxfix::doc(pts));
  auto r = runTool("trailbase", {"two.gpx", "two.zeru"}, "", "", tmp.path());
  ASSERT_EQ(r.status, 0) << r.err;

  writeFile(tmp / "list.txt", line("inLong", T + 100) + line("inShort", T + 250) +
                                  line("afterShort", T + 500) + line("atEnd", T + 1000) +
                                  line("after", T + 1001));
  r = runTool("geostamp", {"-x=two.zeru", "list.txt"}, "", "", tmp.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, located("inLong", 0.001, 100, 5) + located("inShort", 0.5, 200, 5) +
                       located("afterShort", 0.005, 100, 5) + located("atEnd", 0.01, 100, 5) +
                       "\"after\" \"unknown (Time after the last track)\"\n");
  EXPECT_EQ(r.err, "Object names and time-stamps from [list.txt]\nFinished, located: 4, not located: 0\n");
}

// Databases that are not what they claim: each ends with one clear message
// and status 1 before any result line, and nothing is read outside the file.
TEST(GeostampDatabase, DamagedOrForeignFiles) {
  testkit::tempDir tmp;
  buildWorld(tmp);
  const std::string world = readFile(tmp / "world.zeru");
  ASSERT_EQ(world.size(), 72u + 5 * 48 + 10 * 16);
  auto patch32 = [&](size_t off, std::uint32_t v) {
    std::string b = world;
    for (int i = 0; i < 4; ++i) b[off + i] = char(v >> 8 * i);
    return b;
  };
  const char* notZeru = "Error: file [db.zeru] appears not to be a zeru database\n";
  const char* damaged = "Error: file [db.zeru] is a damaged zeru database: its tables do not fit the file\n";
  struct {
    const char* note;
    std::string bytes;  // empty: no file at all
    const char* err;
  } const rows[] = {
      {"missing", "", "Error: file [db.zeru] mapping error 1 (no such file)\n"},
      {"71 bytes with the magic", world.substr(0, 71), notZeru},
      {"another magic", "Zeru" + world.substr(4), notZeru},
      {"a GPX file", gpxfix::doc(fileOne), notZeru},
      {"cut short by one point", world.substr(0, world.size() - 16), damaged},
      {"header only", world.substr(0, 72), damaged},
      {"track count beyond the file", patch32(28, 0x7FFFFFFF), damaged},
      {"negative point count", patch32(36, 0xFFFFFFFF), damaged},
      {"point table offset beyond the file", patch32(32, 0x7FFFFFF8), damaged},
      {"a track's points beyond the table", patch32(72 + 4 * 48 + 32, 10), damaged},
      {"a track with no points", patch32(72 + 36, 0), damaged},
  };
  writeFile(tmp / "list.txt", line("mid", T + 50));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.note);
    std::remove((tmp / "db.zeru").c_str());
    if (!row.bytes.empty()) writeFile(tmp / "db.zeru", row.bytes);
    auto r = runTool("geostamp", {"-x=db.zeru", "list.txt"}, "", "", tmp.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(unline(r.err), std::string("Object names and time-stamps from [list.txt]\n") + row.err);
  }
}

TEST(GeostampFrame, UsageBannerAndFatalCases) {
  const std::string usage =
      "Usage: geostamp [options] inputFile [options]\n"
      "  inputFile:  text file of objects and their timestamps\n"
      "Options:\n"
      " -d=nnn time delta (camera time + nnn seconds = UTC time)\n"
      " -m to format output in dec. minutes (instead of dec. degrees)\n"
      " -x=\"filename.zeru\" Zeru Database\n"
      " -z=ZONE zone of the camera clock: an offset (+02:00, -0530) or a zone name (Europe/Ljubljana)\n"
      "\n"
      " -h (help) to print this usage help and exit\n"
      " -v (version) to print version information and exit\n";
  auto r = runTool("geostamp", {"-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, usage);
  EXPECT_EQ(r.out, "");
  r = runTool("geostamp", {"-M", "-h"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: unexpected option [-M]\n" + usage);

  // The KQ line goes to standard output, the others to standard error.
  r = runTool("geostamp", {"list.txt", "-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "KQ library version: 0.20\n");
  EXPECT_TRUE(std::regex_match(r.err, std::regex("geostamp, version: 0\\.20\n"
                                                 "Author: Orlind\n"
                                                 "Built on: [A-Z][a-z][a-z] [ 0-9]\\d \\d{4}\n"
                                                 "Terranum library version:  0\\.20\n")))
      << r.err;

  // Fault guarded: a delta with a unit or a colon was taken as its
  // leading number, and one that is no number as 0, without a word.
  for (const char* delta : {"-d=-2h", "-d=+2:00", "-d=abc", "-d=1.5", "-d="}) {
    SCOPED_TRACE(delta);
    r = runTool("geostamp", {delta, "-x=world.zeru", "list.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: time delta [" + std::string(delta + 3) + "] is not a whole number of seconds\n" + usage);
    EXPECT_EQ(r.out, "");
  }

  testkit::tempDir tmp;
  buildWorld(tmp);
  writeFile(tmp / "list.txt", line("mid", T + 50));
  writeFile(tmp / "empty.zeru", "");
  struct {
    std::vector<std::string> args;
    std::string err;
  } const rows[] = {
      {{"list.txt"}, "Error: No .zeru database name (-x=...?) given\n"},
      {{"-x=", "list.txt"}, "Error: No .zeru database name (-x=...?) given\n"},
      {{"-x=world.zeru"}, "Error: No input file name given\n"},
      {{"-d=60", "-x=world.zeru"}, "Object times + 60 seconds are UTC times\nError: No input file name given\n"},
      {{"-x=world.zeru", "nolist.txt"}, "Error: Input file [nolist.txt] open error (no such file)\n"},
      {{"-x=empty.zeru", "list.txt"},
       "Object names and time-stamps from [list.txt]\nError: file [empty.zeru] mapping error 2 (empty file)\n"},
      {{"-x=logs", "list.txt"},
       "Object names and time-stamps from [list.txt]\nError: file [logs] mapping error 1 (is a directory: a folder name ends with '/')\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    r = runTool("geostamp", row.args, "", "", tmp.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(unline(r.err), row.err);
    EXPECT_EQ(r.out, "");
  }

  // A later -x replaces an earlier one; further positional words are ignored.
  r = runTool("geostamp", {"-x=nothing.zeru", "list.txt", "more.txt", "-x=world.zeru"}, "", "", tmp.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, located("mid", 0.005, 150, 5 + metres(0.01) / 8));
}

}  // namespace
