// The GPS tag writer on its own: the tag values as rationals, a JPEG
// without any EXIF, a position replaced without leftovers, and input the
// library cannot take.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <random>
#include <string>
#include <vector>

#include "gpstags.h"
#include "toolrun.h"

namespace {

// Returns the sample's bytes, or an empty string when it cannot be read; each test skips on empty
// rather than failing.
std::string sample(const char* name) { return testkit::readFile(testkit::samplesDir() + "/jpg/" + name); }

Exiv2::ExifData exifOf(const std::vector<char>& photo) {
  // Exiv2 parses the photo straight from memory, so no written file is needed to check a result.
  auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(photo.data()), long(photo.size()));
  image->readMetadata();
  return image->exifData();
}

std::string valueOf(const Exiv2::ExifData& exif, const char* key) {
  auto found = exif.findKey(Exiv2::ExifKey(key));
  // A missing tag reads as "(none)", so the rows can expect a tag's absence like any other value.
  return found == exif.end() ? "(none)" : found->value().toString();
}

// 2014-02-19 13:35:54 UTC.
const std::uint32_t when = 761664954;

}  // namespace

TEST(GpsTags, ValuesAsRationals) {
  const std::string jpeg = sample("exiftool_Canon.jpg");
  if (jpeg.empty()) GTEST_SKIP() << "sample JPEGs not found";
  struct {
    gpsFix fix;
    const char* lat;
    const char* latRef;
    const char* lon;
    const char* lonRef;
    const char* alt;
    const char* altRef;
    const char* error;
    const char* note;
  } const rows[] = {
      {{{46.3692951, 14.1138274}, 501.27, when, 5.0}, "46/1 22/1 9462360/1000000", "N", "14/1 6/1 49778640/1000000",
       "E", "50127/100", "0", "500/100", "north-east, above sea level"},
      {{{-33.8718800, -70.5718800}, -12.5, when, 7.25}, "33/1 52/1 18768000/1000000", "S",
       "70/1 34/1 18768000/1000000", "W", "1250/100", "1", "725/100", "south-west, below sea level"},
      {{{46.99999999999, -0.0000001}, 0, when, -25.0}, "47/1 0/1 0/1000000", "N", "0/1 0/1 360/1000000", "W",
       "0/100", "0", "(none)", "seconds that round to 60 carry; a negative error is not written"},
  };
  // Each fix is split into whole degrees, whole minutes and seconds in millionths. Row one:
  // 46.3692951 gives 46, then 0.3692951 × 60 = 22.157706 gives 22, then 0.157706 × 60 = 9.46236
  // gives 9462360/1000000. Altitude is kept in hundredths: 501.27 gives 50127/100. Row three:
  // 46.99999999999 rounds its seconds to 60, which carries up to 47 0 0.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    std::vector<char> out;
    std::string why;
    // With replace false, this succeeds only because the sample holds no position yet.
    ASSERT_EQ(gpsTagPhoto(jpeg.data(), jpeg.size(), r.fix, false, &out, &why), gpsTagOk) << why;
    Exiv2::ExifData exif = exifOf(out);
    EXPECT_EQ(valueOf(exif, "Exif.GPSInfo.GPSVersionID"), "2 3 0 0");
    EXPECT_EQ(valueOf(exif, "Exif.GPSInfo.GPSLatitude"), r.lat);
    EXPECT_EQ(valueOf(exif, "Exif.GPSInfo.GPSLatitudeRef"), r.latRef);
    EXPECT_EQ(valueOf(exif, "Exif.GPSInfo.GPSLongitude"), r.lon);
    EXPECT_EQ(valueOf(exif, "Exif.GPSInfo.GPSLongitudeRef"), r.lonRef);
    EXPECT_EQ(valueOf(exif, "Exif.GPSInfo.GPSAltitude"), r.alt);
    EXPECT_EQ(valueOf(exif, "Exif.GPSInfo.GPSAltitudeRef"), r.altRef);
    EXPECT_EQ(valueOf(exif, "Exif.GPSInfo.GPSHPositioningError"), r.error);
    EXPECT_EQ(valueOf(exif, "Exif.GPSInfo.GPSTimeStamp"), "13/1 35/1 54/1");
    EXPECT_EQ(valueOf(exif, "Exif.GPSInfo.GPSDateStamp"), "2014:02:19");
    EXPECT_EQ(valueOf(exif, "Exif.GPSInfo.GPSMapDatum"), "WGS-84");
    // DateTimeOriginal is the sample's own tag; it must survive the GPS write.
    EXPECT_EQ(valueOf(exif, "Exif.Photo.DateTimeOriginal"), "2003:12:04 06:46:52") << "other tags stay";
    gpsFix back{};
    // A return of 0 means a position was found; the test below shows that 1 means none.
    ASSERT_EQ(gpsReadPosition(out.data(), out.size(), &back), 0);
    EXPECT_NEAR(back.latLon[0], r.fix.latLon[0], 1e-9);
    EXPECT_NEAR(back.latLon[1], r.fix.latLon[1], 1e-9);
    // Altitude is stored in hundredths, so half a centimetre is the most it can drift.
    EXPECT_NEAR(back.altitudeMetres, r.fix.altitudeMetres, 0.005);
  }
}

