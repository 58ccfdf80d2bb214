// trackdata/zerutime.cpp -- calendar arithmetic and time-stamp texts.
#include "zerutime.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Days before each month, common and leap years.
const int monthStart[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

// First day of a year since 1900. Leap days: one in every fourth year after
// 1900, none before it.
long long yearStart(long long year) {
  return year * 365 + (year > 0 ? (year - 1) / 4 : 0);
}

bool isLeap(long long year) { return year > 0 && year % 4 == 0; }

// Lenient decimal reading as the time-stamp fields need it: leading blanks
// and a sign, then digits up to the first non-digit; no digits read as 0.
// The magnitude saturates far beyond any meaningful field so that absurd
// texts cannot overflow.
long long readDecimal(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value < 100000000000000LL) value = value * 10 + (*p - '0');
  return negative ? -value : value;
}

// Clamps a field before it meets int arithmetic; anything this far out is
// rejected by the range checks anyway.
int clampField(long long value) {
  return value < -1000000 ? -1000000 : value > 1000000 ? 1000000 : int(value);
}

// Cuts the text at the first `primary`, or when there is none at the first
// `secondary`; returns the text after the cut, or null when neither occurs.
char* cutAt(char* text, char primary, char secondary) {
  char* mark = std::strchr(text, primary);
  if (!mark) mark = std::strchr(text, secondary);
  if (!mark) return nullptr;
  *mark = '\0';
  return mark + 1;
}

}  // namespace

int dateToDays(int year, int month, int day) {
  if (year < -10000 || year > 10000 || month < 0 || month > 11 || day < 0 || day > 30)
    return zeruBadDate;
  return int(yearStart(year) + monthStart[isLeap(year)][month] + day);
}

void daysToDate(int days, int* year, int* month, int* day) {
  long long y;
  if (days >= 0) {
    // days / 365 overestimates the year by the leap days before it: one
    // step back inside the suite's range, a few more for day numbers
    // thousands of years out (damaged databases).
    y = days / 365;
    while (yearStart(y) > days) --y;
  } else {
    y = (days - 364LL) / 365;  // floor division; such years have no leap days
  }
  int rest = int(days - yearStart(y));
  const int* table = monthStart[isLeap(y)];
  int m = 0;
  while (m < 11 && table[m + 1] <= rest) ++m;
  *year = int(y);
  *month = m;
  *day = rest - table[m];
}

namespace {

// Value of the digit at text[i], or a number above 9 for any other byte.
unsigned digitAt(const char* text, int i) {
  return unsigned(static_cast<unsigned char>(text[i])) - '0';
}

// The two forms that nearly every time-stamp has, GPX "2014-02-19T13:35:54Z"
// and EXIF "2014:02:19 13:35:54", read from their fixed positions: the same
// result, and the same cuts in the text, as the general reading below. Any
// other text, and a year or date that the general reading refuses, returns
// false with the text untouched (the general reading then runs).
bool readFixedForm(char* text, std::uint32_t* secs) {
  // Tested from left to right: a terminator fails the test it meets, so no
  // byte after it is read.
  for (int i = 0; i < 4; ++i)
    if (digitAt(text, i) > 9) return false;
  const bool gpx = text[4] == '-';
  if (!gpx && text[4] != ':') return false;
  if (digitAt(text, 5) > 9 || digitAt(text, 6) > 9 || text[7] != text[4] || digitAt(text, 8) > 9 ||
      digitAt(text, 9) > 9 || text[10] != (gpx ? 'T' : ' ') || digitAt(text, 11) > 9 ||
      digitAt(text, 12) > 9 || text[13] != ':' || digitAt(text, 14) > 9 || digitAt(text, 15) > 9 ||
      text[16] != ':' || digitAt(text, 17) > 9 || digitAt(text, 18) > 9)
    return false;
  if (gpx ? text[19] != 'Z' || text[20] != '\0' : text[19] != '\0') return false;
  const int field[6] = {
      int(digitAt(text, 0) * 1000 + digitAt(text, 1) * 100 + digitAt(text, 2) * 10 + digitAt(text, 3)),
      int(digitAt(text, 5) * 10 + digitAt(text, 6)),   int(digitAt(text, 8) * 10 + digitAt(text, 9)),
      int(digitAt(text, 11) * 10 + digitAt(text, 12)), int(digitAt(text, 14) * 10 + digitAt(text, 15)),
      int(digitAt(text, 17) * 10 + digitAt(text, 18))};
  if (field[0] < 1990 || field[0] >= 2126) return false;
  const int days = dateToDays(field[0] - 1900, field[1] - 1, field[2] - 1);
  if (days == zeruBadDate) return false;
  for (int i = 4; i <= 16; i += 3) text[i] = '\0';  // after year, month, day, hour, minute
  if (gpx) text[19] = '\0';
  *secs = std::uint32_t(field[5]) + std::uint32_t(days) * 86400u + std::uint32_t(field[3]) * 3600u +
          std::uint32_t(field[4]) * 60u - std::uint32_t(zeruEpochDay) * 86400u;
  return true;
}

}  // namespace

std::uint32_t gpxTimeToSecs(char* text) {
  if (std::uint32_t secs; readFixedForm(text, &secs)) return secs;
  char* monthText = cutAt(text, '-', ':');
  if (!monthText) return zeruBadTime;
  long long year = readDecimal(text);
  if (year < 1990 || year >= 2126) return zeruBadTime;

  char* dayText = cutAt(monthText, '-', ':');
  if (!dayText) return zeruBadTime;
  char* hourText = cutAt(dayText, 'T', ' ');
  if (!hourText) return zeruBadTime;
  int days = dateToDays(int(year) - 1900, clampField(readDecimal(monthText)) - 1,
                        clampField(readDecimal(dayText)) - 1);
  if (days == zeruBadDate) return zeruBadTime;

  char* minuteText = cutAt(hourText, ':', ':');
  if (!minuteText) return zeruBadTime;
  char* secondText = cutAt(minuteText, ':', ':');
  if (!secondText) return zeruBadTime;
  // Seconds end at a 'Z' (dropping any fraction before it) or a blank;
  // without either they must be one or two characters, so that offsets such
  // as +01:00 and fractions without a zone fail.
  if (!cutAt(secondText, 'Z', ' ') && (secondText[0] == '\0' || std::strlen(secondText) > 2))
    return zeruBadTime;

  std::uint32_t secs = std::uint32_t(readDecimal(secondText)) +
                       std::uint32_t(days) * 86400u +
                       std::uint32_t(readDecimal(hourText)) * 3600u +
                       std::uint32_t(readDecimal(minuteText)) * 60u;
  return secs - std::uint32_t(zeruEpochDay) * 86400u;
}

const char* secsToText(std::uint32_t time) {
  static char text[64];
  std::uint32_t second = time % 86400u;
  int year, month, day;
  daysToDate(int(time / 86400u) + zeruEpochDay, &year, &month, &day);
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %2d:%02d:%02d", year + 1900, month + 1,
                day + 1, int(second / 3600), int(second / 60 % 60), int(second % 60));
  return text;
}
