// The GPX element scan as trailbase runs it (any-case "<trkpt", failed
// elements skipped), against the same scan reading every element the plain
// way, and scanTrackPoint on the whole input as one element.
#include <cstring>

#include "fuzzinput.h"
#include "gpxscan.h"
#include "zerutime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::exactCopy input(data, size);
  const tzEllipsoid* ellipsoid = tzDefaultEllipsoid();

  gpxScan scan, plain;
  gpxScanStart(&scan, input.data(), input.size, gpxScanAnyCase);
  gpxScanStart(&plain, input.data(), input.size, gpxScanAnyCase);
  plain.plainOnly = true;
  gpsLoc point, plainPoint;
  int offset = 0, code = 0, last = -1, found;
  for (;;) {
    found = gpxNextElement(&scan, ellipsoid, &point, &offset, &code);
    // The one-pass reading gives what the plain reading gives, element by
    // element.
    int plainOffset = 0, plainCode = 0;
    const int plainFound = gpxNextElement(&plain, ellipsoid, &plainPoint, &plainOffset, &plainCode);
    FUZZ_CHECK(found == plainFound && scan.next == plain.next && scan.cause == plain.cause);
    if (found == gpxScanEnd) break;
    FUZZ_CHECK(offset == plainOffset && code == plainCode);
    FUZZ_CHECK(found != gpxScanPoint || std::memcmp(&point, &plainPoint, sizeof point) == 0);
    // Each element lies after the previous one, and the scan moves on.
    FUZZ_CHECK(offset > last && offset + 6 <= input.size);
    FUZZ_CHECK(scan.next > input.data() + offset && scan.next <= input.end());
    last = offset;
    if (found == gpxScanPoint) {
      FUZZ_CHECK(code == gpxPointOk && point.time != zeruBadTime && tzHasPosition(point.position));
    } else {
      FUZZ_CHECK(found == gpxScanFailed && code >= gpxLatAtLineEnd && code <= gpxNoEndTag);
    }
  }

  // A direct caller may hand an element whose end tag would be the end of
  // the bytes: values then run up to the end and never past it.
  if (input.size >= 6) {
    code = scanTrackPoint(ellipsoid, input.data(), input.size, input.end(), &point);
    FUZZ_CHECK(code >= gpxPointOk && code <= gpxPointBad);
  }
  return 0;
}
