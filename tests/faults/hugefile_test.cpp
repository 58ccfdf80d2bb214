// Files of 2 GiB or more are outside the design (sizes are 32-bit): every
// tool that maps its input refuses them with the mapping error 2, also at
// 4 GiB + 16 bytes, a size whose low 32 bits would pass for 16; a walk
// over a directory skips them.
#include <gtest/gtest.h>

#include <unistd.h>

#include "faultfixture.h"

namespace {

using testkit::runTool;

TEST(HugeFile, RefusedByEveryMappingTool) {
  testkit::tempDir dir;
  testkit::writeFile(dir / "objects.txt", faults::objectList());
  testkit::writeFile(dir / "db.zeru", faults::zeruDatabase());
  for (long long size : {2147483648LL, 4294967312LL}) {
    SCOPED_TRACE(size);
    // Sparse: no data blocks are written. Each file starts with the head of
    // its kind, so that a size that wrapped around would pass for a file.
    testkit::makeDir(dir / "logs");
    const struct { const char* name; std::string head; } files[] = {
        {"huge.gpx", faults::gpxTrack(1)},
        {"logs/a.gpx", faults::gpxTrack(1)},
        {"huge.jpg", faults::exifJpeg().substr(0, 16)},
        {"huge.zeru", faults::zeruDatabase().substr(0, 16)},
    };
    for (const auto& f : files) {
      testkit::writeFile(dir / f.name, f.head);
      if (::truncate((dir / f.name).c_str(), size) != 0)
        GTEST_SKIP() << "the file system refuses a sparse file of " << size << " bytes";
    }
    testkit::writeFile(dir / "logs/b.gpx", faults::gpxTrack(3));
    struct {
      const char* tool;
      std::vector<std::string> args;
      bool skipped = false;  // a directory entry: skipped with a warning
    } const rows[] = {
        {"trailbase", {dir / "huge.gpx", dir / "out.zeru"}},
        {"logscan", {dir / "huge.gpx"}},
        {"logaudit", {dir / "logs/"}, true},
        {"geostamp", {"-x=" + (dir / "huge.zeru"), dir / "objects.txt"}},
        {"baseview", {dir / "huge.zeru"}},
        {"basemap", {dir / "huge.zeru"}},
        {"tripmap", {dir / "huge.zeru"}},
        {"clockskew", {dir / "huge.jpg", "2014-02-19 13:36:04"}},
        {"photoinfo", {dir / "huge.jpg"}},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.tool);
      auto r = runTool(row.tool, row.args);
      EXPECT_FALSE(faults::crashed(r)) << r.err;
      if (row.skipped) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("/a.gpx]: skipped, 2 GiB or more\n"), std::string::npos) << r.err;
        continue;
      }
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_TRUE(faults::fatalOf(r, row.tool)) << r.err;
      EXPECT_NE(r.err.find("mapping error 2 (2 GiB or more)\n"), std::string::npos) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
}

}  // namespace
