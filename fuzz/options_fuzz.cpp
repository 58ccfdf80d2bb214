// The option scanner and the argument fetcher over command lines made of
// the input's zero-separated words, checked against their rules.
//
// Both keep a process-wide cursor that only moves forward and cannot be
// reset; after a command line is drained, each cursor equals its count.
// So each input's words are placed in one large array right after the
// previous input's, and the scanners are called with the count that ends
// them: every call sees a fresh command line without any restart, and the
// coverage of every run stays in this process (a forked child's would be
// lost to libFuzzer). Pages of the array that the cursors have passed are
// given back to the system.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "fuzzinput.h"
#include "kqframe.h"

namespace {

const long slotCount = 1L << 28;  // 2 GiB of address space, reserved lazily
const int maxWords = 64;

char** slots() {
  static char** array = [] {
    void* p = mmap(nullptr, slotCount * sizeof(char*), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    FUZZ_CHECK(p != MAP_FAILED);
    return static_cast<char**>(p);
  }();
  return array;
}

long used = 1;  // word 0 is the program name: both cursors start at 1

void releaseBelow(long index) {
  static long released = 0;
  const long page = sysconf(_SC_PAGESIZE) / long(sizeof(char*));
  const long upTo = index / page * page;
  if (upTo - released >= 256 * page) {
    madvise(slots() + released, (upTo - released) * sizeof(char*), MADV_DONTNEED);
    released = upTo;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::exactCopy text(data, size, true);
  std::vector<char*> words;
  for (char* w = text.data(); w <= text.data() + size && int(words.size()) < maxWords;
       w += std::strlen(w) + 1)
    words.push_back(w);
  if (used + long(words.size()) >= slotCount) return 0;  // address space spent

  char** line = slots();
  const int first = int(used);
  for (char* w : words) line[used++] = w;
  const int count = int(used);

  // Options: every word that starts with '-', in order, with its value.
  const bool wantValue = size % 2 == 0;
  int k = first;
  for (int letter;;) {
    const char* value = nullptr;
    letter = kqGetOption(count, line, wantValue ? &value : nullptr);
    while (k < count && line[k][0] != '-') ++k;
    if (k == count) {
      FUZZ_CHECK(letter == -1);
      break;
    }
    const char* word = line[k++];
    FUZZ_CHECK(letter == static_cast<unsigned char>(word[1]));
    if (!wantValue) continue;
    FUZZ_CHECK(value != nullptr);
    const char* expected = "";
    if (letter != 0 && word[2] == '=') expected = word + 3;
    else if (letter != 0 && word[2]) expected = word + 2;
    FUZZ_CHECK(*expected ? value == expected : *value == '\0');
  }
  FUZZ_CHECK(kqGetOption(count, line, nullptr) == -1);

  // Positional arguments: every other word, in order.
  for (k = first;; ++k) {
    const char* argument = kqNextArgument(count, line);
    while (k < count && line[k][0] == '-') ++k;
    if (k == count) {
      FUZZ_CHECK(argument == nullptr);
      break;
    }
    FUZZ_CHECK(argument == line[k]);
  }
  FUZZ_CHECK(kqNextArgument(count, line) == nullptr);
  releaseBelow(used);
  return 0;
}
