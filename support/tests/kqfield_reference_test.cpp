// kqNextField and kqNextFieldN copy the plain bytes of a field in a tight
// run. They are held here to a reference that looks at one byte at a time:
// the same field text, the same next position, for random lines of quotes,
// blanks, commas and line ends, with and without a bound, at every capacity.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kqstring.h"

namespace {

bool blank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool lineEnd(int c) { return c == 0 || c == '\n' || c == '\r'; }
int at(const char* p, const char* end) { return end && p >= end ? 0 : static_cast<unsigned char>(*p); }

const char* refField(const char* text, const char* end, char* dst, int size) {
  if (dst && size > 0) dst[0] = 0;
  if (!text || !dst || size <= 0) return nullptr;
  const char* p = text;
  for (int c = at(p, end); c != 0 && blank(c); c = at(p, end)) ++p;
  int quote = at(p, end);
  if (quote == '"' || quote == '\'') ++p;
  else quote = 0;
  for (int n = 0;; ++n, ++p) {
    const int c = at(p, end);
    if (lineEnd(c)) return dst[n] = 0, nullptr;
    if (quote ? c == quote : (blank(c) || c == ',')) {
      dst[n] = 0;
      ++p;
      if (quote) {
        if (lineEnd(at(p, end))) return nullptr;
        if (at(p, end) == ',') ++p;
      }
      for (int b = at(p, end); !lineEnd(b) && blank(b); b = at(p, end)) ++p;
      return lineEnd(at(p, end)) ? nullptr : p;
    }
    if (n == size - 1) return dst[n] = 0, nullptr;
    dst[n] = char(c);
  }
}

}  // namespace

TEST(KqNextFieldReference, SameFieldsAndPositions) {
  const std::vector<std::string> pieces = {"\"", "'", " ", "\t", ",", "\n", "\r", "a", "IMG_0001.JPG",
                                           "2014:02:19 13:35:54", "\"2014:02:19 13:35:54\"", "x y",
                                           std::string(1, '\0'), "\xe9", "  ,  "};
  std::mt19937 rng(256);
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    for (unsigned k = rng() % 12; k > 0; --k) line += pieces[rng() % pieces.size()];
    // The bytes without a terminator (bounded reads) and with one (unbounded).
    std::unique_ptr<char[]> bytes(new char[line.size() + 1]);
    std::memcpy(bytes.get(), line.data(), line.size());
    bytes[line.size()] = '\0';
    const bool bounded = round % 2;
    const char* end = bounded ? bytes.get() + line.size() : nullptr;
    const int size = 1 + int(rng() % 24);
    const char* p = bytes.get();
    const char* q = p;
    for (int field = 0; field < 8 && p && q; ++field) {
      char got[32], want[32];
      std::memset(got, 'g', sizeof got);
      std::memset(want, 'g', sizeof want);
      const char* gotNext = bounded ? kqNextFieldN(p, end, got, size) : kqNextField(p, got, size);
      const char* wantNext = refField(q, end, want, size);
      ASSERT_EQ(gotNext ? gotNext - bytes.get() : -1, wantNext ? wantNext - bytes.get() : -1)
          << "round " << round << " field " << field;
      ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << "round " << round << " field " << field;
      p = gotNext;
      q = wantNext;
    }
  }
}
