// The checked database reader, then what the readers of a database do
// with it: geostamp's lookups (track search, point search or the gap
// between two tracks, interpolation, position text; the locator's batch
// against its one-by-one answers), baseview's walk of
// all tracks and points (texts, distances, totals, header dates) and
// basemap's (positions of every point).
#include <cstring>
#include <vector>

#include "fuzzinput.h"
#include "pointtext.h"
#include "zeruaccess.h"
#include "zerudb.h"
#include "zerulocate.h"
#include "zerutime.h"

namespace {

// geostamp's steps for one object time; false where geostamp stops with a
// fatal message or prints an unknown line.
bool locate(const zeruView& db, const tzEllipsoid* e, std::uint32_t t) {
  if (t < db.header->startTime || t > db.header->endTime) return false;
  const int i = findTrack(db.tracks, db.trackCount, t);
  if (i < 0 || i == zeruAfterEnd) return false;
  FUZZ_CHECK(i < db.trackCount);
  const gpsTrack& track = db.tracks[i];
  tzPacked packed;
  std::int32_t elevation;
  double error;
  int rc;
  if (t > track.endTime) {
    // In the gap after track i: findTrack found a later track start.
    FUZZ_CHECK(i + 1 < db.trackCount);
    const gpsLoc* p = zeruTrackPoints(&db, i) + track.pointCount - 1;
    const gpsLoc* q = zeruTrackPoints(&db, i + 1);
    const std::int32_t gap = std::int32_t(db.tracks[i + 1].startTime - track.endTime);
    if (!(gap < 3600 && gap > -3600 && packedDistance(e, p->position, q->position) < 5000.0))
      return false;
    rc = interpolateLoc(e, p, q, t, &packed, &elevation, &error);
  } else {
    const gpsLoc* points = zeruTrackPoints(&db, i);
    const int j = findPoint(points, track.pointCount, t);
    if (j < 0 || j == zeruAfterEnd) return false;
    FUZZ_CHECK(j < track.pointCount);
    const gpsLoc* q = j + 1 < track.pointCount ? &points[j + 1] : &points[j];
    rc = interpolateLoc(e, &points[j], q, t, &packed, &elevation, &error);
  }
  if (rc != 0) return false;
  double latLon[2];
  tzPackedToLatLon(e, packed, 0, latLon);
  FUZZ_CHECK(latLonToText(latLon, 0) && latLonToText(latLon, 1));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::exactCopy input(data, size);
  zeruView db;
  std::memset(&db, 0xA5, sizeof db);
  const zeruView untouched = db;
  const int rc = zeruOpen(input.data(), input.size, &db);
  if (rc != zeruOk) {
    FUZZ_CHECK(rc == zeruNotZeru || rc == zeruDamaged);
    FUZZ_CHECK(std::memcmp(&db, &untouched, sizeof db) == 0);  // left unwritten
    return 0;
  }
  FUZZ_CHECK(db.trackCount >= 0 && db.pointCount >= 0);
  const tzEllipsoid* e = tzDefaultEllipsoid();
  const zeruFileHdr* h = db.header;

  // baseview's header block.
  int year, month, day;
  daysToDate(h->timeEpoch, &year, &month, &day);
  FUZZ_CHECK(secsToText(h->startTime) && secsToText(h->endTime));

  // baseview's and basemap's walk of every track and point.
  std::uint32_t timeInTracks = 0;
  double distance = 0;
  for (int k = 0; k < db.trackCount; ++k) {
    const gpsTrack& track = db.tracks[k];
    timeInTracks += track.endTime - track.startTime;
    FUZZ_CHECK(extentToText(e, &track.extent));
    const gpsLoc* points = zeruTrackPoints(&db, k);
    for (int j = 0; j < track.pointCount; ++j) {
      if (j > 0) distance += packedDistance(e, points[j - 1].position, points[j].position);
      FUZZ_CHECK(pointToText(e, &points[j]) && pointToGpx(e, &points[j]));
      double latLon[2];
      tzPackedToLatLon(e, points[j].position, 0, latLon);
    }
  }
  (void)timeInTracks;
  (void)distance;

  // geostamp: the database's limits, every track's start and end, and a
  // few times taken from the input's last bytes.
  std::vector<std::uint32_t> times = {h->startTime, h->endTime};
  for (int k = 0; k < db.trackCount && k < 64; ++k)
    times.insert(times.end(), {db.tracks[k].startTime, db.tracks[k].endTime, db.tracks[k].endTime + 1});
  for (int k = 0; k < 4 && input.size >= 4 * (k + 1); ++k) {
    std::uint32_t t;
    std::memcpy(&t, input.end() - 4 * (k + 1), 4);
    times.push_back(t);
  }
  for (const std::uint32_t t : times) locate(db, e, t);

  // The same times through the locator, as a batch and one by one: the
  // same results.
  zeruLocator locator;
  if (zeruLocatorInit(&db, e, &locator) != 0) return 0;
  const int count = int(times.size());
  std::vector<std::uint64_t> keys(2 * times.size());
  std::vector<zeruLocation> batch(times.size());
  zeruLocateBatch(&locator, times.data(), count, keys.data(), batch.data());
  for (int a = 0; a < count; ++a) {
    const std::uint32_t k = std::uint32_t(keys[std::size_t(a)]);
    FUZZ_CHECK(k < std::uint32_t(count) && (a == 0 || keys[std::size_t(a) - 1] < keys[std::size_t(a)]));
    const zeruLocation one = zeruLocate(&locator, times[k]);
    const zeruLocation& b = batch[std::size_t(a)];
    FUZZ_CHECK(b.kind == one.kind && b.track == one.track && b.point == one.point && b.reason == one.reason);
    if (zeruLocated(one))
      FUZZ_CHECK(std::memcmp(&b.packed, &one.packed, sizeof one.packed) == 0 && b.elevation == one.elevation &&
                 std::memcmp(&b.error, &one.error, sizeof one.error) == 0 &&
                 std::memcmp(b.latLon, one.latLon, sizeof one.latLon) == 0);
  }
  return 0;
}
