// Deterministic random and truncated inputs for the GPX element scan and
// the database reader; meant to run under AddressSanitizer and UBSan, where
// any read outside the input or any undefined arithmetic stops the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "exactbytes.h"
#include "gpxscan.h"
#include "pointtext.h"
#include "zeruaccess.h"
#include "zerudb.h"
#include "zerufixture.h"
#include "zerutime.h"

namespace {

// Random text built from the scanner's own keywords and the characters
// that end its fields, with a few arbitrary bytes.
std::string randomGpx(std::mt19937& rng) {
  static const char* const pieces[] = {
      "<trkpt", "<trkpt ", "</trkpt>", "<TRKPT ", "</TRKPT>", "lat=", "lon=", "LAT=", "\"", "'",
      "<ele>", "</ele>", "<time>", "</time>", "2014-02-19T13:35:54Z", "2014:02:19 13:35:54",
      "46.05", "-14.5", "1e999", "nan", "-", ":", "T", "Z", " ", ",", "\n", "\r", "\t", "0",
      "99999999999999999999", ">", "<", "90", "-180", ".", "<trkpt lat=\"1\" lon=\"2\">",
  };
  std::string text;
  const unsigned count = rng() % 120;
  for (unsigned k = 0; k < count; ++k) {
    const unsigned pick = rng() % 48;
    if (pick < sizeof pieces / sizeof pieces[0])
      text += pieces[pick];
    else
      text += char(rng() % 256);
  }
  return text;
}

void scanToTheEnd(const exactBytes& bytes, int variant) {
  gpxScan scan;
  gpxScanStart(&scan, bytes.data.get(), bytes.size, variant);
  gpsLoc point;
  int offset, code, last = -1, rc;
  while ((rc = gpxNextElement(&scan, tzDefaultEllipsoid(), &point, &offset, &code)) != gpxScanEnd) {
    ASSERT_GT(offset, last);  // the scan always moves on
    ASSERT_LE(offset + 6, bytes.size);
    last = offset;
    if (rc == gpxScanPoint) {
      ASSERT_EQ(code, 0);
      ASSERT_NE(point.time, zeruBadTime);
      ASSERT_NE(point.position.w0 & 3, 0);  // a real position was packed
    } else {
      ASSERT_TRUE(code >= 1 && code <= 4) << code;
    }
  }
}

// Walks a checked database as geostamp and baseview do.
void useDatabase(const zeruView& view, std::mt19937& rng) {
  const tzEllipsoid* e = tzDefaultEllipsoid();
  for (int k = 0; k < view.trackCount; ++k) {
    const gpsLoc* points = zeruTrackPoints(&view, k);
    for (int j = 0; j < view.tracks[k].pointCount; ++j) {
      // The texts land in static buffers; the sanitizers watch the reads.
      (void)pointToText(e, &points[j]);
      (void)pointToGpx(e, &points[j]);
      if (j > 0) (void)packedDistance(e, points[j - 1].position, points[j].position);
    }
    (void)extentToText(e, &view.tracks[k].extent);
  }
  for (int probe = 0; probe < 8; ++probe) {
    const std::uint32_t t = probe < 4 ? std::uint32_t(rng()) : std::uint32_t(rng() % 6000);
    const int i = findTrack(view.tracks, view.trackCount, t);
    if (i < 0 || i == zeruAfterEnd) continue;
    ASSERT_LT(i, view.trackCount);
    const gpsTrack& track = view.tracks[i];
    const gpsLoc* points = zeruTrackPoints(&view, i);
    tzPacked at;
    std::int32_t elevation;
    double error;
    if (t > track.endTime) {
      if (i + 1 >= view.trackCount) continue;
      (void)interpolateLoc(e, &points[track.pointCount - 1], zeruTrackPoints(&view, i + 1), t, &at,
                           &elevation, &error);
      continue;
    }
    const int j = findPoint(points, track.pointCount, t);
    if (j < 0 || j == zeruAfterEnd) continue;
    ASSERT_LT(j, track.pointCount);
    const gpsLoc* q = j + 1 < track.pointCount ? &points[j + 1] : &points[j];
    (void)interpolateLoc(e, &points[j], q, t, &at, &elevation, &error);
  }
}

}  // namespace

TEST(Fuzz, GpxScanOnRandomAndTruncatedText) {
  std::mt19937 rng(20140219);
  std::string valid;
  for (int k = 0; k < 6; ++k)
    valid += "<trkpt lat=\"46.0" + std::to_string(k) + "\" lon=\"14.5\"><ele>29" + std::to_string(k) +
             ".4</ele><time>2014-02-19T13:35:5" + std::to_string(k) + "Z</time></trkpt>\n";
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    std::string text;
    if (round % 3 == 0) {
      text = randomGpx(rng);
    } else {
      text = valid.substr(0, rng() % (valid.size() + 1));
      for (unsigned flips = rng() % 4; flips > 0 && !text.empty(); --flips)
        text[rng() % text.size()] = char(rng() % 256);
    }
    const exactBytes bytes(text);
    scanToTheEnd(bytes, gpxScanAnyCase);
    scanToTheEnd(bytes, gpxScanExactTag);
    if (HasFatalFailure()) return;
  }
}

TEST(Fuzz, DatabaseReaderOnDamagedAndTruncatedFiles) {
  std::mt19937 rng(32872);
  std::vector<std::vector<gpsLoc>> tracks(3);
  for (int k = 0; k < 9; ++k) {
    const double latLon[2] = {0.8 + k * 1e-5, 0.25 - k * 1e-5};
    gpsLoc p;
    tzLatLonToPacked(tzDefaultEllipsoid(), latLon, &p.position, nullptr);
    p.elevation = 1000 * k - 3000;
    p.time = 1000u * std::uint32_t(k / 3) + 10u * std::uint32_t(k % 3);
    tracks[std::size_t(k / 3)].push_back(p);
  }
  const std::string valid = fixture::database(tracks);
  int opened = 0;
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    std::string bytes = valid;
    const unsigned kind = rng() % 4;
    if (kind == 0) {
      bytes.resize(rng() % (valid.size() + 1));
    } else {
      // Damage the header and track table mostly, where the structure lives;
      // small values keep offsets and counts near their sensible range.
      for (unsigned flips = 1 + rng() % 3; flips > 0; --flips) {
        const std::size_t at = rng() % (kind == 3 ? bytes.size() : 168);
        bytes[at] = char(rng() % 2 ? rng() % 256 : rng() % 8);
      }
      if (kind == 2) bytes.resize(bytes.size() - 8 * (rng() % 4));
    }
    const exactBytes input(bytes);
    zeruView view{};
    if (zeruOpen(input.data.get(), input.size, &view) != zeruOk) continue;
    ++opened;
    useDatabase(view, rng);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(opened, 100);  // the walk itself was exercised
}
