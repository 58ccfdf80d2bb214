// Bounded strings, field scanning and path names.
#include "kqstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(KqStrNCmp, ComparesBytes) {
  struct { const char* a; const char* b; int n, fold, want; const char* note; } const rows[] = {
    {"abc", "abd", 0, 0, 'c' - 'd', "n 0: whole-string compare over 4 bytes"},
    {"ab", "abc", 0, 0, 0 - 'c', "n 0 includes the shorter text's terminator"},
    {"<TRKPT lat", "<trkpt", 6, 1, 0, "folded starts-with test"},
    {"<TRKPT", "<trkpt", 6, 0, 'T' - 't', "no fold"},
    {"[", "{", 1, 1, '[' - '{', "only A..Z fold"},
    {"a\0x", "a\0y", 3, 0, 'x' - 'y', "a zero byte does not stop the compare"},
    {"\xE9", "a", 1, 0, 0xE9 - 'a', "bytes compare unsigned"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    EXPECT_EQ(kqStrNCmp(r.a, r.b, r.n, r.fold), r.want);
  }
}

TEST(KqStrCopy, ReplaceAppendAndCut) {
  char buf[8];
  EXPECT_EQ(kqStrCopy(buf, -8, "abcdefghij"), 'h');
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_EQ(kqStrCopy(buf, 8, "x"), 'x');  // already full: unchanged
  EXPECT_STREQ(buf, "abcdefg");

  EXPECT_EQ(kqStrCopy(buf, -8, "ab"), 0);
  EXPECT_EQ(kqStrCopy(buf, 8, "cd"), 0);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(kqStrCopy(buf, 8, nullptr), -1);  // append mode: unchanged
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(kqStrCopy(buf, 0, "zz"), 1);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(kqStrCopy(buf, -8, nullptr), -1);  // replace mode: emptied
  EXPECT_STREQ(buf, "");

  // Regression: a cut at byte 0xFF must not read as -1 (the null-source code).
  EXPECT_EQ(kqStrCopy(buf, -2, "a\xFF"), 0xFF);
}

TEST(KqStrCopy, UnterminatedBufferIsFull) {
  // Appending to a buffer with no terminator inside its capacity must not
  // scan past it (ASan watches the heap block).
  std::unique_ptr<char[]> buf(new char[4]);
  std::memset(buf.get(), 'a', 4);
  EXPECT_EQ(kqStrCopy(buf.get(), 4, "x"), 'x');
  EXPECT_NE(kqCharAppend(buf.get(), 4, 'x'), 0);
  EXPECT_EQ(std::string(buf.get(), 4), "aaaa");
}

TEST(KqCharAppend, ReportsFullBuffer) {
  struct { const char* before; int size; const char* after; int want; } const rows[] = {
    {"abcdef", 8, "abcdefx", 1},   // stored; nothing more fits
    {"abcdefg", 8, "abcdefg", 1},  // not stored
    {"abcde", 8, "abcdex", 0},     // stored; one more would fit
    {"abc", -8, "x", 0},           // replace mode
    {"abc", -1, "", 1},            // replace into a 1-byte buffer: full
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.before);
    char buf[8];
    std::strcpy(buf, r.before);
    EXPECT_EQ(kqCharAppend(buf, r.size, 'x'), r.want);
    EXPECT_STREQ(buf, r.after);
  }
  char buf[8] = "ab";
  EXPECT_EQ(kqCharAppend(buf, 0, 'x'), 1);
  EXPECT_STREQ(buf, "ab");
}

// All fields of a line, the last one included, by repeated calls.
std::vector<std::string> fields(const char* line, int size = 64) {
  std::vector<std::string> out;
  std::vector<char> dst(size);
  const char* p = line;
  do {
    p = kqNextField(p, dst.data(), size);
    out.emplace_back(dst.data());
  } while (p && out.size() < 20);
  return out;
}

using strings = std::vector<std::string>;

