// Files that shrink while a program has them mapped: reads of the lost
// pages raise SIGBUS, which every program turns into one located message
// and status 1 instead of a signal death (status 135 before), leaving no
// temporary file. Each run is held right after the mapping through the
// test hook, the file is cut, and the run goes on.
#include <gtest/gtest.h>


#include <set>

#include "faultfixture.h"

namespace {

TEST(ChangedWhileRead, CutFileEndsWithAMessage) {
#ifdef SOLVANE_GUARDED_MAPS
  GTEST_SKIP() << "the guarded-map build reads a copy: a cut file cannot fault";
#endif
  testkit::tempDir dir;
  const std::string list = dir / "list.txt";
  testkit::writeFile(list, faults::objectList());
  testkit::writeFile(dir / "other.gpx", faults::gpxTrack(3, 100));  // logaudit wants two logs
  struct {
    const char* tool;
    std::vector<std::string> args;
    const char* cut;    // the file cut to nothing while mapped
    std::string shown;  // its name as the message gives it
  } const rows[] = {
      {"geostamp", {"-x=" + (dir / "db.zeru"), list}, "db.zeru", dir / "db.zeru"},
      {"baseview", {dir / "db.zeru"}, "db.zeru", dir / "db.zeru"},
      {"basemap", {dir / "db.zeru"}, "db.zeru", dir / "db.zeru"},
      {"tripmap", {dir / "db.zeru"}, "db.zeru", dir / "db.zeru"},
      {"trailbase", {dir / "track.gpx", dir / "out.zeru"}, "track.gpx", dir / "track.gpx"},
      {"logaudit", {dir.path() + "/"}, "track.gpx", dir / "/track.gpx"},
      {"logscan", {dir / "track.gpx"}, "track.gpx", dir / "track.gpx"},
      {"photoinfo", {dir / "photo.jpg"}, "photo.jpg", dir / "photo.jpg"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tool);
    // Several pages, so that the mapping outlives the first page's read.
    testkit::writeFile(dir / "db.zeru", faults::zeruDatabase());
    testkit::writeFile(dir / "track.gpx", faults::gpxTrack(2000));
    testkit::writeFile(dir / "photo.jpg", faults::exifJpeg());
    testkit::writeFile(dir / "out.zeru", faults::zeruDatabase());
    const std::string cut = dir / row.cut;
    faults::heldRun run;
    run.start(row.tool, row.args, std::string("map:") + row.cut, dir.path(), "run");
    ASSERT_TRUE(run.held());
    ASSERT_EQ(::truncate(cut.c_str(), 0), 0);
    auto r = run.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string("Error ") + row.tool + ".cpp("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("file [" + row.shown + "] changed while being read\n"), std::string::npos)
        << r.err;
    // trailbase's old database is kept and nothing of the run is left.
    EXPECT_EQ(testkit::readFile(dir / "out.zeru"), faults::zeruDatabase());
    EXPECT_EQ(testkit::dirEntries(dir.path()),
              (std::set<std::string>{"db.zeru", "list.txt", "other.gpx", "out.zeru", "photo.jpg",
                                     "run.err", "run.fifo", "run.out", "track.gpx"}));
  }
}

}  // namespace
