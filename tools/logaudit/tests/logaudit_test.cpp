// Whole-program tests of logaudit on small GPX directories: the findings
// and their order, every stop with its message, the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolrun.h"

using testkit::runTool;
using testkit::tempDir;
using testkit::writeFile;

namespace {

std::string point(const std::string& time, const char* open = "<trkpt ",
                  const char* close = "</trkpt>") {
  return std::string("  ") + open + "lat=\"46.05\" lon=\"14.51\"><ele>295.4</ele><time>" + time +
         "</time>" + close + "\n";
}

// "hh:mm:ss" on 2014-02-19, or a whole time-stamp.
std::string at(const std::string& time) {
  return time.size() == 8 ? "2014-02-19T" + time + "Z" : time;
}

std::string gpx(const std::vector<std::string>& times) {
  std::string text = "<?xml version=\"1.0\"?>\n<gpx><trk><trkseg>\n";
  for (const auto& t : times) text += point(at(t));
  return text + "</trkseg></trk></gpx>\n";
}

// A directory <tmp>/logs/ with the given files.
std::string makeLogs(const tempDir& tmp, const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string dir = tmp / "logs";
  testkit::makeDir(dir);
  for (const auto& f : files) writeFile(dir + "/" + f.first, f.second);
  return dir + "/";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(Logaudit, FindingsInOrderOfEarliestTime) {
  tempDir tmp;
  std::string upper;  // capital opening tags are not track points
  for (const char* t : {"10:00:00", "10:00:01", "10:00:02"})
    upper += point(at(t), "<TRKPT ", "</trkpt>");
  std::string anyCaseClose;  // closing tags match in any case
  for (const char* t : {"11:00:00", "11:30:00"}) anyCaseClose += point(at(t), "<trkpt ", "</TrKpT>");
  const std::string dir = makeLogs(tmp, {
      {"a_late.gpx", gpx({"2060-01-01T00:00:00Z", "2060-01-01T01:00:00Z"})},  // past 2^31 s
      {"b_x.gpx", gpx({"09:05:03", "10:30:00", "12:00:00"})},
      {"c_y.gpx", "<gpx>" + anyCaseClose + "</gpx>"},                  // overlaps b_x
      {"d_z.gpx", gpx({"11:45:00", "13:00:00"})},      // overlaps b_x two places back only
      {"e_touch.GPX", gpx({"13:00:00", "14:00:00"})},  // begins as d_z ends: no overlap
      {"f_zero.gpx", gpx({"15:00:00", "15:00:00"})},
      {"g_one.gpx", gpx({"16:00:00"})},
      {"h_epoch.gpx", gpx({"1990-01-01T00:00:00Z", "1990-01-01T00:00:00Z"})},  // latest is 0
      {"i_upper.gpx", "<gpx>" + upper + "</gpx>"},  // no points: sorts last
      {"notes.txt", "not a log"},
  });
  auto r = runTool("logaudit", {dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "File h_epoch: No valid track point times found\n"
            "Files b_x \t(2014-02-19  9:05:03 to 2014-02-19 12:00:00),\n"
            "      c_y \t(2014-02-19 11:00:00 to 2014-02-19 11:30:00): Time overlap\n"
            "File f_zero (2014-02-19 15:00:00,2014-02-19 15:00:00): Zero time increment?\n"
            "File g_one: Fewer than two track points\n"
            "File i_upper: Fewer than two track points\n");
  EXPECT_EQ(r.err, "Traversing directory [" + dir + "]\nFound 9 .gpx files\n"
                   "Files examined: 9, error found: 5\n");

  // Nothing to report: no standard output, a zero count.
  tempDir clean;
  auto quiet = runTool("logaudit", {makeLogs(clean, {{"a.gpx", gpx({"10:00:00", "11:00:00"})},
                                                     {"b.gpx", gpx({"11:00:00", "12:00:00"})}})});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_TRUE(contains(quiet.err, "Files examined: 2, error found: 0\n"));
}

// A malformed track point stops the run with the byte offset of its tag.
TEST(Logaudit, BadPointStopsWithItsOffset) {
  const std::string good = "<gpx>\n" + point(at("10:00:00")) + point(at("10:00:10"));
  const std::string head = "<trkpt lat=\"1\" lon=\"2\"><time>2014-02-19T10:00:20Z</time>";
  // The end tag must begin less than 64 KiB (the element window) after the
  // start of the tag.
  const std::string padLast = head + std::string(65535 - head.size(), 'x');
  struct {
    const char* note;
    std::string before, element;
    bool fails;
  } const rows[] = {
      {"no time", good, "<trkpt lat=\"1\" lon=\"2\"></trkpt>", true},
      {"zone offset beyond 14 hours", good, "<trkpt lat=\"1\" lon=\"2\"><time>2014-02-19T13:35:54+15:00</time></trkpt>", true},
      {"no lat", good, "<trkpt lon=\"2\"><time>2014-02-19T10:00:20Z</time></trkpt>", true},
      {"no lon", good, "<trkpt lat=\"1\"><time>2014-02-19T10:00:20Z</time></trkpt>", true},
      {"lat ends its line", good, "<trkpt lat=\"1\"\n lon=\"2\"><time>2014-02-19T10:00:20Z</time></trkpt>", true},
      {"end tag 65536 bytes on", good, padLast + "x</trkpt>", true},
      {"end tag 65535 bytes on", good, padLast + "</trkpt>", false},
      {"next element before the end tag", good, head + point(at("10:00:30")), true},
      {"file ends inside the element", good, head, true},
      {"file ends after the tag", good, "<trkpt ", true},
      {"bad point at offset 0", "", "<trkpt lat=\"1\" lon=\"2\"></trkpt>" + good, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    tempDir tmp;
    const std::string dir = makeLogs(tmp, {{"a.gpx", gpx({"08:00:00", "09:00:00"})},
                                           {"bad.gpx", r.before + r.element}});
    auto res = runTool("logaudit", {dir});
    if (!r.fails) {
      EXPECT_EQ(res.status, 0) << res.err;
      continue;
    }
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, "");
    EXPECT_TRUE(contains(res.err, "logaudit.cpp("));
    EXPECT_TRUE(contains(res.err, "): file [" + dir + "/bad.gpx] parsing error (incomplete track "
                                  "point record?) " + std::to_string(r.before.size()) +
                                  " bytes from start.\n"))
        << res.err;
  }
}

TEST(Logaudit, Stops) {
  tempDir tmp;
  const std::string two = gpx({"10:00:00", "11:00:00"});
  struct {
    const char* note;
    std::vector<std::pair<std::string, std::string>> files;
    std::string message;
    bool fewerThanTwo;
  } const rows[] = {
      {"no files", {{"a.txt", two}}, "Found 0 .gpx files\n", true},
      {"one file", {{"a.gpx", two}}, "Found 1 .gpx files\n", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    tempDir t;
    auto res = runTool("logaudit", {makeLogs(t, r.files)});
    EXPECT_EQ(res.status, 1);
    EXPECT_TRUE(contains(res.err, r.message)) << res.err;
    if (r.fewerThanTwo) {
      EXPECT_TRUE(contains(res.err, "): Given directory contains fewer than two .gpx files.\n"));
    }
  }

  // A name without a trailing separator is a single file, even a directory.
  const std::string dir = makeLogs(tmp, {{"a.gpx", two}, {"b.gpx", two}});
  const std::string bare = dir.substr(0, dir.size() - 1);
  auto single = runTool("logaudit", {bare});
  EXPECT_EQ(single.status, 1);
  EXPECT_EQ(single.err.find("Reading single file? [" + bare + "]\nError logaudit.cpp("), 0u);
  EXPECT_TRUE(contains(single.err,
                       "): Given name [" + bare + "] is that of a single file, not of a directory.\n"));

  // A directory name longer than the path buffers is refused as too long,
  // not as a single file (cut at 1023 it would lose its trailing separator).
  const std::string deep = tmp / std::string(1100, 'd') + "/";
  auto tooLong = runTool("logaudit", {deep});
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_TRUE(contains(tooLong.err, "): Invalid input file or directory name [" + deep + "] (name longer than 1023 characters)\n"))
      << tooLong.err;
  EXPECT_FALSE(contains(tooLong.err, "single file")) << tooLong.err;

  auto missing = runTool("logaudit", {tmp / "nowhere/"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(contains(missing.err, "): directory [" + tmp / "nowhere/] traverse init error: 1 (no such file)\n"));

  auto none = runTool("logaudit", {});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(contains(none.err, "): No input file or directory name given\n"));
}

TEST(Logaudit, Frame) {
  auto help = runTool("logaudit", {"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "");
  EXPECT_EQ(help.err,
            "Usage: logaudit [options] inputDir/File [options]\n"
            "  inputDir/File:  .gpx file or a directory with a collection of .gpx files\n"
            "Options:\n"
            " -h (help) to print this usage help and exit\n"
            " -v (version) to print version information and exit\n");
  auto bad = runTool("logaudit", {"-q", "-h"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.find("Error: unexpected option [-q]\nUsage: logaudit"), 0u);

  // The first three banner lines on standard output, the library lines on
  // standard error; -v after the name still wins.
  auto version = runTool("logaudit", {"nowhere/", "-v"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.find("logaudit, version: 0.10\nAuthor: Orlind\nBuilt on: "), 0u);
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 3);
  EXPECT_EQ(version.err, "KQ library version: 0.20\nTerranum library version:  0.20\n");
}
