// gpxTimeToSecs reads the exact GPX and EXIF forms from their fixed
// positions and everything else by the general reading. The two must agree:
// a stamp in exact form and the same stamp written so that only the general
// reading takes it (a fraction before the Z, a trailing blank) give the same
// result and the same cuts, for fields in and out of their ranges.
#include <gtest/gtest.h>

#include <cstdio>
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

TEST(TimeStampForms, ShortAndBrokenTextsStayInside) {
  // Texts that end, or break the form, at every position (AddressSanitizer
  // catches a read past the terminator of the exact-size copy).
  const char* const forms[] = {"2014-02-19T13:35:54Z", "2014:02:19 13:35:54"};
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
