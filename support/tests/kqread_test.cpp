// Files read in parts: the same refusals as mapping, and reads that stay
// inside the file.
#include "kqread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "kqmap.h"
#include "toolrun.h"

namespace {

using testkit::tempDir;

// A tool may read a file or map it: both refuse the same names alike.
TEST(KqReadFile, CodesAsMapping) {
  tempDir dir;
  testkit::writeFile(dir / "empty", "");
  testkit::writeFile(dir / "one", "x");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct { std::string path; int code; } const rows[] = {
      {dir.path(), 1}, {dir / "missing", 1}, {"", 1}, {dir / "empty", 2},
      {dir / "fifo", 2}, {"/dev/null", 2}, {dir / "one", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    kqReadFile f;
    EXPECT_EQ(kqOpenRead(r.path.c_str(), &f), r.code);
    EXPECT_EQ(f.fd < 0, r.code != 0);
    kqMappedFile m;
    EXPECT_EQ(kqMapFile(r.path.c_str(), &m), r.code);
    kqUnmapFile(&m);
    kqCloseRead(&f);
    kqCloseRead(&f);  // harmless twice
  }
}

TEST(KqReadFile, Ranges) {
  tempDir dir;
  testkit::writeFile(dir / "ten", "0123456789");
  kqReadFile f;
  ASSERT_EQ(kqOpenRead((dir / "ten").c_str(), &f), 0);
  EXPECT_EQ(f.size, 10);
  char buf[16] = {};
  struct { int offset, n, code; const char* want; } const rows[] = {
      {0, 10, 0, "0123456789"}, {7, 3, 0, "789"}, {10, 0, 0, ""},
      {8, 3, 3, nullptr},   // one byte past the end
      {11, 0, 3, nullptr},  // starts past the end
      {-1, 2, 3, nullptr},
      {2, -1, 3, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.n));
    std::fill(buf, buf + sizeof buf, '\0');
    EXPECT_EQ(kqReadAt(&f, r.offset, buf, r.n), r.code);
    if (r.want) {
      EXPECT_EQ(std::string(buf), r.want);
    }
  }
  // A file that shrank since it was opened: the lost bytes cannot be read.
  testkit::writeFile(dir / "ten", "01234");
  EXPECT_EQ(kqReadAt(&f, 2, buf, 6), 4);
  kqCloseRead(&f);
  EXPECT_EQ(kqReadAt(&f, 0, buf, 1), 3);  // closed
}

}  // namespace
