// trailbase's work files and temporary database are private to the run:
// nameless, never following a link, never truncating anything, gone with
// the process even after SIGKILL; two runs on one output each end with a
// whole database of their own input. Each row of the first test is a fault
// of the former fixed names "<output>.pts" and "<output>.trk".
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <set>

#include "faultfixture.h"

namespace {

using testkit::runTool;

TEST(WorkFiles, NeverTouchOtherFiles) {
  testkit::tempDir dir;
  const std::string log = faults::gpxTrack(50);
  testkit::writeFile(dir / "lake.gpx", log);
  testkit::writeFile(dir / "precious.txt", "precious\n");
  // A link at the former points work file name: it was followed and its
  // file overwritten.
  ASSERT_EQ(symlink("precious.txt", (dir / "db.zeru.pts").c_str()), 0);
  auto r = runTool("trailbase", {"lake.gpx", "db.zeru"}, "", "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testkit::readFile(dir / "precious.txt"), "precious\n");
  struct stat st;
  ASSERT_EQ(lstat((dir / "db.zeru.pts").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // An unrelated file at the former tracks work file name was deleted.
  testkit::writeFile(dir / "notes.zeru.trk", "my notes\n");
  r = runTool("trailbase", {"lake.gpx", "notes.zeru"}, "", "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testkit::readFile(dir / "notes.zeru.trk"), "my notes\n");

  // An input at the former work file name was emptied before it was read.
  testkit::writeFile(dir / "trip.zeru.pts", log);
  r = runTool("trailbase", {"trip.zeru.pts", "trip.zeru"}, "", "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testkit::readFile(dir / "trip.zeru.pts"), log);
  EXPECT_EQ(testkit::readFile(dir / "trip.zeru"), testkit::readFile(dir / "db.zeru"));
  EXPECT_EQ(testkit::dirEntries(dir.path()),
            (std::set<std::string>{"db.zeru", "db.zeru.pts", "lake.gpx", "notes.zeru",
                                   "notes.zeru.trk", "precious.txt", "trip.zeru",
                                   "trip.zeru.pts"}));

  // A device output is written in place, with no work file beside it
  // (/dev/full.pts was created).
  r = runTool("trailbase", {"lake.gpx", "/dev/full"}, "", "", dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("write error 28"), std::string::npos) << r.err;
  EXPECT_FALSE(testkit::exists("/dev/full.pts"));
  EXPECT_FALSE(testkit::exists("/dev/full.trk"));
}

// Logs named as the output: refused before anything is read, the file
// untouched (a second log given as the output was replaced by a database).
TEST(WorkFiles, InputsAreNeverOutputs) {
  testkit::tempDir dir;
  testkit::makeDir(dir / "logs");
  testkit::writeFile(dir / "logs/day1.gpx", faults::gpxTrack(5));
  testkit::writeFile(dir / "logs/day2.gpx", faults::gpxTrack(5, 600));
  testkit::writeFile(dir / "logs/late.gpx", "");
  struct {
    std::vector<std::string> args;
    const char* message;
  } const rows[] = {
      {{"logs/day1.gpx", "logs/day2.gpx"},
       "Output file [logs/day2.gpx] exists and is not a zeru database; not replaced\n"},
      {{"logs/", "logs/day2.gpx"},
       "Output file [logs/day2.gpx] exists and is not a zeru database; not replaced\n"},
      // Empty, so no magic to refuse it by, but one of the walk's files.
      {{"logs/", "logs/late.gpx"},
       "Output file [logs/late.gpx] is one of the input files; not replaced\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    auto r = runTool("trailbase", row.args, "", "", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(faults::fatalOf(r, "trailbase")) << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Reading ["), std::string::npos) << r.err;
  }
  EXPECT_EQ(testkit::readFile(dir / "logs/day2.gpx"), faults::gpxTrack(5, 600));
  EXPECT_EQ(testkit::readFile(dir / "logs/late.gpx"), "");
  EXPECT_EQ(testkit::dirEntries(dir / "logs"),
            (std::set<std::string>{"day1.gpx", "day2.gpx", "late.gpx"}));
}

// SIGKILL at any point leaves nothing: not while reading, not with the
// database complete and about to be renamed.
TEST(WorkFiles, NothingLeftAfterSigkill) {
  testkit::tempDir dir;
  testkit::writeFile(dir / "lake.gpx", faults::gpxTrack(300));
  testkit::writeFile(dir / "db.zeru", faults::zeruDatabase());
  for (const char* point : {"map:lake.gpx", "commit"}) {
    SCOPED_TRACE(point);
    faults::heldRun run;
    run.start("trailbase", {dir / "lake.gpx", dir / "db.zeru"}, point, dir.path(), "run");
    ASSERT_TRUE(run.held());
    ASSERT_EQ(kill(run.pid, SIGKILL), 0);
    EXPECT_EQ(run.finish().status, 128 + SIGKILL);
    EXPECT_EQ(testkit::readFile(dir / "db.zeru"), faults::zeruDatabase());
    EXPECT_EQ(testkit::dirEntries(dir.path()),
              (std::set<std::string>{"db.zeru", "lake.gpx", "run.err", "run.fifo", "run.out"}));
  }
}

// Two runs on one output: one is held while the other runs whole, first
// in the middle of its reading, then with its database complete. Both
// succeed, the output is the whole database of the run that renamed last,
// and nothing else is left (shared work files once mixed the two runs'
// points under one track header and reported success).
TEST(WorkFiles, ConcurrentRunsEachWriteAWholeDatabase) {
  testkit::tempDir dir;
  testkit::writeFile(dir / "a.gpx", faults::gpxTrack(3000));
  testkit::writeFile(dir / "b.gpx", faults::gpxTrack(2000, 30));
  ASSERT_EQ(runTool("trailbase", {dir / "a.gpx", dir / "a.zeru"}).status, 0);
  ASSERT_EQ(runTool("trailbase", {dir / "b.gpx", dir / "b.zeru"}).status, 0);
  const std::string onlyA = testkit::readFile(dir / "a.zeru");
  const std::string onlyB = testkit::readFile(dir / "b.zeru");
  ASSERT_NE(onlyA, onlyB);
  for (const char* point : {"map:a.gpx", "commit"}) {
    SCOPED_TRACE(point);
    faults::heldRun held;
    held.start("trailbase", {dir / "a.gpx", dir / "same.zeru"}, point, dir.path(), "run");
    ASSERT_TRUE(held.held());
    auto other = runTool("trailbase", {dir / "b.gpx", dir / "same.zeru"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(testkit::readFile(dir / "same.zeru"), onlyB);
    auto first = held.finish();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(testkit::readFile(dir / "same.zeru"), onlyA);
    EXPECT_EQ(testkit::dirEntries(dir.path()),
              (std::set<std::string>{"a.gpx", "a.zeru", "b.gpx", "b.zeru", "run.err", "run.fifo",
                                     "run.out", "same.zeru"}));
  }
}

}  // namespace
