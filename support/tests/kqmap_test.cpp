// Mapped files and directory walks.
#include "kqmap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kqstring.h"
#include "toolrun.h"

namespace {

using testkit::tempDir;

bool cleared(const kqMappedFile& m) {
  // A record counts as cleared when every byte matches a value-initialized one, so the 0x5A fill
  // below shows any byte left untouched.
  static const kqMappedFile zero = {};
  return std::memcmp(&m, &zero, sizeof m) == 0;
}

TEST(KqMapFile, Codes) {
  tempDir dir;
  ASSERT_FALSE(dir.path().empty());
  testkit::writeFile(dir / "empty", "");
  testkit::writeFile(dir / "one", "x");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Code 1 for a path that cannot be opened as a file, code 2 for one that opens but holds nothing
  // to map: an empty file or one that is not regular.
  struct { std::string path; int code; const char* note; } const rows[] = {
    {dir.path(), 1, "a directory"},
    {dir.path() + "/", 1, "a directory with its separator"},
    {dir / "missing", 1, "absent"},
    {"", 1, "empty name"},
    {dir / "empty", 2, "empty file"},
    {dir / "fifo", 2, "not a regular file (and opening it must not wait for a writer)"},
    {dir / "one", 0, "one byte"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    kqMappedFile m;
    std::memset(&m, 0x5A, sizeof m);  // the record is cleared whatever it held
    EXPECT_EQ(kqMapFile(r.path.c_str(), &m), r.code);
    if (r.code) {
      EXPECT_TRUE(cleared(m));
      EXPECT_EQ(kqMapBase(&m), nullptr);
      continue;
    }
    // Only the one-byte file maps; its single byte must read back as written.
    ASSERT_EQ(kqMapSize(&m), 1);
    EXPECT_EQ(kqMapBase(&m)[0], 'x');
    EXPECT_EQ(kqUnmapFile(&m), 0);
    EXPECT_TRUE(cleared(m));
  }
}

TEST(KqMapFile, ContentAndRemap) {
  tempDir dir;
  std::string bytes;
  // i * 7 taken modulo 256 cycles through every byte value, zero bytes included, which the
  // length-taking string constructor at the comparison keeps.
  for (int i = 0; i < 10000; ++i) bytes += char(i * 7);  // more than one page
  testkit::writeFile(dir / "data.bin", bytes);
  kqMappedFile m = {};
  EXPECT_EQ(kqUnmapFile(&m), 0);  // a cleared record holds nothing to release
  // Two rounds check that a record released by kqUnmapFile can be mapped again.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(kqMapFile((dir / "data.bin").c_str(), &m), 0);
    ASSERT_EQ(kqMapSize(&m), 10000);
    EXPECT_EQ(std::string(kqMapBase(&m), 10000), bytes);
    kqUnmapFile(&m);
    EXPECT_EQ(kqMapBase(&m), nullptr);
    EXPECT_EQ(kqMapSize(&m), 0);
  }
}

TEST(KqMapFile, RefusesTwoGibibytesAndMore) {
  tempDir dir;
  // Sparse files: nothing is written, and the refusal comes before any
  // mapping or allocation. 4 GiB + 1 would read as 1 byte if truncated.
  for (std::int64_t size : {std::int64_t(1) << 31, (std::int64_t(1) << 32) + 1}) {
    SCOPED_TRACE(size);
    std::string path = dir / "huge";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    int rc = ftruncate(fd, off_t(size));
    close(fd);
    // A file system without sparse files of this size skips the test instead of failing it.
    if (rc != 0) GTEST_SKIP() << "this file system cannot hold a sparse file of " << size << " bytes";
    kqMappedFile m;
    EXPECT_EQ(kqMapFile(path.c_str(), &m), 2);
    EXPECT_TRUE(cleared(m));
  }
}

#ifdef SOLVANE_GUARDED_MAPS
// Under SOLVANE_GUARDED_MAPS the byte after the last one starts an inaccessible page, so reading
// it kills the process; the sizes 1, 4095, 4096 and 5000 fall below, at and beyond one 4096-byte
// page.
TEST(KqMapFileDeathTest, GuardPageFollowsTheLastByte) {
  tempDir dir;
  for (size_t size : {size_t(1), size_t(4095), size_t(4096), size_t(5000)}) {
    SCOPED_TRACE(size);
    std::string bytes(size, 'g');
    testkit::writeFile(dir / "f", bytes);
    kqMappedFile m;
    ASSERT_EQ(kqMapFile((dir / "f").c_str(), &m), 0);
    const char* base = kqMapBase(&m);
    EXPECT_EQ(std::string(base, size), bytes);
    const volatile char* past = base + size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(past) % std::uintptr_t(sysconf(_SC_PAGESIZE)), 0u);
    EXPECT_DEATH((void)*past, "");
    kqUnmapFile(&m);
  }
}
#endif

