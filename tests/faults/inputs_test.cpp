// Inputs named on the command line: in a directory, an entry that cannot
// be read is skipped with a warning that names it and says why, and the
// closing lines count the skips; a single file that cannot be read still
// stops the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include "faultfixture.h"

namespace {

using testkit::runTool;

TEST(Inputs, DirectoryWalkSkipsEntriesItCannotRead) {
  testkit::tempDir tmp;
  const struct { const char* tool; const char* ext; std::string good; } rows[] = {
      {"trailbase", "gpx", faults::gpxTrack(3)},
      {"logaudit", "gpx", faults::gpxTrack(3)},
      {"logscan", "gpx", faults::gpxTrack(3)},
      {"photoinfo", "jpg", faults::exifJpeg()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tool);
    const std::string d = tmp / (std::string(row.tool) + "/");
    const std::string ext = row.ext;
    testkit::makeDir(d);
    testkit::writeFile(d + "a." + ext, row.good);
    testkit::writeFile(d + "b." + ext, row.tool == std::string("photoinfo") ? row.good
                                                                              : faults::gpxTrack(3, 10));
    testkit::writeFile(d + "c." + ext, "");
    testkit::makeDir(d + "d." + ext);
    ASSERT_EQ(::symlink((d + "gone").c_str(), (d + "e." + ext).c_str()), 0);
    std::vector<std::string> args = {d};
    if (row.tool == std::string("trailbase")) args.push_back(tmp / "out.zeru");

    auto r = runTool(row.tool, args);
    EXPECT_FALSE(faults::crashed(r)) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& skip : {"/c." + ext + "]: skipped, empty file\n",
                                    "/d." + ext + "]: skipped, is a directory\n",
                                    "/e." + ext + "]: skipped, dangling link\n"})
      EXPECT_NE(r.err.find("Warning [" + d + skip), std::string::npos) << skip << r.err;
    EXPECT_NE(r.err.find("\n3 unreadable file(s) skipped\n"), std::string::npos) << r.err;
    const std::string tool = row.tool;
    if (tool == "logscan" || tool == "photoinfo") {
      EXPECT_FALSE(r.out.empty());
    }

    // The same entry named alone stops the run, with the reason in words
    // (logaudit reads directories only).
    if (tool == "logaudit") continue;
    r = runTool(row.tool, {d + "c." + ext, tmp / "out2.zeru"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("mapping error 2 (empty file)\n"), std::string::npos) << r.err;
  }
}

// A name longer than the 1023 characters of the path buffers is refused,
// never cut: here the cut name is a good input of the tool's kind, which
// must not be read in place of the name given.
TEST(Inputs, OverlongNamesAreRefusedNotCut) {
  testkit::tempDir tmp;
  const std::string dir = testkit::deepDir(tmp.path(), 1015);
  const std::string cut = dir + "/" + std::string(1023 - dir.size() - 1, 'f');  // 1023 characters
  const std::string good = dir + "/good";
  const std::string gpx = faults::gpxTrack(3), zeru = faults::zeruDatabase(),
                    jpeg = faults::exifJpeg(), list = faults::objectList();
  testkit::writeFile(good + ".zeru", zeru);
  testkit::writeFile(good + ".txt", list);
  struct {
    const char* tool;
    std::string cutContent;  // what the cut name holds
    std::vector<std::string> args;
  } const rows[] = {
      {"trailbase", gpx, {cut + ".gpx", tmp / "out.zeru"}},
      {"logscan", gpx, {cut + ".gpx"}},
      {"logaudit", gpx, {cut + "/"}},
      {"photoinfo", jpeg, {cut + ".jpg"}},
      {"clockskew", jpeg, {cut + ".jpg", "2014-02-19 13:36:04"}},
      {"baseview", zeru, {cut + ".zeru"}},
      {"basemap", zeru, {cut + ".zeru"}},
      {"geostamp", zeru, {"-x=" + cut + ".zeru", good + ".txt"}},
      {"geostamp", list, {"-x=" + good + ".zeru", cut + ".txt"}},
      {"markconv", "46 14 1 A\n", {cut + ".txt"}},
      {"pinmap", "\"A\" \"46 14\"\n", {cut + ".txt"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.args[0].substr(row.args[0].size() - 5));
    testkit::writeFile(cut, row.cutContent);
    auto r = runTool(row.tool, row.args);
    EXPECT_FALSE(faults::crashed(r)) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(faults::fatalOf(r, row.tool)) << r.err;
    EXPECT_NE(r.err.find("(name longer than 1023 characters)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }

  // In a walk, an entry whose path would be that long is skipped.
  testkit::writeFile(cut.substr(0, cut.size() - 4) + ".gpx", gpx);
  auto r = runTool("logscan", {dir + "/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("]: skipped, path longer than 1023 characters\n"), std::string::npos) << r.err;
}

}  // namespace
