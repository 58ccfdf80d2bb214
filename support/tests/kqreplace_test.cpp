// Safe replacement of files and private work files.
#include "kqreplace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "toolrun.h"

namespace {

using testkit::tempDir;

// Runs one whole replacement: begin, one write, commit. A failed write or commit is followed by an
// abort, and the first nonzero code is returned, 0 when every step succeeded.
int replaceWith(const std::string& path, const std::string& bytes, unsigned flags = 0) {
  kqReplace r;
  if (int e = kqReplaceBegin(path.c_str(), flags, &r)) return e;
  int e = kqReplaceWrite(&r, bytes.data(), bytes.size());
  if (!e) e = kqReplaceCommit(&r);
  if (e) kqReplaceAbort(&r);
  return e;
}

TEST(KqReplace, NewAndExistingFiles) {
  tempDir dir;
  const std::string out = dir / "out.bin";
  ASSERT_EQ(replaceWith(out, "first"), 0);
  EXPECT_EQ(testkit::readFile(out), "first");
  // umask can only be read by setting it, so it is set to 0 and put back at once; a new file must
  // then get 0666 less the mask, for example mask 022 gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);

  // The old file's permission bits are kept, and a link at the name stays
  // a link to the replaced file.
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  // The link's target is relative, so it resolves to out.bin in the same directory; replacing
  // through the link must write out.bin and leave the link itself in place.
  ASSERT_EQ(symlink("out.bin", (dir / "link").c_str()), 0);
  ASSERT_EQ(replaceWith(dir / "link", "second"), 0);
  EXPECT_EQ(testkit::readFile(out), "second");
  ASSERT_EQ(lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Only the two names remain, so no temporary file is left beside the target.
  EXPECT_EQ(testkit::dirEntries(dir.path()), (std::set<std::string>{"link", "out.bin"}));
}

TEST(KqReplace, AbortAndReadBackLeaveTheTarget) {
  tempDir dir;
  const std::string out = dir / "keep.bin";
  testkit::writeFile(out, "old content");
  kqReplace r;
  ASSERT_EQ(kqReplaceBegin(out.c_str(), 0, &r), 0);
  ASSERT_EQ(kqReplaceWrite(&r, "new bytes", 9), 0);
  // kqReplaceWrite may hold bytes in a buffer, so they are flushed before reading back through
  // r.fd; the target still shows its old content until a commit.
  ASSERT_EQ(kqReplaceFlush(&r), 0);
  char back[16] = {};
  EXPECT_EQ(pread(r.fd, back, sizeof back, 0), 9);
  EXPECT_STREQ(back, "new bytes");
  EXPECT_EQ(testkit::readFile(out), "old content");
  kqReplaceAbort(&r);
  kqReplaceAbort(&r);  // harmless twice
  EXPECT_EQ(testkit::readFile(out), "old content");
  EXPECT_EQ(testkit::dirEntries(dir.path()), (std::set<std::string>{"keep.bin"}));
}

TEST(KqReplace, DirectWritesFollowBufferedBytes) {
  tempDir dir;
  const std::string out = dir / "direct.bin";
  testkit::writeFile(out, "old");
  // 3 << 20 is 3 MiB. The pattern i * 7 + i / 4099 does not repeat on short periods, so a lost or
  // doubled block shows as a mismatch.
  std::string big(3 << 20, '\0');  // more than one write may take
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 4099);
  kqReplace r;
  ASSERT_EQ(kqReplaceBegin(out.c_str(), 0, &r), 0);
  ASSERT_EQ(kqReplaceWrite(&r, "head:", 5), 0);
  // The direct bytes must land after the five buffered bytes of "head:", not before them.
  ASSERT_EQ(kqReplaceWriteDirect(&r, big.data(), big.size()), 0);
  ASSERT_EQ(kqReplaceWriteDirect(&r, ":tail", 5), 0);
  ASSERT_EQ(kqReplaceCommit(&r), 0);
  // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing two 3 MiB strings.
  EXPECT_TRUE(testkit::readFile(out) == "head:" + big + ":tail");
  EXPECT_EQ(testkit::dirEntries(dir.path()), (std::set<std::string>{"direct.bin"}));
}

TEST(KqReplace, Refusals) {
  tempDir dir;
  testkit::makeDir(dir / "folder");
  struct { std::string path; int error; const char* note; } const rows[] = {
      {"", ENOENT, "empty name"},
      {dir / "folder", EISDIR, "an existing folder"},
      {dir / "missing/out", ENOENT, "no such folder"},
      {dir / std::string(1020, 'n'), ENAMETOOLONG, "no room for the temporary name"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.note);
    kqReplace r;
    EXPECT_EQ(kqReplaceBegin(row.path.c_str(), 0, &r), row.error);
  }
  // No refusal may leave anything behind in the directory.
  EXPECT_EQ(testkit::dirEntries(dir.path()), (std::set<std::string>{"folder"}));
}

TEST(KqReplace, DeviceWrittenInPlace) {
  kqReplace r;
  ASSERT_EQ(kqReplaceBegin("/dev/null", 0, &r), 0);
  // A character device is written in place, with direct set, rather than through a temporary file;
  // the stat after the commit checks that /dev/null is still a device.
  EXPECT_EQ(r.direct, 1);
  EXPECT_EQ(kqReplaceWrite(&r, "x", 1), 0);
  EXPECT_EQ(kqReplaceCommit(&r), 0);
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // A full device: the failure shows at the latest in the commit.
  ASSERT_EQ(kqReplaceBegin("/dev/full", 0, &r), 0);
  // Writes to /dev/full fail with ENOSPC; a buffered write can still succeed, so the error may
  // first appear at the commit.
  int e = kqReplaceWrite(&r, "x", 1);
  if (!e) e = kqReplaceCommit(&r);
  EXPECT_EQ(e, ENOSPC);
  kqReplaceAbort(&r);
}

TEST(KqReplace, KeepTimeAndOriginal) {
  tempDir dir;
  const std::string out = dir / "photo.jpg";
  testkit::writeFile(out, "original picture");
  // utimensat takes the access time first, then the modification time; 1200000000 s and 500 ns
  // must survive kqReplaceKeepTime.
  const timespec old[2] = {{1000000000, 0}, {1200000000, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, out.c_str(), old, 0), 0);
  ASSERT_EQ(replaceWith(out, "tagged picture", kqReplaceKeepTime | kqReplaceKeepOriginal), 0);
  EXPECT_EQ(testkit::readFile(out), "tagged picture");
  // kqReplaceKeepOriginal keeps the old bytes under the target's name plus "_original".
  EXPECT_EQ(testkit::readFile(out + "_original"), "original picture");
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500);
  // A second keep finds the name taken and replaces nothing.
  EXPECT_EQ(replaceWith(out, "tagged twice", kqReplaceKeepOriginal), EEXIST);
  EXPECT_EQ(testkit::readFile(out), "tagged picture");
  EXPECT_EQ(testkit::dirEntries(dir.path()),
            (std::set<std::string>{"photo.jpg", "photo.jpg_original"}));
}

