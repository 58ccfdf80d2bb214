// trackdata/textwords.h -- eight bytes of text as one 64-bit word, for the
// scanners that test several bytes at once (GPX elements, time-stamps).
// Internal to the track-data module.
#ifndef SOLVANE_TEXTWORDS_H
#define SOLVANE_TEXTWORDS_H

#include <cstdint>
#include <cstring>

// The 8 bytes at p as a word; the caller guarantees that they are readable.
// Little-endian: p[0] is the lowest byte.
inline std::uint64_t textWord(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Non-zero bits in every byte of w that is no ASCII digit; zero bytes for
// the digits. A byte is a digit when its high nibble is 3 before and after
// adding 6. The adding carries only out of bytes of 0xFA and up, which are
// no digits themselves, and only into the bytes after them: a byte before
// the first non-digit is always judged right, and no non-digit is ever
// taken for a digit.
inline std::uint64_t nonDigitBytes(std::uint64_t w) {
  const std::uint64_t high = 0xF0F0F0F0F0F0F0F0u, three = 0x3030303030303030u;
  return ((w & high) ^ three) | (((w + 0x0606060606060606u) & high) ^ three);
}

#endif
