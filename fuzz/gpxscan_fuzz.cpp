// The GPX element scan as trailbase runs it (any-case "<trkpt", failed
// elements skipped), and scanTrackPoint on the whole input as one element.
#include "fuzzinput.h"
#include "gpxscan.h"
#include "zerutime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::exactCopy input(data, size);
  const tzEllipsoid* ellipsoid = tzDefaultEllipsoid();

  gpxScan scan;
  gpxScanStart(&scan, input.data(), input.size, gpxScanAnyCase);
  gpsLoc point;
  int offset = 0, code = 0, last = -1, found;
  while ((found = gpxNextElement(&scan, ellipsoid, &point, &offset, &code)) != gpxScanEnd) {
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
