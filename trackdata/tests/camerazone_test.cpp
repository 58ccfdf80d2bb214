// Camera zones: the texts -z takes, summer time of a named zone through the
// system's time zone data, the local hours that happen twice or never, and
// the rule that picks a photo's own offset or the zone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "camerazone.h"
#include "zerutime.h"

namespace {

// The suite's seconds of a UTC calendar time (the calendar is not what
// these tests check).
std::uint32_t secs(int y, int mo, int d, int h, int mi, int s) {
  // dateToDays takes the year less 1900 and a zero-based month and day; subtracting zeruEpochDay
  // counts days from the suite's epoch, so secs(2024, 1, 15, 12, 0, 0) is that day count times
  // 86400 plus 43200.
  return std::uint32_t(dateToDays(y - 1900, mo - 1, d - 1) - zeruEpochDay) * 86400u + h * 3600u + mi * 60u + s;
}

// The named-zone test runs only when the system's zone data can be read for this name; otherwise
// it is skipped, not failed.
bool haveZoneData() {
  cameraZone z;
  return cameraZoneRead("Europe/Ljubljana", &z) == zoneOk;
}

}  // namespace

// Fixed offsets read to seconds east of UTC, with an empty name. Malformed text, paths and
// out-of-range offsets give zoneBadText. A well-formed name that the data lacks gives zoneUnknown.
TEST(CameraZone, ReadsOffsetsAndNames) {
  struct {
    const char* text;
    int result;
    int offset;  // for fixed offsets
    const char* note;
  } const rows[] = {
      {"+02:00", zoneOk, 7200, "EXIF OffsetTimeOriginal form"},
      {"-0530", zoneOk, -19800, "without the colon"},
      {"+02", zoneOk, 7200, "hours only"},
      {"Z", zoneOk, 0, "UTC"},
      {"UTC", zoneOk, 0, "UTC by name"},
      {"+14:00", zoneOk, 50400, "the widest civil offset"},
      {"+15:00", zoneBadText, 0, "beyond any civil offset"},
      {"+02:60", zoneBadText, 0, "minutes out of range"},
      {"+02:00x", zoneBadText, 0, "text after the offset"},
      {"2h", zoneBadText, 0, "not an offset, not a name"},
      {"", zoneBadText, 0, "empty"},
      {"../etc/passwd", zoneBadText, 0, "a path out of the zone data"},
      {"/etc/localtime", zoneBadText, 0, "an absolute path"},
      {"Europe/Atlantis", zoneUnknown, 0, "a name the data does not hold (the C library would take it as UTC)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    cameraZone z;
    // Filling the record with 0x55 bytes first means the empty-name check passes only if
    // cameraZoneRead itself writes the name.
    std::memset(&z, 0x55, sizeof z);
    ASSERT_EQ(cameraZoneRead(r.text, &z), r.result) << r.text;
    if (r.result == zoneOk) {
      EXPECT_EQ(z.offset, r.offset);
      EXPECT_STREQ(z.name, "");
    }
  }
}

// Local times convert with the offset in force at that moment: winter 12:00 minus 1 h is 11:00
// UTC, summer 12:00 minus 2 h is 10:00 UTC.
TEST(CameraZone, NamedZoneFollowsSummerTime) {
  if (!haveZoneData()) GTEST_SKIP() << "no time zone data for Europe/Ljubljana on this system";
  cameraZone z;
  ASSERT_EQ(cameraZoneRead("Europe/Ljubljana", &z), zoneOk);
  struct {
    std::uint32_t local, utc;
    int result;
    const char* note;
  } const rows[] = {
      {secs(2024, 1, 15, 12, 0, 0), secs(2024, 1, 15, 11, 0, 0), zoneOk, "winter: +1 h"},
      {secs(2024, 7, 15, 12, 0, 0), secs(2024, 7, 15, 10, 0, 0), zoneOk, "summer: +2 h"},
      {secs(2024, 3, 31, 1, 59, 59), secs(2024, 3, 31, 0, 59, 59), zoneOk, "last second before the spring change"},
      {secs(2024, 3, 31, 3, 0, 0), secs(2024, 3, 31, 1, 0, 0), zoneOk, "first summer second"},
      {secs(2024, 3, 31, 2, 30, 0), secs(2024, 3, 31, 1, 30, 0), zoneSkipped,
       "02:30 never happened: read as winter time, 03:30 summer time"},
      {secs(2024, 10, 27, 2, 30, 0), secs(2024, 10, 27, 0, 30, 0), zoneAmbiguous,
       "02:30 happened twice: the earlier, summer-time one"},
      {secs(2024, 10, 27, 3, 0, 0), secs(2024, 10, 27, 2, 0, 0), zoneOk, "after the autumn change"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    std::uint32_t utc = 0;
    EXPECT_EQ(cameraZoneToUtc(&z, r.local, &utc), r.result);
    // utc is checked on every row, so the skipped and ambiguous results must also write it.
    EXPECT_EQ(utc, r.utc);
  }
}

// An own offset of 7200 means +02:00. A given zone (+03:00, 10800 s) takes precedence over it.
// With neither, the local time is taken as UTC unchanged.
TEST(CameraZone, OwnOffsetUnlessZoneGiven) {
  cameraZone plus3;
  ASSERT_EQ(cameraZoneRead("+03:00", &plus3), zoneOk);
  const std::uint32_t local = secs(2023, 10, 6, 22, 53, 51);
  const int own = 7200;
  struct {
    const int* own;
    const cameraZone* zone;
    std::uint32_t utc;
    const char* note;
  } const rows[] = {
      {&own, nullptr, local - 7200, "the photo's own offset"},
      {&own, &plus3, local - 10800, "the zone overrides the photo's offset"},
      {nullptr, &plus3, local - 10800, "the zone"},
      {nullptr, nullptr, local, "neither: the time is UTC"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    std::uint32_t utc = 0;
    EXPECT_EQ(cameraTimeToUtc(local, r.own, r.zone, &utc), zoneOk);
    EXPECT_EQ(utc, r.utc);
  }
  // utc starts at 123 so the second check shows that a failing conversion leaves it unwritten.
  std::uint32_t utc = 123;
  const int east = 3600;
  // Local second 0 less a one-hour east offset falls below the first representable second, so the
  // result is zoneOutOfRange.
  EXPECT_EQ(cameraTimeToUtc(0, &east, nullptr, &utc), zoneOutOfRange) << "before 1990 in UTC";
  EXPECT_EQ(utc, 123u);
}

TEST(CameraZone, ListStamps) {
  cameraZone plus1;
  ASSERT_EQ(cameraZoneRead("+01:00", &plus1), zoneOk);
  const std::uint32_t noon = secs(2014, 2, 19, 12, 0, 0);
  struct {
    const char* stamp;
    bool zone;  // with -z=+01:00
    int result;
    std::uint32_t utc;
    const char* note;
  } const rows[] = {
      {"2014-02-19T12:00:00Z", false, zoneOk, noon, "GPX form, no zone: as it stands"},
      {"2014-02-19T12:00:00Z", true, zoneOk, noon - 3600, "GPX form: a camera time read in the zone"},
      {"2014:02:19 12:00:00", true, zoneOk, noon - 3600, "EXIF form in the zone"},
      {"2014-02-19T12:00:00+02:00", false, zoneOk, noon - 7200, "its own offset"},
      {"2014-02-19T12:00:00.5-03:30", false, zoneOk, noon + 12600, "its own offset after a fraction"},
      {"2014-02-19T12:00:00+02:00", true, zoneOk, noon - 3600, "the zone overrides its own offset"},
      {"2014-02-19T12:00:00+02:00 ", false, zoneOk, noon - 7200, "blanks after the offset"},
      {"2014-02-19T12:00:00+2", false, zoneBadText, 0, "an offset that does not read whole"},
      {"2014-02-19T12:00:00+02:00x", false, zoneBadText, 0, "text after the offset"},
      {"0000:00:00 00:00:00", true, zoneBadText, 0, "a camera clock never set"},
      {"", false, zoneBadText, 0, "empty"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    std::uint32_t utc = 0;
    // The row's zone flag selects the +01:00 zone or none.
    EXPECT_EQ(cameraStampToUtc(r.stamp, r.zone ? &plus1 : nullptr, &utc), r.result) << r.stamp;
    // Rows that fail expect 0, the value utc held before the call.
    EXPECT_EQ(utc, r.utc) << r.stamp;
  }
}
