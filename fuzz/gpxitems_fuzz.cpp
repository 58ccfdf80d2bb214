// logscan's item scan for all five kinds, and its three line makers on the
// whole input as one item span (direct callers may hand any span).
#include <cstdio>
#include <string>

#include "fuzzinput.h"
#include "gpxitems.h"

namespace {
FILE* sink() {
  static FILE* devNull = std::fopen("/dev/null", "w");
  return devNull;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::exactCopy input(data, size);
  FILE* out = sink();
  for (int kind = 0; kind < gpxKindCount; ++kind) {
    int items = scanGpxItems(input.data(), input.size, kind, out, out);
    // Items never overlap: "<wpt />" (an empty element) is the shortest.
    FUZZ_CHECK(items >= 0 && items <= input.size / 7);
  }
  std::string line;
  FUZZ_CHECK(trackToInventory(input.data(), input.size, &line) == 0 && !line.empty());
  int code = itemToCleanLine(input.data(), input.size, &line);
  FUZZ_CHECK(code == 0 || code == 1 || code == 9);
  FUZZ_CHECK(code == 0 ? !line.empty() : line.empty());
  FUZZ_CHECK(itemToGpxLine(input.data(), input.size, &line) == 0 && !line.empty());
  return 0;
}
