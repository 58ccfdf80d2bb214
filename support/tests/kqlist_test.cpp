// List lines read whole, name fields that come back whole, seconds.
#include "kqlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "kqstring.h"
#include "toolrun.h"

namespace {

struct readLine {
  std::string text;
  long long number;
  bool tooLong;
};

std::vector<readLine> readAll(const std::string& bytes) {
  testkit::tempDir dir;
  testkit::writeFile(dir / "list.txt", bytes);
  FILE* in = std::fopen((dir / "list.txt").c_str(), "r");
  std::vector<readLine> lines;
  kqListLine line;
  while (kqReadListLine(in, &line) == 1) lines.push_back({line.text, line.number, line.tooLong});
  std::fclose(in);
  return lines;
}

// Every call's result: rc, then the line's fields, until the end or an
// error.
struct readCall {
  int rc;
  std::string text;
  long long number;
  bool tooLong;
  bool operator==(const readCall& o) const {
    return rc == o.rc && text == o.text && number == o.number && tooLong == o.tooLong;
  }
};

std::vector<readCall> readEachLine(FILE* in) {
  std::vector<readCall> calls;
  kqListLine line;
  for (int rc = 1; rc == 1;) {
    rc = kqReadListLine(in, &line);
    calls.push_back(rc == 1 ? readCall{rc, line.text, line.number, line.tooLong} : readCall{rc, "", 0, false});
  }
  return calls;
}

std::vector<readCall> readEachSpan(FILE* in, std::size_t blockSize) {
  std::vector<char> block(blockSize + 1);
  kqListReader reader;
  EXPECT_EQ(kqListReaderInit(in, block.data(), blockSize, &reader), 0);
  std::vector<readCall> calls;
  kqListSpan line;
  for (int rc = 1; rc == 1;) {
    rc = kqReadListSpan(&reader, &line);
    if (rc == 1) {
      EXPECT_EQ(line.text[line.size], '\0');
    }
    calls.push_back(rc == 1 ? readCall{rc, std::string(line.text, line.size), line.number, line.tooLong}
                            : readCall{rc, "", 0, false});
  }
  return calls;
}

// Fewer than `lengths` bytes of alphabet, drawn by a linear congruential
// generator from *seed.
std::string randomText(const char* alphabet, int lengths, std::uint32_t* seed) {
  const std::size_t kinds = std::strlen(alphabet);
  std::string text;
  for (int length = int(*seed % std::uint32_t(lengths)); length > 0; --length) {
    *seed = *seed * 1103515245u + 12345u;
    text.push_back(alphabet[(*seed >> 16) % kinds]);
  }
  *seed = *seed * 1103515245u + 12345u;
  return text;
}

std::ostream& operator<<(std::ostream& os, const readCall& c) {
  return os << c.rc << " #" << c.number << (c.tooLong ? " too long " : " ") << c.text.size() << " bytes";
}

}  // namespace

TEST(KqReadListLine, WholeLinesOfAnyLength) {
  const std::string long300(300, 'x');
  const std::string tooLong(kqListLineMax + 1, '7');
  const std::string atLimit(kqListLineMax, '7');
  struct {
    const char* note;
    std::string bytes;
    std::vector<readLine> lines;
  } const rows[] = {
      {"empty file", "", {}},
      {"last line without its end", "a\nb", {{"a", 1, false}, {"b", 2, false}}},
      {"blank lines count", "\n\na\n", {{"", 1, false}, {"", 2, false}, {"a", 3, false}}},
      {"CR stays for the field reader", "a\r\n", {{"a\r", 1, false}}},
      {"300 characters: one line, not two", long300 + "\nb\n", {{long300, 1, false}, {"b", 2, false}}},
      {"at the limit", atLimit + "\n", {{atLimit, 1, false}}},
      // regression: a cut line became a number of its own or a second line
      {"beyond the limit: refused whole", tooLong + "\nb\n", {{"", 1, true}, {"b", 2, false}}},
      {"a byte-order mark opens line 1 only", "\xEF\xBB\xBF" "a\n\xEF\xBB\xBF" "b\n",
       {{"a", 1, false}, {"\xEF\xBB\xBF" "b", 2, false}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    const auto lines = readAll(r.bytes);
    ASSERT_EQ(lines.size(), r.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, r.lines[i].text);
      EXPECT_EQ(lines[i].number, r.lines[i].number);
      EXPECT_EQ(lines[i].tooLong, r.lines[i].tooLong);
    }
  }
}

// The block reader hands out the lines of kqReadListLine, call for call:
// random lists of short and long lines (around the limit and beyond the
// block), CR, zero bytes, byte-order marks, with and without a last line
// end, from a file and from a pipe that delivers them in small pieces.
TEST(KqReadListSpan, SameLinesAsTheLineReader) {
  std::uint32_t seed = 7;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const char alphabet[] = "ab ,\"\r\n\n\n\0\xEF\xBB\xBF";
  const std::size_t blocks[] = {kqListLineMax + 1, kqListLineMax + 7, 5000, 1 << 16};
  testkit::tempDir dir;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = next(3) == 0 ? "\xEF\xBB\xBF" : "";
    for (int piece = int(next(40)); piece > 0; --piece) {
      const std::uint32_t kind = next(8);
      if (kind == 0)  // a long line near the limit or the block
        bytes += std::string(kqListLineMax - 8 + (next(2) ? next(20) : next(6000)), 'x') + (next(4) ? "\n" : "");
      else
        for (int k = int(next(30)); k > 0; --k) bytes.push_back(alphabet[next(sizeof alphabet - 1)]);
    }
    if (next(2) == 0) bytes += "\n";
    SCOPED_TRACE(round);
    testkit::writeFile(dir / "list.txt", bytes);
    FILE* in = std::fopen((dir / "list.txt").c_str(), "r");
    const std::vector<readCall> want = readEachLine(in);
    std::fclose(in);
    const std::size_t blockSize = blocks[round % 4];
    in = std::fopen((dir / "list.txt").c_str(), "r");
    ASSERT_EQ(readEachSpan(in, blockSize), want) << "file, block " << blockSize;
    std::fclose(in);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
      for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + (at * 7919 + round) % 3000);
        ASSERT_EQ(write(ends[1], bytes.data() + at, n), ssize_t(n));
        at += n;
      }
      close(ends[1]);
    });
    in = fdopen(ends[0], "r");
    EXPECT_EQ(readEachSpan(in, blockSize), want) << "pipe, block " << blockSize;
    writer.join();
    std::fclose(in);
  }
}

