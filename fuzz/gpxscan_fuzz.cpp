// The GPX element scan in both variants (trailbase's any-case "<trkpt",
// logaudit's exact "<trkpt "), each against the same scan reading every
// element the plain way, and scanTrackPoint on the whole input as one
// element.
#include <cstring>

#include "fuzzinput.h"
#include "gpxscan.h"
#include "zerutime.h"

namespace {

// Runs the scan in `variant` and, in step, the same scan reading every
// element the plain way: the one-pass reading must give what the plain
// reading gives, element by element.
void sameAsPlain(const fuzz::exactCopy& input, int variant) {
  const tzEllipsoid* ellipsoid = tzDefaultEllipsoid();
  gpxScan scan, plain;
  gpxScanStart(&scan, input.data(), input.size, variant);
  gpxScanStart(&plain, input.data(), input.size, variant);
  plain.plainOnly = true;
  gpsLoc point, plainPoint;
  const int tagLength = variant == gpxScanExactTag ? 7 : 6;
  int offset = 0, code = 0, last = -1, found;
  for (;;) {
    found = gpxNextElement(&scan, ellipsoid, &point, &offset, &code);
    int plainOffset = 0, plainCode = 0;
    const int plainFound = gpxNextElement(&plain, ellipsoid, &plainPoint, &plainOffset, &plainCode);
    FUZZ_CHECK(found == plainFound && scan.next == plain.next && scan.cause == plain.cause);
    if (found == gpxScanEnd) break;
    FUZZ_CHECK(offset == plainOffset && code == plainCode);
    FUZZ_CHECK(found != gpxScanPoint || std::memcmp(&point, &plainPoint, sizeof point) == 0);
    // Each element lies after the previous one, and the scan moves on.
    FUZZ_CHECK(offset > last && offset + tagLength <= input.size);
    FUZZ_CHECK(scan.next > input.data() + offset && scan.next <= input.end());
    last = offset;
    if (found == gpxScanPoint) {
      FUZZ_CHECK(code == gpxPointOk && point.time != zeruBadTime && tzHasPosition(point.position));
    } else {
      FUZZ_CHECK(found == gpxScanFailed && code >= gpxLatAtLineEnd && code <= gpxNoEndTag);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::exactCopy input(data, size);
  const tzEllipsoid* ellipsoid = tzDefaultEllipsoid();
  sameAsPlain(input, gpxScanAnyCase);
  // logaudit's exact-tag variant: the one pass against the plain reading.
  sameAsPlain(input, gpxScanExactTag);

  // A direct caller may hand an element whose end tag would be the end of
  // the bytes: values then run up to the end and never past it.
  if (input.size >= 6) {
    gpsLoc point;
    const int code = scanTrackPoint(ellipsoid, input.data(), input.size, input.end(), &point);
    FUZZ_CHECK(code >= gpxPointOk && code <= gpxPointBad);
  }
  return 0;
}
