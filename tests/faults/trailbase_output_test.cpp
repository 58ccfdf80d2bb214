// trailbase and its output: a directory it cannot write into ends the run
// with a message, and an existing database survives every failed run byte
// for byte, a write that fails half-way (file size limit) included.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <set>

#include "faultfixture.h"

namespace {

using testkit::runTool;

// Runs trailbase with files larger than `bytes` refused by the system, as
// on a disk that fills up: writes past the limit fail with EFBIG (the
// signal is ignored, and the ignored disposition survives exec).
testkit::toolResult runWithFileLimit(const std::vector<std::string>& args, rlim_t bytes) {
  rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  limit.rlim_cur = bytes;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  auto r = runTool("trailbase", args);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  return r;
}

TEST(TrailbaseOutput, UnwritableDirectory) {
  testkit::tempDir dir;
  testkit::writeFile(dir / "track.gpx", faults::gpxTrack(5));
  testkit::writeFile(dir / "plain", "a regular file, not a directory\n");
  testkit::makeDir(dir / "existing");
  // Tests may run as root, for whom permission bits do not stop a write:
  // these directories cannot be written by anyone.
  for (const std::string& out :
       {dir / "plain/out.zeru", dir / "missing/out.zeru", dir / "existing"}) {
    SCOPED_TRACE(out);
    auto r = runTool("trailbase", {dir / "track.gpx", out});
    EXPECT_FALSE(faults::crashed(r)) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(faults::fatalOf(r, "trailbase")) << r.err;
  }
  EXPECT_EQ(testkit::dirEntries(dir.path()),
            (std::set<std::string>{"existing", "plain", "track.gpx"}));
  EXPECT_TRUE(testkit::dirEntries(dir / "existing").empty());
}

TEST(TrailbaseOutput, ExistingDatabaseSurvivesFailedRuns) {
  testkit::tempDir dir;
  testkit::writeFile(dir / "good.gpx", faults::gpxTrack(200));
  const std::string out = dir / "old.zeru";
  auto built = runTool("trailbase", {dir / "good.gpx", out});
  ASSERT_EQ(built.status, 0) << built.err;
  const std::string old = testkit::readFile(out);
  ASSERT_EQ(old.size(), 72u + 48 + 16 * 200);

  testkit::makeDir(dir / "nogpx");
  testkit::writeFile(dir / "nogpx/notes.txt", "no track logs here\n");
  testkit::writeFile(dir / "nopoints.gpx", "<gpx><trk><trkseg></trkseg></trk></gpx>\n");
  testkit::writeFile(dir / "badpoints.gpx", "<trkpt lat=\"46\" lon=\"14\"></trkpt>\n");
  testkit::writeFile(dir / "empty.gpx", "");
  struct {
    const char* note;
    std::vector<std::string> args;
  } const failing[] = {
      {"input missing", {dir / "absent.gpx", out}},
      {"input empty", {dir / "empty.gpx", out}},
      {"directory without a trailing separator", {dir / "nogpx", out}},
      {"directory without GPX files", {dir / "nogpx/", out}},
      {"file without track points", {dir / "nopoints.gpx", out}},
      {"file whose points all fail", {dir / "badpoints.gpx", out}},
      {"unexpected option", {"-q", dir / "good.gpx", out}},
  };
  for (const auto& row : failing) {
    SCOPED_TRACE(row.note);
    auto r = runTool("trailbase", row.args);
    EXPECT_FALSE(faults::crashed(r)) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(testkit::readFile(out), old);
  }

  // Writes that fail part-way: first in a work file (16 bytes a point),
  // then only in the database itself (the work files fit the limit).
  for (rlim_t limit : {rlim_t(1000), rlim_t(16 * 200 + 40)}) {
    SCOPED_TRACE(limit);
    auto r = runWithFileLimit({dir / "good.gpx", out}, limit);
    EXPECT_FALSE(faults::crashed(r)) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(faults::fatalOf(r, "trailbase")) << r.err;
    EXPECT_EQ(testkit::readFile(out), old);
  }
  // No half-written database is left beside the old one (the work files
  // of a failed run may stay).
  const std::set<std::string> allowed = {"good.gpx",  "nogpx",       "nopoints.gpx",
                                         "badpoints.gpx", "empty.gpx", "old.zeru",
                                         "old.zeru.pts",  "old.zeru.trk"};
  for (const std::string& name : testkit::dirEntries(dir.path()))
    EXPECT_TRUE(allowed.count(name)) << name;
}

}  // namespace
