// trackdata/zerutime.h -- the suite's time scale and calendar.
//
// Every time in the suite is an unsigned 32-bit count of seconds since
// 1990-01-01 00:00:00, without time zones (GPX times are UTC; camera times
// are shifted to UTC by the tools). 0xFFFFFFFF is the parser's failure value
// and never a valid time.
//
// Day numbers count days since 1900-01-01 (day 0). Years after 1900 are leap
// years when their count since 1900 is divisible by 4, 2100 included (not
// Gregorian, but the suite's dates run from 1990 to 2125 and both directions
// use the same rule, so every conversion is the exact inverse of the other).
// Calendar fields are zero-based: years since 1900, month 0..11, day 0..30.
#ifndef SOLVANE_ZERUTIME_H
#define SOLVANE_ZERUTIME_H

#include <cstdint>

// Day number of the time epoch 1990-01-01: time t falls on day
// t / 86400 + zeruEpochDay, at second t % 86400 of that day.
constexpr int zeruEpochDay = 32872;

// Failure value of gpxTimeToSecs.
constexpr std::uint32_t zeruBadTime = 0xFFFFFFFFu;

// Result of dateToDays for fields out of range (0x80000001).
constexpr int zeruBadDate = -2147483647;

// Day number of a date: year since 1900 (-10000..10000), month 0..11,
// day 0..30; zeruBadDate outside those ranges. Years up to 1900 (year <= 0)
// have 365 days each. Days past the end of a short month run on into the
// next month (February 30 of a common year is March 2).
int dateToDays(int year, int month, int day);

// Inverse of dateToDays: writes year since 1900, month 0..11 and day 0..30.
// Defined for every day number (negative ones count back in 365-day years).
void daysToDate(int days, int* year, int* month, int* day);

// Seconds since the epoch of a date-time text, or zeruBadTime. Accepts the
// GPX form 2014-02-19T13:35:54Z and the EXIF form 2014:02:19 13:35:54; the
// year must lie in 1990..2125. The seconds may end at a 'Z' (a fraction of a
// second before it is dropped) or a following blank, or be one or two
// characters long. In the GPX form (date and time joined by 'T') they may
// also carry a fraction without a 'Z', and a zone offset (readUtcOffset)
// followed by nothing but blanks: 2025-07-24T20:22:23.5+03:00 is the instant
// 17:22:23 UTC. Anything else after the seconds fails. Hour, minute and
// second are not range-checked (minute 61 runs on into the next hour), but
// a result outside the time scale (before 1990-01-01 00:00:00 UTC, or at
// zeruBadTime and beyond) fails rather than wraps. The text is cut in place
// (terminators are written into it): pass a writable copy.
std::uint32_t gpxTimeToSecs(char* text);

// gpxTimeToSecs of the n bytes at text (0 <= n <= 63; more are cut), which
// need not be terminated and are left as they are. The GPX form with a
// 'Z', 20 bytes, is read in place; any other text through a copy.
std::uint32_t gpxTimeToSecsN(const char* text, int n);

// Largest zone offset that readUtcOffset takes, in seconds: 14 hours,
// the widest that civil time uses (UTC+14:00 in Kiribati; UTC-12:00 is
// the other end, but XML Schema allows -14:00 too).
constexpr int utcOffsetLimit = 14 * 3600;

// Reads a UTC offset at text: "+hh:mm", "-hh:mm", "+hhmm", "-hhmm", "+hh"
// or "-hh", with two-digit hours and minutes, minutes 00..59, at most
// utcOffsetLimit either way. Writes *secondsEast (the local time minus UTC:
// +01:00 gives 3600) and returns the position just past the offset, for
// the caller to check what follows; returns null and leaves *secondsEast
// unwritten when no offset stands at text.
const char* readUtcOffset(const char* text, int* secondsEast);

// "%04d-%02d-%02d %2d:%02d:%02d" of a time: the hour is padded with a
// blank, not a zero. The text lives in a static buffer that the next call
// overwrites; copy it away to hold two at once.
const char* secsToText(std::uint32_t time);

#endif