TEST(KqReadListSpan, ReadErrorsAndTooSmallBlocks) {
  testkit::tempDir dir;
  FILE* in = std::fopen(dir.path().c_str(), "r");  // reading a directory fails
  ASSERT_NE(in, nullptr);
  char block[kqListLineMax + 2];
  kqListReader reader;
  EXPECT_EQ(kqListReaderInit(in, block, kqListLineMax, &reader), 1);
  ASSERT_EQ(kqListReaderInit(in, block, kqListLineMax + 1, &reader), 0);
  kqListSpan line;
  EXPECT_EQ(kqReadListSpan(&reader, &line), -1);
  std::fclose(in);
}

// Every name a list can carry comes back whole as the first field of its
// line, followed by the second field; names that hold nothing special are
// written as they stand (photoinfo) or in double quotes (geostamp).
TEST(KqListField, NamesComeBackWhole) {
  struct {
    const char* name;
    const char* bare;    // always == false
    const char* quoted;  // always == true
  } const rows[] = {
      {"IMG_0001.JPG", "IMG_0001.JPG", "\"IMG_0001.JPG\""},
      {"my photo.jpg", "\"my photo.jpg\"", "\"my photo.jpg\""},
      {"a,b.jpg", "\"a,b.jpg\"", "\"a,b.jpg\""},
      {"#hash.jpg", "\"#hash.jpg\"", "\"#hash.jpg\""},  // a comment to a reader unquoted
      {"\x01#x.jpg", "\"\x01#x.jpg\"", "\"\x01#x.jpg\""},
      {"say \"hi\".jpg", "'say \"hi\".jpg'", "'say \"hi\".jpg'"},
      {"it's.jpg", "it's.jpg", "\"it's.jpg\""},
      {"'q.jpg", "\"'q.jpg\"", "\"'q.jpg\""},
      {"it's \"x\".jpg", "\"it's \"\"x\"\".jpg\"", "\"it's \"\"x\"\".jpg\""},
      {"\"'.jpg", "\"\"\"'.jpg\"", "\"\"\"'.jpg\""},
      {"tab\there.jpg", "\"tab\there.jpg\"", "\"tab\there.jpg\""},
      {"vt\vhere.jpg", "\"vt\vhere.jpg\"", "\"vt\vhere.jpg\""},
      {"caf\xC3\xA9.jpg", "caf\xC3\xA9.jpg", "\"caf\xC3\xA9.jpg\""},
      {"caf\xE9.jpg", "caf\xE9.jpg", "\"caf\xE9.jpg\""},
      {"\xC3\xA9", "\"\xC3\xA9\"", "\"\xC3\xA9\""},  // no graphic byte: a blank line unquoted
      {"", "\"\"", "\"\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    for (bool always : {false, true}) {
      std::string field;
      ASSERT_TRUE(kqListField(r.name, always, &field));
      EXPECT_EQ(field, always ? r.quoted : r.bare);
      const std::string line = field + " \"2014:02:19 13:35:54\"\r\n";
      std::string name, stamp;
      const char* next = kqNextListField(line.c_str(), &name);
      EXPECT_EQ(name, r.name);
      EXPECT_EQ(kqNextListField(next, &stamp), nullptr);
      EXPECT_EQ(stamp, "2014:02:19 13:35:54");
    }
  }
  std::string field = "kept";
  EXPECT_FALSE(kqListField("cr\r.jpg", false, &field));
  EXPECT_FALSE(kqListField("lf\n.jpg", true, &field));
  EXPECT_EQ(field, "kept");
}

