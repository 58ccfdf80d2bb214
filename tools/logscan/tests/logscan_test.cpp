// Whole-program tests of logscan: every dump kind on one small file, the
// warnings, single-file and directory mode, the frame, and the line counts
// of the sample files against gpsbabel's.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolrun.h"

using testkit::runTool;
using testkit::tempDir;
using testkit::writeFile;

namespace {

// Two waypoints (one with ele and a name, one without either), a named
// track of two segments: a one-line point, a three-line indented point
// whose name is two words, and a point with southern/western values.
const char smallGpx[] =
    "<?xml version=\"1.0\"?>\n"
    "<gpx>\n"
    " <wpt lat=\"46.1\" lon=\"14.2\"><ele>300.5</ele><time>2014-02-19T10:00:00Z</time>"
    "<name>Bled Castle</name></wpt>\n"
    " <wpt lat=\"46.2\" lon=\"14.3\"><time>2014-02-19T10:05:00Z</time></wpt>\n"
    " <trk>\n"
    "  <name>Day out</name>\n"
    "  <trkseg>\n"
    "   <trkpt lat=\"46.05\" lon=\"14.51\"><ele>295.4</ele><time>2014-02-19T13:35:54Z</time></trkpt>\n"
    "   <trkpt lat=\"46.06\" lon=\"14.52\">\n"
    "     <ele>296</ele> <time>2014-02-19T13:36:04Z</time> <name>Summit cross</name>\n"
    "   </trkpt>\n"
    "  </trkseg>\n"
    "  <trkseg>\n"
    "   <trkpt lat=\"-46.07\" lon=\"-14.53\"><time>2014-02-19T13:40:00Z</time></trkpt>\n"
    "  </trkseg>\n"
    " </trk>\n"
    "</gpx>\n";

// Runs logscan on `bytes` written to <tmp>/name with the given options.
testkit::toolResult runOn(const tempDir& dir, const std::string& bytes,
                          std::vector<std::string> options, const std::string& name = "t.gpx") {
  writeFile(dir / name, bytes);
  options.push_back(dir / name);
  return runTool("logscan", options);
}

int countLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

TEST(Logscan, EveryKindOnOneFile) {
  tempDir dir;
  const std::string path = dir / "t.gpx";
  struct {
    const char* option;
    const char* title;
    const char* out;
    int items;
  } const rows[] = {
      {"-t", "Tracks (inventory lines)",
       " 46.050000   14.510000 to -46.070000  -14.530000 \"2014-02-19T13:35:54Z\" to "
       "\"2014-02-19T13:40:00Z\" 2/3 \"Day out\"\n",
       1},
      {"-p", "Track points as \"clean lines\"",
       " 46.050000   14.510000   295.4 \"2014-02-19T13:35:54Z\"\n"
       " 46.060000   14.520000   296.0 \"2014-02-19T13:36:04Z\" \"Summit cross\"\n"
       "-46.070000  -14.530000 UNKNOWN \"2014-02-19T13:40:00Z\"\n",
       3},
      {"-g", "Track points (gpx-like lines)",
       "<trkpt lat=\"46.05\" lon=\"14.51\"><ele>295.4</ele><time>2014-02-19T13:35:54Z</time></trkpt>\n"
       "<trkpt lat=\"46.06\" lon=\"14.52\"><ele>296</ele><time>2014-02-19T13:36:04Z</time>"
       "<name>Summitcross</name></trkpt>\n"
       "<trkpt lat=\"-46.07\" lon=\"-14.53\"><time>2014-02-19T13:40:00Z</time></trkpt>\n",
       3},
      {"-w", "Waypoints as \"clean lines\"",
       " 46.100000   14.200000   300.5 \"2014-02-19T10:00:00Z\" \"Bled Castle\"\n"
       " 46.200000   14.300000 UNKNOWN \"2014-02-19T10:05:00Z\"\n",
       2},
      {"-u", "Waypoints (gpx-like lines)",
       "<wpt lat=\"46.1\" lon=\"14.2\"><ele>300.5</ele><time>2014-02-19T10:00:00Z</time>"
       "<name>BledCastle</name></wpt>\n"
       "<wpt lat=\"46.2\" lon=\"14.3\"><time>2014-02-19T10:05:00Z</time></wpt>\n",
       2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.option);
    auto res = runOn(dir, smallGpx, {r.option});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, r.out);
    EXPECT_EQ(res.err, "Reading single file [" + path + "]\nExtracting " + r.title +
                           "\nReading: [" + path + "]\nDone, 1 files, " +
                           std::to_string(r.items) + " items extracted\n");
  }
}

