// trackdata/zerutime.cpp -- calendar arithmetic and time-stamp texts.
#include "zerutime.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "textwords.h"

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

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The seconds and what follows them, at the text after the minutes' ':'.
// Writes the seconds (fraction dropped) and the zone offset in seconds
// east of UTC (0 for none) and returns true, or returns false.
//  - In the ISO form (date and time joined by 'T'), one or two digits with
//    or without a fraction, and a zone offset (readUtcOffset) or none, may
//    be followed by nothing but blanks: phone apps and converters write
//    20:22:23.5+03:00 and 13:35:54.250.
//  - Otherwise, and in every form, the seconds end at the first 'Z' (a
//    fraction before it is dropped) or the first blank, or are one or two
//    characters long. The EXIF form takes only this reading.
// An offset that does not read whole fails the text: it is never dropped
// and the time taken as UTC.
bool readSeconds(char* text, bool iso, long long* seconds, int* offset) {
  *offset = 0;
  if (iso) {
    int n = 0;
    while (n < 3 && digitAt(text, n) <= 9) ++n;
    if (n == 1 || n == 2) {
      const char* p = text + n;
      if (*p == '.' && digitAt(p, 1) <= 9)
        for (++p; digitAt(p, 0) <= 9;) ++p;
      const bool zone = *p == '+' || *p == '-';
      if (zone && !(p = readUtcOffset(p, offset))) return false;
      while (isBlank(*p)) ++p;
      if (*p == '\0') {
        *seconds = n == 1 ? digitAt(text, 0) : digitAt(text, 0) * 10 + digitAt(text, 1);
        return true;
      }
      if (zone) return false;
    }
  }
  if (!cutAt(text, 'Z', ' ') && (text[0] == '\0' || std::strlen(text) > 2)) return false;
  *seconds = readDecimal(text);
  return true;
}

// The UTC instant of a local reading and its offset, or zeruBadTime when it
// falls outside the time scale (before the epoch, or at or past the
// failure value): such times are refused, not wrapped.
std::uint32_t toTimeScale(long long local, int offset) {
  const long long secs = local - offset;
  return secs >= 0 && secs < zeruBadTime ? std::uint32_t(secs) : zeruBadTime;
}

// The six fields of a fixed form whose digits and separators are already
// checked, and its day number; false for a year or date that the general
// reading refuses.
bool fixedFieldDays(const char* text, int field[6], int* days) {
  field[0] = int(digitAt(text, 0) * 1000 + digitAt(text, 1) * 100 + digitAt(text, 2) * 10 +
                 digitAt(text, 3));
  for (int k = 1, i = 5; k < 6; ++k, i += 3)
    field[k] = int(digitAt(text, i) * 10 + digitAt(text, i + 1));
  if (field[0] < 1990 || field[0] >= 2126) return false;
  *days = dateToDays(field[0] - 1900, field[1] - 1, field[2] - 1);
  return *days != zeruBadDate;
}

// The date and time fields of the two forms that nearly every time-stamp
// has, GPX "2014-02-19T13:35:54" and EXIF "2014:02:19 13:35:54", read from
// their fixed positions in the first 19 bytes. Tested from left to right:
// a terminator fails the test it meets, so no byte after it is read.
// Returns the date separator ('-' for GPX, ':' for EXIF) with the fields
// and the day number written, or 0 for any other text and for a year or
// date that the general reading refuses.
char readFixedFields(const char* text, int field[6], int* days) {
  for (int i = 0; i < 4; ++i)
    if (digitAt(text, i) > 9) return 0;
  const bool gpx = text[4] == '-';
  if (!gpx && text[4] != ':') return 0;
  if (digitAt(text, 5) > 9 || digitAt(text, 6) > 9 || text[7] != text[4] || digitAt(text, 8) > 9 ||
      digitAt(text, 9) > 9 || text[10] != (gpx ? 'T' : ' ') || digitAt(text, 11) > 9 ||
      digitAt(text, 12) > 9 || text[13] != ':' || digitAt(text, 14) > 9 || digitAt(text, 15) > 9 ||
      text[16] != ':' || digitAt(text, 17) > 9 || digitAt(text, 18) > 9)
    return 0;
  return fixedFieldDays(text, field, days) ? text[4] : 0;
}

// The time of fixed fields without a zone. Two-digit fields: even the
// largest time, 2125-12-31 99:99:99, lies below zeruBadTime, so no range
// check is needed.
std::uint32_t fixedSeconds(const int field[6], int days) {
  return std::uint32_t(field[5]) + std::uint32_t(days) * 86400u + std::uint32_t(field[3]) * 3600u +
         std::uint32_t(field[4]) * 60u - std::uint32_t(zeruEpochDay) * 86400u;
}

