// gpxTimeToSecs reads the exact GPX and EXIF forms from their fixed
// positions and everything else by the general reading. The two must agree:
// a stamp in exact form and the same stamp written so that only the general
// reading takes it (a fraction before the Z, a trailing blank) give the same
// result and the same cuts, for fields in and out of their ranges.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "zerutime.h"

TEST(TimeStampForms, FixedFormsReadAsTheGeneralReading) {
  std::mt19937 rng(761664954);
  for (int k = 0; k < 100000; ++k) {
    const int year = 1985 + int(rng() % 145), month = int(rng() % 15), day = int(rng() % 35),
              hour = int(rng() % 100), minute = int(rng() % 100), second = int(rng() % 100);
    const bool gpx = k % 2;
    char fixed[32], general[32];
    std::snprintf(fixed, sizeof fixed, gpx ? "%04d-%02d-%02dT%02d:%02d:%02dZ" : "%04d:%02d:%02d %02d:%02d:%02d",
                  year, month, day, hour, minute, second);
    std::snprintf(general, sizeof general, gpx ? "%04d-%02d-%02dT%02d:%02d:%02d.0Z" : "%04d:%02d:%02d %02d:%02d:%02d ",
                  year, month, day, hour, minute, second);
    const std::uint32_t want = gpxTimeToSecs(general), got = gpxTimeToSecs(fixed);
    ASSERT_EQ(got, want) << fixed;
    ASSERT_EQ(std::memcmp(fixed, general, 19), 0) << "cuts of " << k;
  }
}

// The endings of real logs, a fraction and a zone offset, read from the
// fixed form and by the general reading (a leading blank keeps a text off
// the fixed positions): the same instant, the one the 'Z' form names minus
// the offset, or both fail (before the epoch, a bad date).
TEST(TimeStampForms, OffsetsReadAsTheGeneralReading) {
  std::mt19937 rng(20250724);
  const char* const fractions[] = {"", ".5", ".250", ".000001"};
  for (int k = 0; k < 50000; ++k) {
    const int year = 1989 + int(rng() % 139), month = 1 + int(rng() % 12), day = 1 + int(rng() % 31),
              hour = int(rng() % 24), minute = int(rng() % 60), second = int(rng() % 60);
    const int offHours = int(rng() % 15), offMinutes = int(rng() % 4) * 15;
    const char sign = rng() % 2 ? '+' : '-';
    const bool colon = rng() % 2;
    char zulu[96], fixed[96], general[100];
    std::snprintf(zulu, sizeof zulu, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour,
                  minute, second);
    std::snprintf(fixed, sizeof fixed, "%.19s%s%c%02d%s%02d", zulu, fractions[k % 4], sign,
                  offHours, colon ? ":" : "", offMinutes);
    std::snprintf(general, sizeof general, " %s", fixed);
    const std::uint32_t utc = gpxTimeToSecs(zulu);
    const long long offset = (sign == '-' ? -1 : 1) * (offHours * 3600LL + offMinutes * 60LL);
    const long long instant = (long long)utc - offset;
    const bool inRange = std::llabs(offset) <= utcOffsetLimit && utc != zeruBadTime && instant >= 0;
    const std::uint32_t want = inRange ? std::uint32_t(instant) : zeruBadTime;
    ASSERT_EQ(gpxTimeToSecs(general), want) << general;
    ASSERT_EQ(gpxTimeToSecs(fixed), want) << fixed;
  }
}

TEST(TimeStampForms, ShortAndBrokenTextsStayInside) {
  // Texts that end, or break the form, at every position (AddressSanitizer
  // catches a read past the terminator of the exact-size copy).
  const char* const forms[] = {"2014-02-19T13:35:54Z", "2014:02:19 13:35:54",
                               "2014-02-19T13:35:54.25+01:00"};
  for (const char* form : forms) {
    for (size_t n = 0; n <= std::strlen(form); ++n) {
      std::unique_ptr<char[]> text(new char[n + 1]);
      std::memcpy(text.get(), form, n);
      text[n] = '\0';
      const std::uint32_t t = gpxTimeToSecs(text.get());
      if (n <= 16) {
        EXPECT_EQ(t, zeruBadTime) << n;  // no seconds field yet
      }
    }
  }
  char broken[] = "2014-02-19X13:35:54Z";
  EXPECT_EQ(gpxTimeToSecs(broken), zeruBadTime);
}

// gpxTimeToSecsN reads the 20-byte 'Z' form in place and everything else
// through a copy: against gpxTimeToSecs on a terminated copy, for stamps in
// and out of range, with one byte changed, and cut or run on at every
// length, each text in a block of its exact size (no terminator to lean on).
TEST(TimeStampForms, UnterminatedTextsReadAsTheTerminatedOnes) {
  std::mt19937 rng(1402191335);
  const char changes[] = "0959-:TZ .+ \n";
  for (int k = 0; k < 60000; ++k) {
    char text[80];
    const int year = 1985 + int(rng() % 145), month = int(rng() % 15), day = int(rng() % 35);
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day,
                          int(rng() % 100), int(rng() % 100), int(rng() % 100));
    if (k % 3 == 1) text[rng() % 21] = changes[rng() % (sizeof changes - 1)];
    if (k % 5 == 2) n = int(rng() % 21);
    if (k % 7 == 3) n += std::snprintf(text + n, sizeof text - size_t(n), "%s", ".250+01:00 ");
    std::unique_ptr<char[]> exact(new char[n > 0 ? n : 1]);
    std::memcpy(exact.get(), text, size_t(n));
    text[n] = '\0';
    ASSERT_EQ(gpxTimeToSecsN(exact.get(), n), gpxTimeToSecs(text)) << k;
  }
}
