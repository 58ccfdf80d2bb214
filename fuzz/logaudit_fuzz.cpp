// logaudit's variant of the element scan ("<trkpt " exact, stop at the
// first failed element) with the tool's per-file count and time limits.
#include "fuzzinput.h"
#include "gpxscan.h"
#include "zerutime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::exactCopy input(data, size);
  gpxScan scan;
  gpxScanStart(&scan, input.data(), input.size, gpxScanExactTag);
  gpsLoc point;
  std::uint32_t earliest = 0xFFFFFFFFu, latest = 0;
  int points = 0, offset = 0, code = 0, last = -1, found;
  while ((found = gpxNextElement(&scan, tzDefaultEllipsoid(), &point, &offset, &code)) ==
         gpxScanPoint) {
    FUZZ_CHECK(offset > last && offset + 7 <= input.size);
    FUZZ_CHECK(std::memcmp(input.data() + offset, "<trkpt ", 7) == 0);
    last = offset;
    FUZZ_CHECK(point.time != zeruBadTime);
    if (point.time < earliest) earliest = point.time;
    if (point.time > latest) latest = point.time;
    ++points;
  }
  if (found == gpxScanFailed) {
    FUZZ_CHECK(offset > last && offset + 7 <= input.size);
    FUZZ_CHECK(code >= gpxLatAtLineEnd && code <= gpxNoEndTag);
  }
  FUZZ_CHECK(points == 0 || earliest <= latest);
  return 0;
}
