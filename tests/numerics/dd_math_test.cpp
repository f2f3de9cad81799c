// The double-double functions against their values to 60 digits
// (tests/data/stats/dd_functions.txt, write_model_fixtures.py), each at
// arguments with and without a low part.
#include "numerics/model/dd_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "tests/numerics/fixture_blocks.h"

namespace {

using numerics::DD;

// The error of `got` against the exact value hi + lo, over |hi| (or
// absolute where the value is 0).
double relative_error(DD got, double hi, double lo) {
  // The high parts are subtracted first because for close values their difference is exact, which
  // keeps the digits of the low parts; summing hi + lo first would round lo away. A result split
  // differently between its two parts, but with the same sum, still counts as right.
  const double error = std::abs((got.hi - hi) + (got.lo - lo));
  return hi == 0.0 ? error : error / std::abs(hi);
}

}  // namespace

TEST(DoubleDoubleFunctions, MatchSixtyDigitValues) {
  // The block's name picks the function, and at() throws for a name not listed. pow takes two
  // arguments and so has its own branch below.
  const std::map<std::string, DD (*)(DD)> functions = {
      {"exp", numerics::dd_exp},   {"log", numerics::dd_log},   {"log10", numerics::dd_log10},
      {"sqrt", numerics::dd_sqrt}, {"sin", numerics::dd_sin},   {"cos", numerics::dd_cos},
      {"tan", numerics::dd_tan},   {"asin", numerics::dd_asin}, {"acos", numerics::dd_acos},
      {"atan", numerics::dd_atan}, {"sinh", numerics::dd_sinh}, {"cosh", numerics::dd_cosh},
      {"tanh", numerics::dd_tanh}, {"erf", numerics::dd_erf},   {"erfc", numerics::dd_erfc},
  };
  int checked = 0;
  for (const FixtureBlock& b : read_fixture_blocks("dd_functions.txt")) {
    const std::vector<double>& hi = b.list("v_hi");
    const std::vector<double>& lo = b.list("v_lo");
    ASSERT_EQ(hi.size(), lo.size()) << b.name;
    for (std::size_t i = 0; i < hi.size(); ++i) {
      DD got;
      std::string argument;
      if (b.name == "pow") {
        got = numerics::dd_pow(DD{b.list("a_hi")[i], 0.0}, DD{b.list("b_hi")[i], 0.0});
        argument = std::to_string(b.list("a_hi")[i]) + ", " + std::to_string(b.list("b_hi")[i]);
      } else {
        // Entries are paired by index, so a_hi and a_lo must each hold a number for every value in
        // v_hi.
        const DD a{b.list("a_hi")[i], b.list("a_lo")[i]};
        got = functions.at(b.name)(a);
        argument = std::to_string(a.hi) + (a.lo != 0.0 ? " + lo" : "");
      }
      // A result good only to double precision, about 1e-16, would miss this bound by some
      // thirteen orders of magnitude. A NaN fails it too.
      EXPECT_LE(relative_error(got, hi[i], lo[i]), 1e-29)
          << b.name << "(" << argument << ") = " << got.hi << " + " << got.lo << ", not " << hi[i]
          << " + " << lo[i];
      ++checked;
    }
  }
  EXPECT_GT(checked, 300);
}

// What the double functions give for arguments outside their domain.
TEST(DoubleDoubleFunctions, OutsideTheirDomainsAsTheDoubleFunctions) {
  EXPECT_TRUE(std::isnan(numerics::dd_log(DD{-1.0, 0.0}).hi));
  EXPECT_EQ(numerics::dd_log(DD{0.0, 0.0}).hi, -INFINITY);
  EXPECT_TRUE(std::isnan(numerics::dd_sqrt(DD{-2.0, 0.0}).hi));
  EXPECT_TRUE(std::isnan(numerics::dd_asin(DD{1.5, 0.0}).hi));
  EXPECT_TRUE(std::isnan(numerics::dd_pow(DD{-2.0, 0.0}, DD{0.5, 0.0}).hi));
  EXPECT_EQ(numerics::dd_pow(DD{0.0, 0.0}, DD{-1.0, 0.0}).hi, INFINITY);
  // As with C's pow, an exponent of 0 gives 1 even for a NaN base.
  EXPECT_EQ(numerics::dd_pow(DD{NAN, 0.0}, DD{0.0, 0.0}).hi, 1.0);
  // exp overflows a double above about 709.8 and drops below the smallest subnormal under about
  // -745, so 800 and -800 lie beyond both ends.
  EXPECT_EQ(numerics::dd_exp(DD{800.0, 0.0}).hi, INFINITY);
  EXPECT_EQ(numerics::dd_exp(DD{-800.0, 0.0}).hi, 0.0);
  EXPECT_EQ(numerics::dd_atan(DD{INFINITY, 0.0}).hi, std::atan(static_cast<double>(INFINITY)));
}
