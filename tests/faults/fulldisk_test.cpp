// Standard output on a full disk: every tool that writes its product to
// standard output must notice that the write failed and end with status 1
// and a message, not report success over a lost document.
#include <gtest/gtest.h>

#include "faultfixture.h"

namespace {

using testkit::runTool;

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    testkit::writeFile(dir / "track.gpx", faults::gpxTrack(20));
    testkit::makeDir(dir / "logs");
    testkit::writeFile(dir / "logs/a.gpx", faults::gpxTrack(1));  // a finding for logaudit
    testkit::writeFile(dir / "logs/b.gpx", faults::gpxTrack(5, 30));
    testkit::writeFile(dir / "db.zeru", faults::zeruDatabase());
    testkit::writeFile(dir / "objects.txt", faults::objectList());
    testkit::writeFile(dir / "photo.jpg", faults::exifJpeg());
    testkit::writeFile(dir / "points.txt", "46.3698 14.1006 604 \"Bled Castle\"\n");
    testkit::writeFile(dir / "located.txt", "\"IMG_1.jpg\" \"46.369800  14.100600\" 604.0 5.0\n");
  }
  testkit::tempDir dir;
};

TEST_F(FullDisk, ProductWriteErrorIsFatal) {
  struct {
    const char* tool;
    std::vector<std::string> args;
    const char* closing;  // a word of the good run's closing line, not said after a failure
  } const rows[] = {
      {"geostamp", {"-x=" + (dir / "db.zeru"), dir / "objects.txt"}, "Finished"},
      {"clockskew", {dir / "photo.jpg", "2014-02-19 13:36:04"}, nullptr},
      {"baseview", {"-p", dir / "db.zeru"}, "completed"},
      {"baseview", {"-g", dir / "db.zeru"}, "completed"},
      {"logaudit", {dir / "logs/"}, nullptr},
      {"basemap", {dir / "db.zeru"}, "completed"},
      {"logscan", {"-p", dir / "track.gpx"}, nullptr},
      {"photoinfo", {dir / "photo.jpg"}, nullptr},
      {"markconv", {dir / "points.txt"}, "created"},
      {"pinmap", {dir / "located.txt"}, "created"},
      {"tripmap", {dir / "db.zeru", dir / "located.txt"}, nullptr},
      {"phototag", {"-n", "-x=" + (dir / "db.zeru"), dir / "photo.jpg"}, "Finished"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + " " + row.args[0]);
    // The same run with a working standard output writes something: the
    // case is a real write, not an empty product.
    auto good = runTool(row.tool, row.args);
    ASSERT_EQ(good.status, 0) << good.err;
    ASSERT_FALSE(good.out.empty());
    auto full = runTool(row.tool, row.args, "", "/dev/full");
    EXPECT_FALSE(faults::crashed(full)) << full.err;
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_TRUE(faults::fatalOf(full, row.tool)) << full.err;
    EXPECT_NE(full.err.find("write error"), std::string::npos) << full.err;
    if (row.closing) {
      EXPECT_NE(good.err.find(row.closing), std::string::npos) << good.err;
      EXPECT_EQ(full.err.find(row.closing), std::string::npos) << full.err;
    }
  }
}

// The version banner is a product of its own: its standard-output lines
// are lost on a full disk too.
TEST_F(FullDisk, VersionBannerWriteErrorIsFatal) {
  for (const char* tool : {"geostamp", "clockskew", "baseview", "logaudit", "basemap", "logscan",
                           "photoinfo", "markconv", "pinmap", "tripmap", "phototag"}) {
    SCOPED_TRACE(tool);
    auto full = runTool(tool, {"-v"}, "", "/dev/full");
    EXPECT_FALSE(faults::crashed(full)) << full.err;
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_NE(full.err.find("write error"), std::string::npos) << full.err;
  }
}

}  // namespace
