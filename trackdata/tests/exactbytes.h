// Input bytes for the scanners and the database reader held in a heap
// block of exactly their size, without a terminator, so that
// AddressSanitizer stops any read past the end. new[] aligns the block at
// least as a mapping would be aligned for the in-place records.
#pragma once

#include <memory>
#include <string>

struct exactBytes {
  std::unique_ptr<char[]> data;
  int size;
  explicit exactBytes(const std::string& text)
      : data(new char[text.size()]), size(int(text.size())) {
    text.copy(data.get(), text.size());
  }
  const char* begin() const { return data.get(); }
  const char* end() const { return data.get() + size; }
};