TEST(KqReplace, BatchAndInterleavedReplacements) {
  tempDir dir;
  // Two replacements of one target open at once: each publishes a whole
  // file of its own, the last commit wins.
  const std::string out = dir / "same";
  // Each replacement writes its own file, so committing b's six bytes and then a's four leaves
  // exactly "aaaa", never a mix such as "aaaabb".
  kqReplace a, b;
  ASSERT_EQ(kqReplaceBegin(out.c_str(), kqReplaceNoSync, &a), 0);
  ASSERT_EQ(kqReplaceBegin(out.c_str(), kqReplaceNoSync, &b), 0);
  ASSERT_EQ(kqReplaceWrite(&a, "aaaa", 4), 0);
  ASSERT_EQ(kqReplaceWrite(&b, "bbbbbb", 6), 0);
  ASSERT_EQ(kqReplaceFlush(&a), 0);
  ASSERT_EQ(kqReplaceFlush(&b), 0);
  ASSERT_EQ(kqReplaceCommit(&b), 0);
  EXPECT_EQ(testkit::readFile(out), "bbbbbb");
  ASSERT_EQ(kqReplaceCommit(&a), 0);
  EXPECT_EQ(testkit::readFile(out), "aaaa");
  // The replacements used kqReplaceNoSync; one kqSyncFolder call on the target's name follows
  // them.
  EXPECT_EQ(kqSyncFolder(out.c_str()), 0);
  EXPECT_EQ(testkit::dirEntries(dir.path()), (std::set<std::string>{"same"}));
}

TEST(KqReplace, NothingLeftAfterASignal) {
  tempDir dir;
  const std::string out = dir / "out.bin";
  testkit::writeFile(out, "old");
  // SIGTERM can be caught and SIGKILL cannot; under both, no temporary name may remain.
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    pid_t pid = fork();
    if (pid == 0) {
      kqReplace r;
      if (kqReplaceBegin(out.c_str(), 0, &r) != 0 || kqReplaceWrite(&r, "partial", 7) != 0 ||
          kqReplaceFlush(&r) != 0)
        _exit(3);
      // A work file is open too when the signal arrives, and it must leave no name either.
      kqWorkFile(out.c_str());
      raise(sig);
      // Exit code 3 means the setup failed and 4 means the signal did not end the child; both fail
      // the check below.
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(testkit::readFile(out), "old");
    EXPECT_EQ(testkit::dirEntries(dir.path()), (std::set<std::string>{"out.bin"}));
  }
}

TEST(KqWorkFile, PrivateAndNameless) {
  tempDir dir;
  // The returned descriptor reads and writes normally, yet the directory stays empty.
  int fd = kqWorkFile((dir / "db.zeru").c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "points", 6), 6);
  char back[8] = {};
  EXPECT_EQ(pread(fd, back, 6, 0), 6);
  EXPECT_STREQ(back, "points");
  EXPECT_TRUE(testkit::dirEntries(dir.path()).empty());
  close(fd);
  // errno is cleared so the ENOENT checked below comes from this call.
  errno = 0;
  EXPECT_EQ(kqWorkFile((dir / "missing/db.zeru").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