// Every name a walk hands out, in order.
std::vector<std::string> walk(const std::string& directory, const char* extension) {
  std::vector<std::string> names;
  kqDirWalk w;
  // A failed open becomes a sentinel entry, so the comparison with the expected names fails
  // visibly.
  if (kqDirOpen(directory.c_str(), extension, &w) != 0) return {"<open failed>"};
  char out[1024];
  while (const char* n = kqDirNext(&w, out)) names.emplace_back(n);
  EXPECT_EQ(kqDirNext(&w, out), nullptr);  // finished stays finished
  EXPECT_STREQ(out, "");
  return names;
}

using strings = std::vector<std::string>;

TEST(KqDirWalk, MatchesWholeExtensionInByteOrder) {
  tempDir dir;
  for (const char* f : {"b.gpx", "A.GPX", "c.Gpx", "track.gpx.bak", "notes.txt", "gpx", ".gpx", "x.gpxx",
                        "\xC3\xA9.gpx"})
    testkit::writeFile(dir / f, "<gpx/>");
  testkit::makeDir(dir / "sub.gpx");
  testkit::makeDir(dir / "other");
  // Only names ending in a dot and the extension match, directories included; ".gpx" matches,
  // while "gpx", "x.gpxx" and "track.gpx.bak" do not. Byte order puts '.' before 'A', uppercase
  // before lowercase, and 0xC3 last.
  const strings gpx = {".gpx", "A.GPX", "b.gpx", "c.Gpx", "sub.gpx", "\xC3\xA9.gpx"};
  struct { std::string directory; const char* ext; strings want; } const rows[] = {
    {dir.path(), "gpx", gpx},
    {dir.path() + "/", "gpx", gpx},  // with or without the trailing separator
    {dir.path(), ".GPX", gpx},      // one leading dot is dropped; case is folded
    {dir.path(), "txt", {"notes.txt"}},
    {dir.path(), "jpg", {}},
    {dir.path(), nullptr,
     {".gpx", "A.GPX", "b.gpx", "c.Gpx", "gpx", "notes.txt", "other", "sub.gpx", "track.gpx.bak", "x.gpxx",
      "\xC3\xA9.gpx"}},
    {dir.path(), "", {".gpx", "A.GPX", "b.gpx", "c.Gpx", "gpx", "notes.txt", "other", "sub.gpx",
                      "track.gpx.bak", "x.gpxx", "\xC3\xA9.gpx"}},
    {dir / "other", "gpx", {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.directory + " " + (r.ext ? r.ext : "(null)"));
    EXPECT_EQ(walk(r.directory, r.ext), r.want);
  }
}

TEST(KqDirWalk, OpenFailsWithoutADirectory) {
  tempDir dir;
  testkit::writeFile(dir / "file.gpx", "x");
  kqDirWalk w;
  std::memset(&w, 0x5A, sizeof w);
  EXPECT_EQ(kqDirOpen((dir / "missing").c_str(), "gpx", &w), 1);
  EXPECT_EQ(kqDirOpen((dir / "file.gpx").c_str(), "gpx", &w), 1);
  EXPECT_EQ(kqDirOpen((dir / "file.gpx/").c_str(), "gpx", &w), 1);
  EXPECT_EQ(kqDirOpen("", "gpx", &w), 1);
  EXPECT_EQ(w.opaque[0], 0x5A);  // nothing else done
}

TEST(KqDirWalk, StaticBufferAndAbandonedWalk) {
  tempDir dir;
  for (const char* f : {"a.jpg", "b.jpg", "c.jpg"}) testkit::writeFile(dir / f, "");
  kqDirWalk w;
  ASSERT_EQ(kqDirOpen(dir.path().c_str(), "jpg", &w), 0);
  // A null buffer makes kqDirNext return its own static buffer, which every later call overwrites.
  const char* first = kqDirNext(&w, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "a.jpg");
  EXPECT_EQ(kqDirNext(&w, nullptr), first);  // the static buffer is reused
  EXPECT_STREQ(first, "b.jpg");
  // Abandoned before its end: the close releases the names (LeakSanitizer
  // would report them otherwise) and the walk then reports its end.
  kqDirClose(&w);
  EXPECT_EQ(kqDirNext(&w, nullptr), nullptr);
  kqDirClose(&w);  // harmless twice

  // The entry path is the directory, '/', and the name.
  ASSERT_EQ(kqDirOpen(dir.path().c_str(), "jpg", &w), 0);
  char name[1024], path[1024];
  ASSERT_NE(kqDirNext(&w, name), nullptr);
  kqDirClose(&w);
  ASSERT_EQ(kqJoinPath(path, dir.path().c_str(), name), 0);
  EXPECT_TRUE(testkit::exists(path));
}

}  // namespace