// Names of random tricky bytes: every one without a line break comes back
// whole, and quoted as the rules say (spelled out plainly here, a test of
// the one-pass quoting).
TEST(KqListField, RandomNamesComeBackWhole) {
  const char alphabet[] = " \t\v\f,\"'#ab.\x01\x7F\xC3\xA9\xE9";
  std::uint32_t seed = 1;
  for (int round = 0; round < 20000; ++round) {
    const std::string name = randomText(alphabet, 9, &seed);
    for (bool always : {false, true}) {
      std::string line;
      ASSERT_TRUE(kqListField(name.c_str(), always, &line));
      const bool hasDouble = name.find('"') != std::string::npos, hasSingle = name.find('\'') != std::string::npos;
      const std::size_t graphic = name.find_first_of("!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                     "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~");
      const bool quoted = always || graphic == std::string::npos || name[graphic] == '#' || name[0] == '"' ||
                          name[0] == '\'' || name.find_first_of(" \t\n\v\f\r,") != std::string::npos;
      std::string want = name;
      if (quoted) {
        const char mark = hasDouble && !hasSingle ? '\'' : '"';
        want.clear();
        for (char c : name) want += c == mark ? std::string(2, c) : std::string(1, c);
        want = mark + want + mark;
      }
      ASSERT_EQ(line, want);
      line += ",2014:02:19";
      const int first = kqFirstGraphic(line.c_str(), int(line.size()));
      ASSERT_TRUE(first != 0 && first != '#') << line;  // not a blank line or comment to a reader
      std::string back, second;
      kqNextListField(kqNextListField(line.c_str(), &back), &second);
      ASSERT_EQ(back, name) << line;
      ASSERT_EQ(second, "2014:02:19") << line;
    }
  }
}

// Without doubled quotes the list field reader takes fields as kqNextField
// does.
TEST(KqNextListField, AgreesWithTheFieldReader) {
  const char* const lines[] = {
      "a b c",        "a , b",          " 'x y',z",   "\"unclosed",   "a,\"b\" ,c",
      "\"q\"x",       "  \t ",          "",           "x\r\ny",       "'a''b' c",
      "46.1 nonsense 100 \"bad\"",      "\"a\",\r",   "a\vb c",       "a\"b'c d",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const char* a = line;
    const char* b = line;
    for (int field = 0; field < 5 && (a || b); ++field) {
      char bounded[256];
      std::string whole;
      const char* nextA = kqNextField(a, bounded, sizeof bounded);
      const char* nextB = kqNextListField(b, &whole);
      if (std::string(line).find("''") != std::string::npos) break;  // the doubled form differs
      EXPECT_EQ(whole, bounded);
      EXPECT_EQ(nextA ? nextA - line : -1, nextB ? nextB - line : -1);
      a = nextA;
      b = nextB;
    }
  }
}

// Random lines without doubled quotes: the same fields, byte for byte;
// and with them, the fields read in place are the copied ones, or refused.
TEST(KqNextListField, RandomLinesAgreeWithTheFieldReader) {
  const char alphabet[] = " \t\v,,\"'ab#\r\n\x01\xC3";
  std::uint32_t seed = 3;
  for (int round = 0; round < 20000; ++round) {
    const std::string line = randomText(alphabet, 24, &seed);
    for (const char* p = line.c_str(); p;) {
      std::string copied;
      const char* at;
      std::size_t size;
      const char* next = kqNextListSpan(p, &at, &size);
      ASSERT_EQ(next, kqNextListField(p, &copied)) << line;
      if (at) {
        ASSERT_EQ(std::string(at, size), copied) << line;
      } else {
        ASSERT_NE(copied.find_first_of("\"'"), std::string::npos) << line;  // refused for a doubled quote only
      }
      p = next;
    }
    if (line.find("\"\"") != std::string::npos || line.find("''") != std::string::npos) continue;
    const char* a = line.c_str();
    const char* b = line.c_str();
    while (a || b) {
      char bounded[256];
      std::string whole;
      a = kqNextField(a, bounded, sizeof bounded);
      b = kqNextListField(b, &whole);
      ASSERT_EQ(whole, bounded) << line;
      ASSERT_EQ(a, b) << line;
    }
  }
}

TEST(KqParseSeconds, OptionallySignedWholeSeconds) {
  struct {
    const char* text;
    int rc, value;
  } const rows[] = {
      {"0", 0, 0},         {"3600", 0, 3600},    {"-7243", 0, -7243}, {"+60", 0, 60},
      {"2147483647", 0, 2147483647},             {"-2147483648", 0, -2147483647 - 1},
      {"2147483648", 1, 0}, {"-2147483649", 1, 0}, {"99999999999999999999", 1, 0},
      // regression: each of these was taken as a number of seconds
      {"-2h", 1, 0},       {"+2:00", 1, 0},      {"abc", 1, 0},       {"1.5", 1, 0},
      {"", 1, 0},          {"-", 1, 0},          {" 60", 1, 0},       {"60 ", 1, 0},
      {"--5", 1, 0},       {"0x10", 1, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    int value = 12345;
    EXPECT_EQ(kqParseSeconds(r.text, &value), r.rc);
    EXPECT_EQ(value, r.rc == 0 ? r.value : 12345);
  }
}
