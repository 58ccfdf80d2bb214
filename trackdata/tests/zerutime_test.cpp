#include "zerutime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::uint32_t parse(const char* text) {
  char copy[64];
  std::strncpy(copy, text, sizeof copy - 1);
  copy[sizeof copy - 1] = '\0';
  return gpxTimeToSecs(copy);
}

}  // namespace

TEST(TimeStamp, ParsesGpxAndExifForms) {
  struct { const char* text; std::uint32_t secs; } const rows[] = {
      {"1990-01-01T00:00:00Z", 0},
      {"2014-02-19T13:35:54Z", 761664954},    // day 41687, 8815 days after the epoch
      {"2014:02:19 13:35:54", 761664954},     // EXIF form of the same instant
      {"2014-02-19T13:35:54", 761664954},     // no zone: two seconds digits
      {"2014-02-19T13:35:54.250Z", 761664954},  // fraction dropped before 'Z'
      {"2014-02-19T13:35:54.9Z", 761664954},
      {"2014-02-19T13:35:5", 761664905},      // one digit is enough
      {"2125-12-31T23:59:59Z", 4291833599u},  // last accepted year
      {"2014-02-31T00:00:00Z", 762652800},    // runs on into March: 2014-03-03
      {"2100-02-29T00:00:00Z", 3476390400u},  // 2100 is a leap year here
      {" 2014-02-19T13:35:54Z", 761664954},   // leading blanks before the year
      {"2014-02-19T13:61:00Z", 761666460},    // minutes are not range-checked
      {"2014:02:19 13:35:54 extra", 761664954},  // seconds end at a blank
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(parse(r.text), r.secs);
  }
  EXPECT_EQ(parse("2014-03-03T00:00:00Z"), parse("2014-02-31T00:00:00Z"));
}

TEST(TimeStamp, RejectsMalformedTexts) {
  const char* const rows[] = {
      "1989-12-31T23:59:59Z",       // year before 1990
      "2126-01-01T00:00:00Z",       // year after 2125
      "2014-13-01T00:00:00Z",       // month 13
      "2014-00-01T00:00:00Z",       // month 0
      "2014-02-00T00:00:00Z",       // day 0
      "2014-02-32T00:00:00Z",       // day 32
      "2014-02-19T13:35:54+01:00x",  // anything after an offset
      "2014-02-19T13:35:54+01:0",    // offset minutes need two digits
      "2014-02-19T13:35:54+1:00",    // offset hours need two digits
      "2014-02-19T13:35:54+01:",
      "2014-02-19T13:35:54+",
      "2014-02-19T13:35:54+01:60",   // offset minutes 60
      "2014-02-19T13:35:54+14:01",   // beyond UTC+14:00
      "2014-02-19T13:35:54-15",
      "2014-02-19T13:35:54+01:00Z",  // an offset and a 'Z' (the offset is not dropped)
      "2014-02-19T13:35:54.+01:00",  // a point without fraction digits
      "2014-02-19T13:35:54.",
      "2014-02-19T13:35:54x",        // two characters of seconds at most
      "2014-02-19T13:35:540+01:00",
      "2014:02:19 13:35:54+01:00",   // the EXIF form takes no offset
      "2014:02:19 13:35:54.5",       // nor a fraction
      "1990-01-01T00:30:00+01:00",   // an offset before the epoch fails, not wraps
      "1990-01-01T-1:00:00Z",        // so does a negative hour
      "2125-12-31T23:59:59-12:00x",
      "2014-02-19T13:35:",          // no seconds
      "2014-02-19T13:35",           // no second ':'
      "2014-02-19T13",              // no minutes
      "2014-02-19",                 // no time
      "2014-02",                    // no day
      "2014",                       // no separator at all
      "",
      "garbage",
  };
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse(text), zeruBadTime);
  }
}

// Zone offsets and fractions without 'Z' (phone apps, Garmin units and
// converters): the result is the UTC instant the text names.
TEST(TimeStamp, ZoneOffsetsAndFractionsGiveTheUtcInstant) {
  const std::uint32_t t = 761664954;  // 2014-02-19T13:35:54Z
  struct { const char* text; std::uint32_t secs; } const rows[] = {
      {"2014-02-19T14:35:54+01:00", t},
      {"2014-02-19T14:35:54+0100", t},
      {"2014-02-19T14:35:54+01", t},
      {"2014-02-19T12:35:54-01:00", t},
      {"2014-02-19T13:35:54+00:00", t},
      {"2014-02-19T13:35:54-00:00", t},
      {"2014-02-19T13:05:54-00:30", t},
      {"2014-02-19T13:35:54.250", t},          // fraction without 'Z' dropped
      {"2014-02-19T13:35:54.999", t},
      {"2014-02-19T16:35:54.5+03:00", t},      // OpenTracks
      {"2014-02-19T14:35:54.123+01:00  ", t},  // trailing blanks after the offset
      {"2014-02-19T14:35:54+01:00\n", t},
      {"2014-02-19T13:35:54\n", t},           // a line end inside <time>
      {"2014-02-19T13:35:54.5\t ", t},
      {"2014-02-19T17:05:54+03:30", t},
      {"2014-02-19T13:35:5+00:00", t - 49},    // one seconds digit
      {" 2014-02-19T14:35:54.5+01:00", t},     // not the fixed form: the general reading
      // Day and year boundaries.
      {"2014-02-20T03:35:54+14:00", t},
      {"2014-02-19T01:35:54-12:00", t},
      {"2014-01-01T00:00:00+01:00", 757382400u - 3600},  // 2013-12-31 23:00 UTC
      {"2013-12-31T23:30:00-00:30", 757382400u},         // 2014-01-01 00:00 UTC
      {"2014-03-01T00:00:00+00:01", 762480000u - 60},    // back into February
      {"2100-03-01T02:00:00+14:00", 3476390400u + 43200},  // 2100-02-29 12:00 UTC
      {"1990-01-01T01:00:00+01:00", 0},        // the epoch itself
      {"1990-01-01T00:00:00-12:00", 43200},
      {"2125-12-31T23:59:59+14:00", 4291833599u - 50400},
      {"2125-12-31T23:59:59-12:00", 4291833599u + 43200},  // past 2125 in UTC, still on the scale
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(parse(r.text), r.secs);
  }
}