// The two fixed forms (readFixedFields), the GPX form's usual 'Z' included:
// the same result, and the same cuts in the text, as the general reading
// below. Any other ending of the GPX form goes through readSeconds exactly
// as in the general reading. Any other text returns false with the text
// untouched (the general reading then runs).
bool readFixedForm(char* text, std::uint32_t* secs) {
  int field[6], days;
  const char form = readFixedFields(text, field, &days);
  if (!form) return false;
  const bool gpx = form == '-';
  const bool plainZ = gpx && text[19] == 'Z' && text[20] == '\0';
  if (!gpx && text[19] != '\0') return false;
  for (int i = 4; i <= 16; i += 3) text[i] = '\0';  // after year, month, day, hour, minute
  if (plainZ || !gpx) {
    if (plainZ) text[19] = '\0';
    *secs = fixedSeconds(field, days);
    return true;
  }
  long long seconds;
  int offset;
  *secs = readSeconds(text + 17, true, &seconds, &offset)
              ? toTimeScale(seconds + (days - zeruEpochDay) * 86400LL + field[3] * 3600LL +
                                field[4] * 60LL,
                            offset)
              : zeruBadTime;
  return true;
}

}  // namespace

const char* readUtcOffset(const char* text, int* secondsEast) {
  if (text[0] != '+' && text[0] != '-') return nullptr;
  if (digitAt(text, 1) > 9 || digitAt(text, 2) > 9) return nullptr;
  const int hours = int(digitAt(text, 1) * 10 + digitAt(text, 2));
  const char* p = text + 3;
  int minutes = 0;
  const char* m = *p == ':' ? p + 1 : p;
  if (digitAt(m, 0) <= 9 && digitAt(m, 1) <= 9) {
    minutes = int(digitAt(m, 0) * 10 + digitAt(m, 1));
    p = m + 2;
  } else if (*p == ':') {
    return nullptr;  // "+hh:" without two minute digits
  }
  if (minutes > 59 || hours * 60 + minutes > utcOffsetLimit / 60) return nullptr;
  const int secs = (hours * 60 + minutes) * 60;
  *secondsEast = text[0] == '-' ? -secs : secs;
  return p;
}

std::uint32_t gpxTimeToSecs(char* text) {
  if (std::uint32_t secs; readFixedForm(text, &secs)) return secs;
  char* monthText = cutAt(text, '-', ':');
  if (!monthText) return zeruBadTime;
  long long year = readDecimal(text);
  if (year < 1990 || year >= 2126) return zeruBadTime;

  char* dayText = cutAt(monthText, '-', ':');
  if (!dayText) return zeruBadTime;
  const bool iso = std::strchr(dayText, 'T') != nullptr;
  char* hourText = cutAt(dayText, 'T', ' ');
  if (!hourText) return zeruBadTime;
  int days = dateToDays(int(year) - 1900, clampField(readDecimal(monthText)) - 1,
                        clampField(readDecimal(dayText)) - 1);
  if (days == zeruBadDate) return zeruBadTime;

  char* minuteText = cutAt(hourText, ':', ':');
  if (!minuteText) return zeruBadTime;
  char* secondText = cutAt(minuteText, ':', ':');
  if (!secondText) return zeruBadTime;
  long long seconds;
  int offset;
  if (!readSeconds(secondText, iso, &seconds, &offset)) return zeruBadTime;
  // Fields are not range-checked (minute 61 runs on into the next hour),
  // but readDecimal saturates them, so the sum cannot overflow.
  return toTimeScale(seconds + (days - zeruEpochDay) * 86400LL + readDecimal(hourText) * 3600 +
                         readDecimal(minuteText) * 60,
                     offset);
}

namespace {

// The pattern of 8 bytes of a fixed form: 'd' stands for a digit, every
// other byte for itself.
struct formWord {
  std::uint64_t digits, fixed, fixedMask;  // 0xFF at the digits; the other bytes, 0xFF at them
};
constexpr formWord makeFormWord(const char* pattern) {
  formWord f{0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t at = std::uint64_t(0xFF) << (8 * i);
    if (pattern[i] == 'd') {
      f.digits |= at;
    } else {
      f.fixed |= std::uint64_t(static_cast<unsigned char>(pattern[i])) << (8 * i);
      f.fixedMask |= at;
    }
  }
  return f;
}

// True when the 8 bytes of w match the pattern.
bool formIs(std::uint64_t w, const formWord& f) {
  return (nonDigitBytes(w) & f.digits) == 0 && (w & f.fixedMask) == f.fixed;
}

// "2014-02-19T13:35:54Z" as three words: bytes 0-7, 8-15 and 12-19.
constexpr formWord zuluDate = makeFormWord("dddd-dd-"), zuluHours = makeFormWord("ddTdd:dd"),
                   zuluSeconds = makeFormWord("d:dd:ddZ");

}  // namespace

std::uint32_t gpxTimeToSecsN(const char* text, int n) {
  // The 'Z' form, read as readFixedFields and fixedSeconds read it.
  int field[6], days;
  if (n == 20 && formIs(textWord(text), zuluDate) && formIs(textWord(text + 8), zuluHours) &&
      formIs(textWord(text + 12), zuluSeconds) && fixedFieldDays(text, field, &days))
    return fixedSeconds(field, days);
  char copy[64];
  if (n < 0) n = 0;
  if (n > 63) n = 63;
  std::memcpy(copy, text, size_t(n));
  copy[n] = '\0';
  return gpxTimeToSecs(copy);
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