TEST(Logscan, DefaultKindAndLastOptionWins) {
  tempDir dir;
  auto deflt = runOn(dir, smallGpx, {});
  auto tracks = runOn(dir, smallGpx, {"-p", "-t"});
  auto after = runOn(dir, smallGpx, {"-t", "-g"});  // options may follow the name too
  EXPECT_EQ(deflt.out, tracks.out);
  EXPECT_NE(deflt.out.find("2/3"), std::string::npos);
  EXPECT_EQ(after.out.substr(0, 7), "<trkpt ");
  auto late = runTool("logscan", {dir / "t.gpx", "-w"});
  EXPECT_EQ(countLines(late.out), 2);
}

TEST(Logscan, Warnings) {
  tempDir dir;
  // The second track lacks its end tag: one warning, the first is dumped.
  auto open = runOn(dir,
                    "<trk><name>a</name><trkseg><trkpt lat=\"1\" lon=\"2\"></trkpt></trkseg></trk>\n"
                    "<trk><name>b</name><trkseg><trkpt lat=\"3\" lon=\"4\"></trkpt></trkseg>\n",
                    {"-t"});
  EXPECT_EQ(open.status, 0);
  EXPECT_EQ(countLines(open.out), 1);
  EXPECT_NE(open.err.find("Warning: can't find closing XML tag of [<trk><]\n"
                          "Done, 1 files, 1 items extracted\n"),
            std::string::npos)
      << open.err;

  // lat ends its line: the field reader stops there, so lon is never read.
  const std::string atLineEnd =
      "<trkpt lat=\"1\" lon=\"2\"></trkpt>\n"
      "<trkpt lat=\"46.06\"\n lon=\"14.52\"><time>x</time></trkpt>\n"
      "<trkpt lat=\"5\" lon=\"6\"></trkpt>\n";
  auto line = runOn(dir, atLineEnd, {"-p"});
  EXPECT_EQ(line.status, 0);
  EXPECT_EQ(countLines(line.out), 2);
  const std::string at = std::to_string(atLineEnd.find("<trkpt lat=\"46"));
  EXPECT_NE(line.err.find("Warning: error (1) in gpx file at character " + at +
                          " [<trkpt lat=\"46.06\"\n ...]\nDone, 1 files, 2 items extracted\n"),
            std::string::npos)
      << line.err;
  // The same point under -g is only copied.
  EXPECT_EQ(countLines(runOn(dir, atLineEnd, {"-g"}).out), 3);

  // Not recognised: a track start tag with attributes, an upper-case point.
  auto none = runOn(dir, "<trk id=\"1\"><TRKPT lat=\"1\" lon=\"2\"></TRKPT></trk>", {"-p"});
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("Done, 1 files, 0 items extracted\n"), std::string::npos);
  EXPECT_EQ(runOn(dir, "<trk id=\"1\"><name>x</name></trk>", {"-t"}).out, "");
}

// Files cut off anywhere: no read beyond the file (the sanitizer build maps
// each file right before an inaccessible page), and a cut item is reported
// like a missing end tag.
TEST(Logscan, TruncatedFiles) {
  tempDir dir;
  const std::string whole = smallGpx;
  struct {
    const char* option;
    std::size_t cut;    // bytes kept
    const char* quoted;  // text of the warning, cut at the end of the file
  } const rows[] = {
      {"-p", whole.find("<trkpt lat=\"-46") + 15, "<trkpt"},  // inside lat="-46.07"
      {"-t", whole.find("<trk>") + 5, "<trk>"},               // file ends with the start tag
      {"-w", whole.find("<wpt lat=\"46.2") + 6, "<wpt l"},
      {"-u", whole.find("<wpt lat=\"46.2") + 5, "<wpt "},
      {"-g", whole.find("</trkpt>") + 7, "<trkpt"},          // cut inside the end tag
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.option);
    auto res = runOn(dir, whole.substr(0, r.cut), {r.option});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_NE(res.err.find(std::string("Warning: can't find closing XML tag of [") + r.quoted +
                           "]\n"),
              std::string::npos)
        << res.err;
  }
  // A file that ends with a short complete item: its quoted text in the
  // error warning must not run past the end either.
  auto shortItem = runOn(dir, "<wpt ></wpt>", {"-w"});
  EXPECT_NE(shortItem.err.find("Warning: error (1) in gpx file at character 0 [<wpt ></wpt>...]\n"),
            std::string::npos)
      << shortItem.err;
}