TEST(GpsTags, JpegWithoutExifGetsOne) {
  const std::string jpeg = sample("exifsamples_olympus-d320l.jpg");
  if (jpeg.empty()) GTEST_SKIP() << "sample JPEGs not found";
  gpsFix fix{{46.5, 14.25}, 300, when, 5};
  gpsFix back{};
  // The photo has no EXIF block at all, so the writer must create one rather than edit one.
  ASSERT_EQ(gpsReadPosition(jpeg.data(), jpeg.size(), &back), 1) << "no position before";
  std::vector<char> out;
  std::string why;
  ASSERT_EQ(gpsTagPhoto(jpeg.data(), jpeg.size(), fix, false, &out, &why), gpsTagOk) << why;
  ASSERT_EQ(gpsReadPosition(out.data(), out.size(), &back), 0);
  EXPECT_NEAR(back.latLon[0], 46.5, 1e-9);
  EXPECT_NEAR(back.latLon[1], 14.25, 1e-9);
}

TEST(GpsTags, ReplacesOnlyWhenAsked) {
  const std::string jpeg = sample("exiftool_Canon.jpg");
  if (jpeg.empty()) GTEST_SKIP() << "sample JPEGs not found";
  // untouched starts as {'x'}, which shows that a refused write leaves the output as it was.
  std::vector<char> first, second, untouched = {'x'};
  std::string why;
  ASSERT_EQ(gpsTagPhoto(jpeg.data(), jpeg.size(), {{10, 20}, 30, when, 5}, false, &first, &why), gpsTagOk);
  // Without replace, an existing position is refused and nothing is written.
  EXPECT_EQ(gpsTagPhoto(first.data(), first.size(), {{11, 21}, 31, when, -1}, false, &untouched, &why),
            gpsTagHasPosition);
  EXPECT_EQ(untouched, std::vector<char>{'x'});
  // An error of -1 writes no GPSHPositioningError, so the 500/100 stored by the first write must
  // be removed, not kept.
  ASSERT_EQ(gpsTagPhoto(first.data(), first.size(), {{11, 21}, 31, when, -1}, true, &second, &why), gpsTagOk);
  Exiv2::ExifData exif = exifOf(second);
  EXPECT_EQ(valueOf(exif, "Exif.GPSInfo.GPSLatitude"), "11/1 0/1 0/1000000");
  EXPECT_EQ(valueOf(exif, "Exif.GPSInfo.GPSHPositioningError"), "(none)")
      << "the old position's error estimate does not outlive it";
}

TEST(GpsTags, RefusesWhatTheLibraryCannotTake) {
  const std::string jpeg = sample("exiftool_Canon.jpg");
  if (jpeg.empty()) GTEST_SKIP() << "sample JPEGs not found";
  // A PNG signature followed by zeros: a valid header, but not a JPEG.
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(64, '\0');
  struct {
    std::string bytes;
    const char* note;
  } const rows[] = {
      {png, "not a JPEG"},
      {jpeg.substr(0, 40), "cut inside its EXIF segment"},
      {"\xFF\xD8", "a JPEG start and nothing else"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    std::vector<char> out;
    std::string why;
    // Each failure must fill the reason and leave the output empty.
    EXPECT_EQ(gpsTagPhoto(r.bytes.data(), r.bytes.size(), {{1, 2}, 3, when, 4}, true, &out, &why), gpsTagFailed);
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(out.empty());
  }
}

TEST(GpsTags, NewSidecarFromPacketEqualsTheLibrarysWriter) {
  // A fixed seed makes the same 300 fixes come up on every run.
  std::mt19937 rng(20140219);
  // mt19937 yields 32-bit values, so dividing by 2^32 maps them into [lo, hi).
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
  for (int k = 0; k < 300; ++k) {
    // In about one fix in four, rng() % 4 is zero and the error is -1, which means no error
    // estimate.
    gpsFix fix{{uniform(-90, 90), uniform(-180, 180)}, uniform(-450, 8900), std::uint32_t(rng()),
               rng() % 4 ? uniform(0, 5000) : -1.0};
    // Edges: the poles and the date line, zero, whole minutes, sea level.
    if (k < 6) {
      const double lat[] = {90, -90, 0, 46.5, -0.0000001, 89.9999999};
      const double lon[] = {180, -180, 0, 14.25, 179.9999999, -0.5};
      fix.latLon[0] = lat[k];
      fix.latLon[1] = lon[k];
      // -0.004 rounds to 0/100 while its sign is still negative, which tests the altitude ref at
      // sea level.
      fix.altitudeMetres = k % 2 ? 0 : -0.004;
    }
    SCOPED_TRACE(k);
    std::vector<char> fast, plain;
    std::string why;
    // With no input bytes, the fast path builds a new sidecar; it must match the plain writer byte
    // for byte.
    ASSERT_EQ(gpsTagSidecar(nullptr, 0, fix, false, &fast, &why), gpsTagOk) << why;
    ASSERT_EQ(gpsTagNewSidecarPlain(fix, &plain, &why), gpsTagOk) << why;
    ASSERT_EQ(std::string(fast.begin(), fast.end()), std::string(plain.begin(), plain.end()));
    gpsFix back{};
    // Read the sidecar back as a second check that its values are right, not only equal.
    ASSERT_EQ(gpsReadSidecarPosition(fast.data(), fast.size(), &back), 0);
    EXPECT_NEAR(back.latLon[0], fix.latLon[0], 1e-7);
    EXPECT_NEAR(back.latLon[1], fix.latLon[1], 1e-7);
  }
}
