// Located lines as geostamp writes them, and what is not one.
#include "objectlist.h"

#include <gtest/gtest.h>

namespace {

// Each row holds a field, the limit on its magnitude, the expected code and, only on success, the
// expected degrees. The limit is inclusive: 90 and -180 pass, 90.000001 and -180.5 do not.
// Degrees:minutes reads as degrees plus minutes/60, so 46:07.500 gives 46 + 7.5/60 = 46.125.
// Minutes up to 60 are taken (13:60.000 gives 14), but 61 is not. A leading blank, a fraction
// before the colon, or a sign after it makes the field not a number.
TEST(ReadDegrees, NumbersAndMinutesInRange) {
  struct {
    const char* field;
    double limit;
    int rc;
    double degrees;
  } const rows[] = {
      {"46.123456", 90, degreesOk, 46.123456},
      {"-13.5", 180, degreesOk, -13.5},
      {"+0.5", 90, degreesOk, 0.5},
      {"90", 90, degreesOk, 90},
      {"-180.000000", 180, degreesOk, -180},
      {"1e1", 90, degreesOk, 10},
      {"46:07.500", 90, degreesOk, 46.125},    // geostamp -m
      {"-0:30.000", 180, degreesOk, -0.5},     // less than a degree west
      {" 13:60.000", 180, degreesNotNumber, 0},
      {"13:60.000", 180, degreesOk, 14},       // -m's rounding is not carried
      {"90.000001", 90, degreesOutOfRange, 0},
      {"-180.5", 180, degreesOutOfRange, 0},
      // regression: photoinfo's list read as a located list placed 2020
      {"2020:01:02", 90, degreesNotNumber, 0},
      {"2020", 90, degreesOutOfRange, 0},
      {"999", 90, degreesOutOfRange, 0},
      {"nonsense", 180, degreesNotNumber, 0},
      {"14.092434x", 180, degreesNotNumber, 0},
      {"", 90, degreesNotNumber, 0},
      {"-", 90, degreesNotNumber, 0},
      {".", 90, degreesNotNumber, 0},
      {"inf", 90, degreesNotNumber, 0},
      {"nan", 90, degreesNotNumber, 0},
      {"0x10", 90, degreesNotNumber, 0},
      {"1e999", 90, degreesNotNumber, 0},
      {"46:", 90, degreesNotNumber, 0},
      {":30", 90, degreesNotNumber, 0},
      {"46:-3", 90, degreesNotNumber, 0},
      {"4.5:30", 90, degreesNotNumber, 0},
      {"13:61", 180, degreesNotNumber, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.field);
    // The sentinel shows that every failing read leaves the output untouched.
    double degrees = -1234;
    EXPECT_EQ(readDegrees(r.field, r.limit, &degrees), r.rc);
    // Decimal fractions and minutes/60 are not exact in binary, so successes compare within 1e-12.
    if (r.rc == degreesOk)
      EXPECT_NEAR(degrees, r.degrees, 1e-12);
    else
      EXPECT_EQ(degrees, -1234);
  }
}

// Names may be bare, double-quoted with doubled quotes, or single-quoted. The position is one
// quoted field, either "lat lon" or "lat,lon,elevation". Two trailing numbers give an elevation
// estimate and its error. An empty line or a # line is blank, and any case of "unknown" is
// locatedUnknown.
TEST(ReadLocatedLine, GeostampLinesAndOthers) {
  struct {
    const char* line;
    int rc;
    // Every row checks the name, so the name must be filled in before the position fails.
    const char* name;
    double lat, lon, elevation;
    bool hasEstimate;
    double estimateElevation, estimateError;
  } const rows[] = {
      {"\"IMG_1.jpg\" \" 46.366750   14.092434\"  493.6  5.0\n", locatedOk, "IMG_1.jpg", 46.36675,
       14.092434, 0, true, 493.6, 5.0},
      {"'say \"hi\".jpg' \"-1.5 -2.5\" 1.0 -25.3", locatedOk, "say \"hi\".jpg", -1.5, -2.5, 0, true, 1.0,
       -25.3},
      {"\"it's \"\"x\"\".jpg\" \"1 2\"", locatedOk, "it's \"x\".jpg", 1, 2, 0, false, 0, 0},
      {"p \"46:07.500 -13:15.000\"", locatedOk, "p", 46.125, -13.25, 0, false, 0, 0},
      {"p \"46.1,14.2,350.55\"", locatedOk, "p", 46.1, 14.2, 350.55, false, 0, 0},
      {"p \"46.1 14.2\" 12.0 n/a", locatedOk, "p", 46.1, 14.2, 0, false, 0, 0},
      {"\xEF\xBB\xBFp \"1 2\"", locatedOk, "\xEF\xBB\xBFp", 1, 2, 0, false, 0, 0},  // the reader drops a BOM
      {"", locatedBlank, "", 0, 0, 0, false, 0, 0},
      {"  # \"a\" \"1 2\"", locatedBlank, "", 0, 0, 0, false, 0, 0},
      {"\"#hash.jpg\" \"1 2\"", locatedOk, "#hash.jpg", 1, 2, 0, false, 0, 0},
      {"\"a\" \"unknown (Time before the first track)\"", locatedUnknown, "a", 0, 0, 0, false, 0, 0},
      {"a UNKNOWN", locatedUnknown, "a", 0, 0, 0, false, 0, 0},
      {"a unknow", locatedNoPosition, "a", 0, 0, 0, false, 0, 0},
      {"a", locatedNoPosition, "a", 0, 0, 0, false, 0, 0},
      {"a \"46.1\"", locatedNoPosition, "a", 0, 0, 0, false, 0, 0},
      {"a \"46.1 , 14\"", locatedNoPosition, "a", 0, 0, 0, false, 0, 0},
      // regression: photoinfo's object list placed pins at latitude 2020
      {"IMG_1.jpg \"2020:01:02 10:11:12\"", locatedNotNumber, "IMG_1.jpg", 0, 0, 0, false, 0, 0},
      {"a \"46.1 nonsense\"", locatedNotNumber, "a", 0, 0, 0, false, 0, 0},
      {"a \"999 14\"", locatedOutOfRange, "a", 0, 0, 0, false, 0, 0},
      {"a \"46 -181\"", locatedOutOfRange, "a", 0, 0, 0, false, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    locatedLine got;
    EXPECT_EQ(readLocatedLine(r.line, &got), r.rc);
    EXPECT_EQ(got.name, r.name);
    // Failed rows are checked only for their code and name.
    if (r.rc != locatedOk) continue;
    EXPECT_NEAR(got.lat, r.lat, 1e-12);
    EXPECT_NEAR(got.lon, r.lon, 1e-12);
    EXPECT_NEAR(got.elevation, r.elevation, 1e-12);
    // hasEstimate is set only when both trailing fields are numbers. "12.0 n/a" leaves it false
    // and both estimate fields 0.
    EXPECT_EQ(got.hasEstimate, r.hasEstimate);
    // The estimate fields are compared exactly, so reading "493.6" must give the same double as
    // the literal.
    EXPECT_EQ(got.estimateElevation, r.estimateElevation);
    EXPECT_EQ(got.estimateError, r.estimateError);
  }
}

}  // namespace
