// trackdata/objectlist.cpp -- located lines and coordinate fields.
#include "objectlist.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kqlist.h"
#include "kqstring.h"
#include "kqtext.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number that fills the whole text: sign, digits, at most
// one point, an optional exponent. strtod alone would also take "inf",
// "nan" and hexadecimal forms, which no list means.
bool wholeNumber(const char* text, double* value) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  bool digits = false;
  while (isDigit(*p)) ++p, digits = true;
  if (*p == '.') ++p;
  while (isDigit(*p)) ++p, digits = true;
  if (!digits) return false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!isDigit(*p)) return false;
    while (isDigit(*p)) ++p;
  }
  if (*p != 0) return false;
  *value = std::strtod(text, nullptr);
  return std::isfinite(*value);
}

}  // namespace

int readDegrees(const char* field, double limit, double* degrees) {
  double value;
  const char* colon = std::strchr(field, ':');
  if (!colon) {
    if (!wholeNumber(field, &value)) return degreesNotNumber;
  } else {
    // Whole degrees, ':', minutes from 0 to 60 (geostamp's rounding can
    // print 60.000); the sign of the text applies to both.
    const char* digits = field + (field[0] == '-' || field[0] == '+');
    if (digits == colon) return degreesNotNumber;
    for (const char* p = digits; p < colon; ++p)
      if (!isDigit(*p)) return degreesNotNumber;
    double minutes;
    if (colon[1] == '+' || colon[1] == '-' || !wholeNumber(colon + 1, &minutes) || minutes > 60)
      return degreesNotNumber;
    value = std::strtod(digits, nullptr) + minutes / 60.0;
    if (field[0] == '-') value = -value;
  }
  if (!(std::fabs(value) <= limit)) return degreesOutOfRange;
  *degrees = value;
  return degreesOk;
}

int readLocatedLine(const char* line, locatedLine* out) {
  *out = locatedLine();
  const int first = kqFirstGraphic(line, int(std::strlen(line)));
  if (first == 0 || first == '#') return locatedBlank;
  const char* next = kqNextListField(line, &out->name);
  next = kqNextListField(next, &out->location);
  // geostamp's objects that it could not place; a shorter text never matches.
  if (kqStrNCmp(out->location.c_str(), "unknown", 7, 1) == 0) return locatedUnknown;

  std::string lat, lon, ele;
  kqNextListField(kqNextListField(kqNextListField(out->location.c_str(), &lat), &lon), &ele);
  if (lat.empty() || lon.empty()) return locatedNoPosition;
  const int latRc = readDegrees(lat.c_str(), 90, &out->lat);
  const int lonRc = readDegrees(lon.c_str(), 180, &out->lon);
  if (latRc == degreesNotNumber || lonRc == degreesNotNumber) return locatedNotNumber;
  if (latRc != degreesOk || lonRc != degreesOk) return locatedOutOfRange;
  out->elevation = ele.empty() ? 0.0 : kqLenientNumber(ele.c_str(), nullptr);

  std::string elevation, error;
  kqNextListField(kqNextListField(next, &elevation), &error);
  double e, r;
  if (wholeNumber(elevation.c_str(), &e) && wholeNumber(error.c_str(), &r)) {
    out->hasEstimate = true;
    out->estimateElevation = e;
    out->estimateError = r;
  }
  return locatedOk;
}
