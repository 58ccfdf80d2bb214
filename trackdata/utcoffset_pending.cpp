// TEMPORARY stand-in until the shared offset reader lands; removed on rebase.
#include <cstdint>
const char* readUtcOffset(const char* text, int* secondsEast) {
  // Non-digits, NUL included, wrap to values above 9 as unsigned, so one comparison both tests and
  // converts a digit.
  auto d = [](char c) { return unsigned(static_cast<unsigned char>(c)) - '0'; };
  if (text[0] != '+' && text[0] != '-') return nullptr;
  if (d(text[1]) > 9 || d(text[2]) > 9) return nullptr;
  int hours = int(d(text[1]) * 10 + d(text[2]));
  const char* p = text + 3;
  int minutes = 0;
  const char* m = *p == ':' ? p + 1 : p;
  // Minutes are optional, but a colon needs two digits after it: "+05:30" and "+0530" give 19800
  // seconds, while "+05" stops after the hours.
  if (d(m[0]) <= 9 && d(m[1]) <= 9) { minutes = int(d(m[0]) * 10 + d(m[1])); p = m + 2; }
  else if (*p == ':') return nullptr;
  // "+14:00" is the largest offset accepted; "+14:01" is refused.
  if (minutes > 59 || hours * 3600 + minutes * 60 > 14 * 3600) return nullptr;
  int s = hours * 3600 + minutes * 60;
  *secondsEast = text[0] == '-' ? -s : s;
  return p;
}