TEST(Logscan, DirectoryMode) {
  tempDir dir;
  const std::string gpxDir = dir / "logs";
  testkit::makeDir(gpxDir);
  writeFile(gpxDir + "/b.GPX", smallGpx);
  writeFile(gpxDir + "/a.gpx", smallGpx);
  writeFile(gpxDir + "/c.txt", smallGpx);
  auto res = runTool("logscan", {"-w", gpxDir + "/"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(countLines(res.out), 4);
  EXPECT_EQ(res.err, "Traversing directory [" + gpxDir + "/]\n"
                     "Extracting Waypoints as \"clean lines\"\n"
                     "Reading: [" + gpxDir + "//a.gpx]\n"
                     "Reading: [" + gpxDir + "//b.GPX]\n"
                     "Done, 2 files, 4 items extracted\n");

  // No .gpx file: the closing count with zeros, status 0.
  const std::string emptyDir = dir / "empty";
  testkit::makeDir(emptyDir);
  auto empty = runTool("logscan", {emptyDir + "/"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.err, "Traversing directory [" + emptyDir + "/]\n"
                       "Extracting Tracks (inventory lines)\n"
                       "Done, 0 files, 0 items extracted\n");

  // Without a trailing separator a directory is a single file, which
  // cannot be mapped.
  auto single = runTool("logscan", {gpxDir});
  EXPECT_EQ(single.status, 1);
  EXPECT_EQ(single.err.find("Reading single file [" + gpxDir + "]\n"), 0u);
  EXPECT_NE(single.err.find("): file [" + gpxDir + "] mapping error 1 (is a directory: a folder name ends with '/')\n"), std::string::npos);

  auto missing = runTool("logscan", {dir / "nowhere/"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("directory [" + dir / "nowhere/] traverse init error: 1 (no such file)\n"),
            std::string::npos);
}

TEST(Logscan, Frame) {
  tempDir dir;
  auto none = runTool("logscan", {"-p"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("logscan.cpp("), std::string::npos);
  EXPECT_NE(none.err.find("): No input file or directory name given\n"), std::string::npos);

  auto help = runTool("logscan", {"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "");
  EXPECT_EQ(help.err,
            "Usage: logscan [options] inputDir/File [options]\n"
            "  inputDir/File:  .gpx file or a directory with a collection of .gpx files\n"
            "Options:\n"
            " -t tracks inventory lines (default)\n"
            " -p track-points (\"clean line\" format)\n"
            " -g track-points (.gpx-like lines)\n"
            " -w waypoints in \"clean line\" format\n"
            " -u waypoints (.gpx-like lines)\n"
            "\n"
            " -h (help) to print this usage help and exit\n"
            " -v (version) to print version information and exit\n");
  auto bad = runTool("logscan", {"-x", "-h"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.find("Error: unexpected option [-x]\nUsage: logscan"), 0u);

  // All banner lines but the Terranum one on standard output.
  auto version = runTool("logscan", {dir / "absent.gpx", "-v"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.find("logscan, version: 0.20\nAuthor: Orlind\nBuilt on: "), 0u);
  EXPECT_NE(version.out.find("\nKQ library version: 0.20\n"), std::string::npos);
  EXPECT_EQ(version.err, "Terranum library version:  0.20\n");
}

// Each track point (-p) and waypoint (-w) of the sample files gives one
// line, as many as gpsbabel reads from the same file.
TEST(Logscan, SampleCountsMatchGpsbabel) {
  const std::string samples = testkit::samplesDir() + "/gpx";
  if (!testkit::exists(samples)) GTEST_SKIP() << "no sample folder " << samples;
  if (!testkit::haveProgram("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  auto babelCount = [](const std::string& file, const char* type, const std::string& tag) {
    std::string cmd = std::string("gpsbabel ") + type + " -i gpx -f '" + file +
                      "' -o gpx -F - 2>/dev/null";
    const std::string text = testkit::runShell(cmd);
    int n = 0;
    for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ++n;
    return n;
  };
  auto listing = runTool("logscan", {"-p", samples + "/"});
  ASSERT_EQ(listing.status, 0);
  int files = 0;
  for (std::size_t at = listing.err.find("Reading: ["); at != std::string::npos;
       at = listing.err.find("Reading: [", at + 1)) {
    std::size_t close = listing.err.find("]\n", at);
    std::string file = listing.err.substr(at + 10, close - at - 10);
    SCOPED_TRACE(file);
    ++files;
    auto points = runTool("logscan", {"-p", file});
    auto waypoints = runTool("logscan", {"-w", file});
    EXPECT_EQ(points.status, 0);
    EXPECT_EQ(waypoints.status, 0);
    EXPECT_EQ(points.err.find("Warning"), std::string::npos) << points.err;
    EXPECT_EQ(waypoints.err.find("Warning"), std::string::npos) << waypoints.err;
    EXPECT_EQ(countLines(points.out), babelCount(file, "-t", "<trkpt "));
    EXPECT_EQ(countLines(waypoints.out), babelCount(file, "-w", "<wpt "));
  }
  EXPECT_GT(files, 0);
}
