// Text input files: opening, line reading, lenient numbers.
#include "kqtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "toolrun.h"

namespace {

TEST(KqOpenText, RefusesWhatCannotBeReadAsText) {
  testkit::tempDir dir;
  testkit::writeFile(dir / "list.txt", "a\n");
  testkit::writeFile(dir / "empty.txt", "");
  testkit::makeDir(dir / "sub");
  // On POSIX, fopen can open a directory, but reading it fails, so kqOpenText must refuse it.
  struct { std::string path; bool opens; const char* note; } const rows[] = {
      {dir / "list.txt", true, "a file"},
      {dir / "empty.txt", true, "an empty file is an empty list"},
      {dir / "none.txt", false, "missing"},
      {dir / "sub", false, "a directory opens on POSIX but cannot be read"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    FILE* in = kqOpenText(r.path.c_str());
    EXPECT_EQ(in != nullptr, r.opens);
    // fclose is called only on a stream that was opened.
    if (in) std::fclose(in);
  }
}

TEST(KqReadLine, CutsLongLinesAndDropsTheirRest) {
  struct {
    const char* bytes;
    // size is the capacity passed to kqReadLine and is at most 8, the size of line. With 4, three
    // characters fit: "abcdefghij\n" gives "abc", the rest up to the newline is dropped, and the
    // next line is "k\n".
    int size;
    std::vector<std::string> lines;
    const char* note;
  } const rows[] = {
      {"a\nb\n", 8, {"a\n", "b\n"}, "the line end is kept"},
      {"a\nb", 8, {"a\n", "b"}, "a last line without its end"},
      {"", 8, {}, "empty input"},
      {"\n\n", 8, {"\n", "\n"}, "blank lines are lines"},
      // Fault guarded: the rest of a long line came back as a line of its own.
      {"abcdefghij\nk\n", 4, {"abc", "k\n"}, "rest of a long line dropped"},
      {"abc\nd", 4, {"abc", "d"}, "a line end that does not fit is dropped"},
      {"abcdefghij", 4, {"abc"}, "long last line without its end"},
      {"ab\nc", 1, {"", ""}, "no room at all: lines still counted"},
  };
  testkit::tempDir dir;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    testkit::writeFile(dir / "in.txt", r.bytes);
    FILE* in = kqOpenText((dir / "in.txt").c_str());
    ASSERT_NE(in, nullptr);
    std::vector<std::string> got;
    char line[8];
    int rc;
    while ((rc = kqReadLine(in, line, r.size)) == 1) got.push_back(line);
    // The loop ends on 0 at the end of input, and -1 would mean a read error.
    EXPECT_EQ(rc, 0);
    // At the end the line buffer is left empty.
    EXPECT_STREQ(line, "");
    EXPECT_EQ(kqReadLine(in, line, r.size), 0);  // the end stays the end
    EXPECT_EQ(got, r.lines);
    std::fclose(in);
  }
}

TEST(KqReadLine, ReadErrorIsReported) {
  testkit::tempDir dir;
  testkit::makeDir(dir / "sub");
  // fopen is called directly because kqOpenText refuses a directory; systems that cannot open one
  // skip the test.
  FILE* in = std::fopen((dir / "sub").c_str(), "r");  // what kqOpenText refuses
  if (!in) GTEST_SKIP() << "this system does not open a directory as a stream";
  char line[8];
  // A failed read gives -1, kept apart from the 0 that means end of input.
  EXPECT_EQ(kqReadLine(in, line, 8), -1);
  std::fclose(in);
}

TEST(KqLenientNumber, LeadingNumberOrZero) {
  struct { const char* text; double value; int used; const char* note; } const rows[] = {
      {"12.5x", 12.5, 4, "leading part"},
      {" -7", -7.0, 3, "leading blanks"},
      {"46:07.5", 46.0, 2, "stops at the colon (degrees and minutes)"},
      {"abc", 0.0, 0, "no number"},
      {"", 0.0, 0, "empty"},
      {"inf", 0.0, 3, "infinity"},
      {"-nan", 0.0, 4, "NaN"},
      {"1e999", 0.0, 5, "out of range"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    char* end = nullptr;
    // Infinity, NaN and out-of-range text give 0.0, but end still passes over the parsed text: 3,
    // 4 and 5 characters.
    EXPECT_EQ(kqLenientNumber(r.text, &end), r.value);
    EXPECT_EQ(end - r.text, r.used);
    // A null end pointer is accepted and gives the same value.
    EXPECT_EQ(kqLenientNumber(r.text, nullptr), r.value);
  }
}

}  // namespace
