// fuzzinput.h -- how the fuzz targets hand their input to the scanners.
//
// libFuzzer's own buffer may have readable bytes after its end, and a
// mapped file has the rest of its last page; so every scanner gets a copy
// in a heap block of exactly the input's size, where AddressSanitizer
// stops the first read past the last byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fuzz {

struct exactCopy {
  std::unique_ptr<char[]> bytes;
  int size;
  // terminated: one zero byte after the input, for functions that take a
  // zero-terminated text.
  exactCopy(const std::uint8_t* data, std::size_t n, bool terminated = false)
      : bytes(new char[n + (terminated ? 1 : 0)]), size(int(n)) {
    if (n) std::memcpy(bytes.get(), data, n);
    if (terminated) bytes[n] = '\0';
  }
  char* data() const { return bytes.get(); }
  const char* end() const { return bytes.get() + size; }
};

// A broken invariant is a finding like a crash: abort so that libFuzzer
// keeps the input.
#define FUZZ_CHECK(cond)                                                      \
  do {                                                                        \
    if (!(cond)) {                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                           \
    }                                                                         \
  } while (0)

}  // namespace fuzz