TEST(TimeStamp, ReadsUtcOffsets) {
  struct { const char* text; int secs; int length; } const rows[] = {
      {"+01:00", 3600, 6}, {"-01:00", -3600, 6}, {"+0530", 19800, 5}, {"-09", -32400, 3},
      {"+14:00", 50400, 6}, {"-14:00", -50400, 6}, {"-00:30", -1800, 6},
      {"+01:00Z", 3600, 6},  // the caller judges what follows
      {"+013", 3600, 3},     // "+01", then a stray digit for the caller
      {"+14:01", 0, -1}, {"+15", 0, -1}, {"+01:60", 0, -1}, {"+01:", 0, -1}, {"+1", 0, -1},
      {"01:00", 0, -1}, {"", 0, -1}, {"+", 0, -1}, {"Z", 0, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    int secs = 12345;
    const char* end = readUtcOffset(r.text, &secs);
    if (r.length < 0) {
      EXPECT_EQ(end, nullptr);
      EXPECT_EQ(secs, 12345);
    } else {
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end - r.text, r.length);
      EXPECT_EQ(secs, r.secs);
    }
  }
}

TEST(TimeStamp, CutsTheTextInPlace) {
  char text[] = "2014-02-19T13:35:54Z";
  ASSERT_EQ(gpxTimeToSecs(text), 761664954u);
  EXPECT_STREQ(text, "2014");  // the caller's buffer now holds only the year
}

TEST(Calendar, DayNumbersAndTheirInverse) {
  struct { int year, month, day, days; } const rows[] = {
      {0, 0, 0, 0},           // 1900-01-01
      {0, 11, 30, 364},       // 1900 is a common year
      {90, 0, 0, 32872},      // the time epoch
      {114, 1, 18, 41687},    // 2014-02-19
      {100, 1, 28, 36583},    // 2000-02-29
      {200, 1, 28, 73108},    // 2100-02-29: a leap day under the suite's rule
      {200, 2, 0, 73109},
      {-1, 0, 0, -365},       // before 1900: no leap days
      {-4, 1, 28, -1401},     // 1896-02-29 does not exist: March 1
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.days);
    EXPECT_EQ(dateToDays(r.year, r.month, r.day), r.days);
  }
  // Every day from 1800 to 2200 round-trips, including every leap day.
  for (int days = dateToDays(-100, 0, 0); days <= dateToDays(300, 11, 30); ++days) {
    int y = -1, m = -1, d = -1;
    daysToDate(days, &y, &m, &d);
    ASSERT_EQ(dateToDays(y, m, d), days) << days;
    ASSERT_TRUE(m >= 0 && m <= 11 && d >= 0 && d <= 30) << days;
  }
}

TEST(Calendar, DaysPastMonthEndRunOn) {
  EXPECT_EQ(dateToDays(114, 1, 29), dateToDays(114, 2, 1));  // February 30, 2014: March 2
}

TEST(Calendar, OutOfRangeFields) {
  struct { int year, month, day; } const rows[] = {
      {-10001, 0, 0}, {10001, 0, 0}, {0, -1, 0}, {0, 12, 0}, {0, 0, -1}, {0, 0, 31},
  };
  for (const auto& r : rows) EXPECT_EQ(dateToDays(r.year, r.month, r.day), zeruBadDate);
  EXPECT_NE(dateToDays(10000, 11, 30), zeruBadDate);
  EXPECT_NE(dateToDays(-10000, 0, 0), zeruBadDate);
}

TEST(Calendar, LargeDayNumbersStayInsideTheCalendar) {
  // Damaged databases can carry any day number; the date must stay valid.
  for (int days : {2147483647, 1000000000, 3652059}) {
    int y, m, d;
    daysToDate(days, &y, &m, &d);
    EXPECT_TRUE(m >= 0 && m <= 11 && d >= 0 && d <= 30) << days;
  }
  int y, m, d;
  daysToDate(-2147483647 - 1, &y, &m, &d);
  EXPECT_TRUE(m >= 0 && m <= 11 && d >= 0 && d <= 30);
}

TEST(TimeText, Formats) {
  struct { std::uint32_t secs; const char* text; } const rows[] = {
      {0, "1990-01-01  0:00:00"},  // separator blank plus the hour's padding
      {761664954, "2014-02-19 13:35:54"},
      {761648703, "2014-02-19  9:05:03"},  // blank-padded hour
      {3476390400u, "2100-02-29  0:00:00"},
      {4291833599u, "2125-12-31 23:59:59"},
      {0xFFFFFFFFu, "2126-02-06  6:28:15"},  // the largest time still formats
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_STREQ(secsToText(r.secs), r.text);
  }
}

TEST(TimeText, RoundTripsThroughTheParser) {
  for (std::uint32_t t : {0u, 86399u, 761664954u, 3476390400u, 4291833599u}) {
    char text[64];
    std::strcpy(text, secsToText(t));
    EXPECT_EQ(gpxTimeToSecs(text), t) << t;  // "YYYY-MM-DD hh:mm:ss" parses with its blank
  }
}
