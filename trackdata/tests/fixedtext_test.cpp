// fixedToText must write what snprintf writes with "%*.*f", byte for byte:
// rounding of the exact binary value (halves to even), the sign of values
// that round to zero, padding, and the cases it leaves to snprintf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "pointtext.h"

namespace {

void expectAsPrintf(double value, int width, int decimals) {
  char want[64], got[64];
  std::snprintf(want, sizeof want, "%*.*f", width, decimals, value);
  const int n = fixedToText(value, width, decimals, got);
  ASSERT_STREQ(got, want) << "%" << width << "." << decimals << "f of " << value;
  ASSERT_EQ(n, int(std::string(want).size()));
}

const int widths[] = {0, 4, 6, 7, 10, 11, -8, 41};

}  // namespace

TEST(FixedToText, EdgeValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {
      0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.25, 0.125, 0.0078125, -0.0078125, 0.05, 0.15, 0.35,
      1e-300, 4.9e-324, -4.9e-324, -1e-7, -0.04, 0.000000499999, 0.0000005, 0.0000015,
      999999999.99999988, -999999999.9999999, 1e9, -1e9, 1e300, inf, -inf,
      std::numeric_limits<double>::quiet_NaN(), 46.0506, 14.5099995, -179.9999995, 89.99999949999,
      295.4, 12.05, -3.45, 5.0, 65535.9951171875, 8388608.5, 4503599627370495.5};
  for (double v : values)
    for (int w : widths)
      for (int d = 0; d <= 10; ++d) expectAsPrintf(v, w, d);
}

TEST(FixedToText, RandomValuesAndExactHalves) {
  std::mt19937_64 rng(19900101);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int k = 0; k < 200000; ++k) {
    // Any magnitude from 2^-40 to 2^31, and coordinates as geostamp prints them.
    const double v = k % 2 ? std::ldexp(unit(rng), int(rng() % 72) - 40) : unit(rng) * 180.0;
    expectAsPrintf(v, widths[k % 6], int(rng() % 10));
  }
  // Products within a few units of the last place of a half, where one
  // multiplication in doubles cannot tell the rounding: the values next to
  // (n + 1/2) / 10^d, for n up to the 2^40 where the double way stops.
  for (int k = 0; k < 20000; ++k) {
    const int d = int(rng() % 10);
    const double n = double(rng() % (std::uint64_t(1) << (k % 41)));
    double v = (n + 0.5) / std::pow(10.0, d);
    for (int step = int(rng() % 7); step > 0; --step) v = std::nextafter(v, k % 2 ? 0.0 : 1e18);
    expectAsPrintf(k % 3 ? v : -v, widths[k % 6], d);
  }
  for (int j = 1; j <= 30; ++j) {  // (2i + 1) / 2^j: halves at j decimals and beyond
    for (int k = 0; k < 500; ++k) {
      const double v = std::ldexp(double(2 * (rng() % 1000000) + 1), -j) * (k % 2 ? -1 : 1);
      for (int d = 0; d <= 9; ++d) expectAsPrintf(v, 10, d);
    }
  }
}