TEST(KqNextField, SplitsLines) {
  struct { const char* line; strings want; } const rows[] = {
    {"IMG_1.JPG, \"2014:02:19 10:20:30\"", {"IMG_1.JPG", "2014:02:19 10:20:30"}},
    {"   ", {""}},
    {"", {""}},
    {"\n", {""}},
    {"a , b", {"a", "", "b"}},  // a blank separator leaves the ',' to the next field
    {"a,,b", {"a", "", "b"}},
    {"  lead\ttab  ", {"lead", "tab"}},
    {"'x y' z", {"x y", "z"}},
    {"\"q\",  r", {"q", "r"}},
    {"\"q\"x", {"q", "x"}},
    {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
    {"\"unclosed tail", {"unclosed tail"}},
    {"ab\"c d", {"ab\"c", "d"}},  // quotes inside an unquoted field are ordinary
    {"a\r\nb", {"a"}},            // the line ends at '\r'
    {"\"a\"\nb", {"a"}},
    {"a   \nb", {"a"}},           // blanks after a separator do not cross the line end
    {"\"a\",\nb", {"a"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(fields(r.line), r.want);
  }
}

TEST(KqNextField, CutsLongFields) {
  EXPECT_EQ(fields("abc def", 4), (strings{"abc", "def"}));  // exactly fits
  EXPECT_EQ(fields("abcd ef", 4), (strings{"abc"}));         // overflow ends the line
  EXPECT_EQ(fields("\"abcd\" e", 4), (strings{"abc"}));
  char dst[4] = "zzz";
  EXPECT_EQ(kqNextField(nullptr, dst, 4), nullptr);
  EXPECT_STREQ(dst, "");
}

TEST(KqNextFieldN, StopsAtTheBound) {
  // The bytes carry no terminator; ASan flags any read at or past the end.
  auto scan = [](const std::string& bytes) {
    std::unique_ptr<char[]> buf(new char[bytes.size() ? bytes.size() : 1]);
    std::memcpy(buf.get(), bytes.data(), bytes.size());
    const char* end = buf.get() + bytes.size();
    strings out;
    char dst[16];
    const char* p = buf.get();
    do {
      p = kqNextFieldN(p, end, dst, sizeof dst);
      out.emplace_back(dst);
    } while (p && out.size() < 10);
    return out;
  };
  struct { std::string bytes; strings want; } const rows[] = {
    {"12.5", {"12.5"}},
    {"\"46.3\"", {"46.3"}},
    {"\"46.3", {"46.3"}},
    {"a b", {"a", "b"}},
    {"a   ", {"a"}},
    {"a, ", {"a"}},
    {"\"a\" ", {"a"}},
    {"   ", {""}},
    {"", {""}},
    {std::string("a\0b", 3), {"a"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.bytes);
    EXPECT_EQ(scan(r.bytes), r.want);
  }
}

TEST(KqFirstGraphic, FindsFirstVisibleCharacter) {
  struct { const char* text; int n, want; } const rows[] = {
    {"  \t# note", 10, '#'},
    {"   x", 3, 0},        // outside the first n
    {" \n", 10, 0},        // blank line: stops at the terminator
    {"\x7F\xA0z", 3, 'z'}, // DEL and bytes above 0x7E are not graphic here
    {"abc", 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(kqFirstGraphic(r.text, r.n), r.want);
  }
}

TEST(KqSplitPath, IndicesAndTerminators) {
  char path[] = "D:\\data\\tracks.gpx";
  int drive, dir, name, ext;
  ASSERT_EQ(kqSplitPath(path, &drive, &dir, &name, &ext), 0);
  EXPECT_EQ(drive, 0);
  EXPECT_EQ(dir, 2);
  EXPECT_EQ(name, 8);
  EXPECT_EQ(ext, 15);
  EXPECT_STREQ(path + drive, "D");
  EXPECT_STREQ(path + name, "tracks");
  EXPECT_STREQ(path + ext, "gpx");
  EXPECT_STREQ(path + dir, "\\data\\tracks");  // the directory is not terminated in place

  char drv[] = "D:";
  ASSERT_EQ(kqSplitPath(drv, &drive, &dir, &name, &ext), 0);
  EXPECT_EQ(drive, 0);
  EXPECT_EQ(dir, -1);
  EXPECT_EQ(name, -1);
  EXPECT_EQ(ext, -1);

  char empty[] = "";
  EXPECT_EQ(kqSplitPath(empty, &drive, &dir, &name, &ext), 1);
  std::string longest(1024, 'a'), tooLong(1025, 'a');
  EXPECT_EQ(kqSplitPath(&longest[0], &drive, &dir, &name, &ext), 0);
  EXPECT_EQ(kqSplitPath(&tooLong[0], &drive, &dir, &name, &ext), 1);
  EXPECT_EQ(drive, -1);
  EXPECT_EQ(name, -1);
}

TEST(KqPathParts, Parts) {
  struct { const char* path; char drive; const char* dir; const char* name; const char* ext; } const rows[] = {
    {"D:\\data\\tracks.gpx", 'D', "\\data\\", "tracks", "gpx"},
    {"tracks\\", 0, "tracks\\", "", ""},
    {"D:", 'D', "", "", ""},
    {"dir.x\\file", 0, "dir.x\\", "file", ""},  // a dot in the directory is no extension
    {"/work/main/tools/geostamp/geostamp.cpp", 0, "/work/main/tools/geostamp/", "geostamp", "cpp"},
    {"d//x.GPX", 0, "d//", "x", "GPX"},
    {"a/b\\c.d", 0, "a/b\\", "c", "d"},
    {"C:name.ext", 'C', "", "name", "ext"},
    {".gpx", 0, "", ".gpx", ""},  // a leading dot is part of the name
    {"a.b.c", 0, "", "a.b", "c"},
    {"x", 0, "", "x", ""},
    {"f.abcdefghijklmnopq", 0, "", "f", "abcdefghijklmno"},  // extension cut at 15
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    char drive = 'z', dir[1024], name[256], ext[16];
    ASSERT_EQ(kqPathParts(r.path, &drive, dir, name, ext), 0);
    EXPECT_EQ(drive, r.drive);
    EXPECT_STREQ(dir, r.dir);
    EXPECT_STREQ(name, r.name);
    EXPECT_STREQ(ext, r.ext);
  }

  char name[256] = "untouched";
  EXPECT_EQ(kqPathParts("", nullptr, nullptr, name, nullptr), 1);
  EXPECT_STREQ(name, "untouched");
  // Too long to split as given, but the private copy keeps 1023 characters.
  std::string tooLong = std::string(1020, 'd') + "/name.ext";
  char dir[1024];
  ASSERT_EQ(kqPathParts(tooLong.c_str(), nullptr, dir, name, nullptr), 0);
  EXPECT_EQ(std::string(dir), std::string(1020, 'd') + "/");
  EXPECT_STREQ(name, "na");
}

TEST(KqModuleName, NameWithAndWithoutExtension) {
  struct { const char* path; const char* name; const char* file; } const rows[] = {
    {"/src/tools/geostamp/geostamp.cpp", "geostamp", "geostamp.cpp"},
    {"C:\\src\\trailbase.cpp", "trailbase", "trailbase.cpp"},
    {"noext", "noext", "noext"},
    {"a.", "a", "a."},
    {"dir/", "", ""},
    {"", "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    char out[256];
    EXPECT_STREQ(kqModuleName(r.path, out), r.name);
    EXPECT_STREQ(kqModuleFileName(r.path, out), r.file);
  }
  // Without a caller buffer both share one static buffer.
  const char* a = kqModuleName("x/one.cpp", nullptr);
  const char* b = kqModuleFileName("x/two.cpp", nullptr);
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a, "two.cpp");
  EXPECT_STREQ(kqModuleName(a, nullptr), "two");  // its own result as input
}

TEST(KqTrimPartialUtf8, DropsHalfACharacterAtTheEnd) {
  struct { const char* text; const char* after; const char* note; } const rows[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9", "whole 2-byte character kept"},
      {"caf\xC3", "caf", "lead byte alone"},
      {"a\xE2\x82", "a", "3-byte character cut after 2"},
      {"a\xE2\x82\xAC", "a\xE2\x82\xAC", "whole 3-byte character kept"},
      {"a\xF0\x9F\x98", "a", "4-byte character cut after 3"},
      {"a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80", "whole 4-byte character kept"},
      {"Caf\xE9", "Caf", "a Latin-1 byte looks like a lead byte"},
      {"ab\x80\x80\x80\x80", "ab\x80\x80\x80\x80", "stray continuation bytes kept"},
      {"\x80\x80", "\x80\x80", "only continuation bytes"},
      {"abc", "abc", "ASCII"},
      {"", "", "empty"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    char buf[16];
    std::strcpy(buf, r.text);
    kqTrimPartialUtf8(buf);
    EXPECT_STREQ(buf, r.after);
  }
}

TEST(KqJoinPath, DirectorySlashName) {
  char dst[1024];
  EXPECT_EQ(kqJoinPath(dst, "logs", "a.gpx"), 0);
  EXPECT_STREQ(dst, "logs/a.gpx");
  EXPECT_EQ(kqJoinPath(dst, "logs/", "a.gpx"), 0);
  EXPECT_STREQ(dst, "logs//a.gpx");

  std::string dir(1021, 'd');
  EXPECT_EQ(kqJoinPath(dst, dir.c_str(), "a"), 0);  // exactly 1023 characters
  EXPECT_EQ(std::strlen(dst), 1023u);
  EXPECT_EQ(kqJoinPath(dst, dir.c_str(), "ab"), 'b');
  EXPECT_EQ(std::strlen(dst), 1023u);
  dir.assign(1023, 'd');
  EXPECT_EQ(kqJoinPath(dst, dir.c_str(), "a"), '/');
  EXPECT_EQ(kqJoinPath(dst, nullptr, "a"), -1);
  EXPECT_STREQ(dst, "");
}

}  // namespace

// The 16-byte search against the byte-by-byte one: every start and end of
// random buffers of a few letters (so hits are frequent, rare or absent),
// each buffer in a heap block of its exact size, where AddressSanitizer
// stops a read past its end.
TEST(KqFindByte4, AgreesWithThePlainSearch) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    const int size = int(random() % 80);
    std::unique_ptr<char[]> bytes(new char[size > 0 ? size : 1]);
    const char alphabet[] = "ab<>lL\xFF\0";
    const int letters = 2 + int(random() % 7);
    for (int k = 0; k < size; ++k) bytes[k] = alphabet[random() % letters];
    const char* base = bytes.get();
    for (int from = 0; from <= size; ++from)
      for (int to = from; to <= size; ++to) {
        ASSERT_EQ(kqFindByte4(base + from, base + to, '<', 'l', 'L', '>'),
                  kqFindByte4Plain(base + from, base + to, '<', 'l', 'L', '>'))
            << size << " " << from << " " << to;
        ASSERT_EQ(kqFindByte4(base + from, base + to, '>', '<', '\xFF', '\xFF'),
                  kqFindByte4Plain(base + from, base + to, '>', '<', '\xFF', '\xFF'));
      }
  }
}
