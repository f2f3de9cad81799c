/*
 * Puts batch::precise_fit through certified reference sets, small models worked by hand, a tie
 * between models, a singular system and a straight line with known statistics. The tests hand x
 * and y in doubles to a helper that fills in PreciseOptions, then compare the returned PreciseFit
 * field by field; the tie test sets the options itself, because it also varies ranking and
 * intercept. Coefficients come back with the constant term first, and a statistic that is
 * undefined is expected as NaN.
 */
#include "tools/batch/fit/precise_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/tools/strd_file.h"

namespace {

using batch::PreciseFit;

// Sets the model and degree and leaves the other options, ranking and intercept among them, at
// their defaults.
PreciseFit precise_fit(const std::vector<double>& x, const std::vector<double>& y, FitType kind,
                       int degree) {
  batch::PreciseOptions options;
  options.kind = kind;
  options.degree = degree;
  return batch::precise_fit(x, y, options);
}

PreciseFit fit_strd(const StrdFile& file) {
  return precise_fit(file.x, file.y, FIT_POLYNOMIAL, file.degree());
}

// Every certified coefficient of the four sets to at least ten digits, and
// the certified statistics to at least eight.
TEST(PreciseFit, MatchesTheCertifiedValuesOfTheStrdSets) {
  for (const char* name : {"Norris", "Pontius", "Wampler1", "Wampler3"}) {
    const StrdFile file = read_strd_file(name);
    ASSERT_FALSE(file.certified.empty()) << name;
    const PreciseFit fit = fit_strd(file);
    ASSERT_EQ(fit.code, FIT_OK) << name;
    ASSERT_EQ(fit.coefficients.size(), file.certified.size()) << name;
    for (std::size_t k = 0; k < file.certified.size(); ++k) {
      EXPECT_GE(log_relative_error(fit.coefficients[k], file.certified[k]), 10.0)
          << name << " B" << k << ": " << fit.coefficients[k] << " certified " << file.certified[k];
      // A certified 0 leaves no digits to count, since a relative error would divide by it, so
      // such an entry gets an absolute bound instead.
      if (file.certified_sd[k] != 0.0) {
        EXPECT_GE(log_relative_error(fit.standard_errors[k], file.certified_sd[k]), 8.0)
            << name << " standard error of B" << k;
      } else {
        EXPECT_LT(std::abs(fit.standard_errors[k]), 1e-6) << name << " B" << k;
      }
    }
    EXPECT_GE(log_relative_error(fit.r_squared, file.r_squared), 8.0) << name;
    if (file.residual_sd != 0.0) {
      EXPECT_GE(log_relative_error(fit.residual_sd, file.residual_sd), 8.0) << name;
    }
  }
}

TEST(PreciseFit, KeepsTheMeaningOfTheMenusModels) {
  struct Case {
    std::string name;
    std::vector<double> x;
    std::vector<double> y;
    FitType kind;
    int degree;
    // The model that was kept, which differs from kind under FIT_BEST: y = 1, 2, 4, 8 ends as
    // FIT_EXPONENTIAL, and a constant y as FIT_NONE with no coefficients.
    std::int16_t fit_state;
    // A polynomial returns degree + 1 entries even when the points cannot settle them: the cubic
    // over three points is 1 - 1.5x + 1.5x², which gives 4 at x = 2, with 0 for the cubic term.
    std::vector<double> coefficients;
    double r_squared;
  };
  const double e = std::exp(1.0);
  // In the row with y <= 0 the values fitted are 0, 0 and ln 5 = 1.6094, so the slope is 1.6094 /
  // 2 = 0.8047 and R², taken in ln y, is 0.75.
  const std::vector<Case> cases{
      {"linear", {1, 2}, {1, 3}, FIT_LINEAR, 2, FIT_LINEAR, {-1, 2}, 1.0},
      {"exponential", {0, 1, 2}, {1, e, e * e}, FIT_EXPONENTIAL, 2, FIT_EXPONENTIAL, {1, 1}, 1.0},
      {"power", {1, 2, 4}, {3, 12, 48}, FIT_POWER, 2, FIT_POWER, {3, 2}, 1.0},
      // y does not vary: R² is undefined.
      {"one point", {5}, {7}, FIT_LINEAR, 2, FIT_LINEAR, {7, 0}, std::nan("")},
      {"cubic over three points",
       {1, 2, 3},
       {1, 4, 10},
       FIT_POLYNOMIAL,
       3,
       FIT_POLYNOMIAL,
       {1, -1.5, 1.5, 0},
       1.0},
      // ln y is 0 for y <= 0; B = e^c0 with c0 = -1.0729.
      {"exponential with y <= 0",
       {1, 2, 3},
       {0, -1, 5},
       FIT_EXPONENTIAL,
       2,
       FIT_EXPONENTIAL,
       {0.3419951893353394, 0.8047189562170501},
       0.75},
      {"best fit",
       {0, 1, 2, 3},
       {1, 2, 4, 8},
       FIT_BEST,
       2,
       FIT_EXPONENTIAL,
       {1, std::log(2.0)},
       1.0},
      {"best fit without a positive score",
       {1, 2, 3, 4},
       {1, 1, 1, 1},
       FIT_BEST,
       2,
       FIT_NONE,
       {},
       0.0},
  };
  for (const Case& c : cases) {
    const PreciseFit fit = precise_fit(c.x, c.y, c.kind, c.degree);
    EXPECT_EQ(fit.fit_state, c.fit_state) << c.name;
    EXPECT_EQ(fit.code, FIT_OK) << c.name;
    ASSERT_EQ(fit.coefficients.size(), c.coefficients.size()) << c.name;
    for (std::size_t k = 0; k < c.coefficients.size(); ++k) {
      EXPECT_NEAR(fit.coefficients[k], c.coefficients[k], 1e-12) << c.name << " entry " << k;
    }
    if (std::isnan(c.r_squared)) {
      EXPECT_TRUE(std::isnan(fit.r_squared)) << c.name;
    } else {
      EXPECT_NEAR(fit.r_squared, c.r_squared, 1e-12) << c.name;
    }
  }
}

// A polynomial of degree 1 is the linear model again: the same coefficients,
// so the same score under every ranking, and the earlier model in the
// table's order wins the tie.
TEST(PreciseFit, ATieInABestFitGoesToTheEarlierModel) {
  std::vector<double> x;
  std::vector<double> y;
  for (int i = 0; i < 10; ++i) {
    x.push_back(1 + i);
    // The noise stays within ±0.3, so the largest y is the first, -0.5 - 0.3 = -0.8.
    y.push_back(-0.5 * x.back() + 0.1 * ((i * 37) % 7 - 3));  // below 0: ln y is no fit
  }
  struct Ranking {
    const char* name;
    batch::Rank rank;
    bool intercept;
  };
  for (const Ranking& ranking : {Ranking{"R²", batch::Rank::kRSquared, true},
                                 Ranking{"adjusted R²", batch::Rank::kAdjusted, true},
                                 Ranking{"AICc", batch::Rank::kAicc, true},
                                 Ranking{"residuals in y", batch::Rank::kRSquared, false}}) {
    batch::PreciseOptions options;
    options.degree = 1;
    options.rank = ranking.rank;
    options.intercept = ranking.intercept;
    options.kind = FIT_LINEAR;
    const PreciseFit linear = batch::precise_fit(x, y, options);
    options.kind = FIT_POLYNOMIAL;
    // Exact equality is what makes the scores tie; with coefficients that differed by rounding
    // either model could win, and the check below would prove nothing.
    ASSERT_EQ(batch::precise_fit(x, y, options).coefficients, linear.coefficients) << ranking.name;
    options.kind = FIT_BEST;
    EXPECT_EQ(batch::precise_fit(x, y, options).fit_state, FIT_LINEAR) << ranking.name;
  }
}

TEST(PreciseFit, ReportsASingularSystem) {
  const std::vector<double> x{1, 1, 1};
  const std::vector<double> y{1, 2, 3};
  // With x the same in all three points its spread is 0 and no slope can be solved for. The fit
  // reports that in code, yet still fills in two zero coefficients and an R² of 0.
  const PreciseFit linear = precise_fit(x, y, FIT_LINEAR, 2);
  EXPECT_EQ(linear.code, FIT_ERR_SINGULAR);
  EXPECT_EQ(linear.coefficients, (std::vector<double>{0, 0}));
  EXPECT_EQ(linear.r_squared, 0.0);
  EXPECT_TRUE(std::isnan(linear.residual_sd));
  // B = e^0 as in the menu's fit.
  EXPECT_EQ(precise_fit(x, y, FIT_EXPONENTIAL, 2).coefficients[0], 1.0);
}

TEST(PreciseFit, GivesTheStatisticsOfAStraightLine) {
  // y = 2x + 1 with residuals +1, -1, -1, +1: SSE 4 over 2 degrees of
  // freedom; about their means x spreads 5 and y 24.
  const std::vector<double> x{1, 2, 3, 4};
  const std::vector<double> y{4, 4, 6, 10};
  const PreciseFit fit = precise_fit(x, y, FIT_LINEAR, 2);
  ASSERT_EQ(fit.code, FIT_OK);
  EXPECT_NEAR(fit.coefficients[0], 1.0, 1e-14);
  EXPECT_NEAR(fit.coefficients[1], 2.0, 1e-14);
  const double sst = 24.0;
  EXPECT_NEAR(fit.r_squared, 1.0 - 4.0 / sst, 1e-14);
  // Adjusted R² scales the unexplained share by (n - 1) / (n - 2): 1 - 4/24 · 3/2 = 0.75, against
  // 0.8333 unadjusted.
  EXPECT_NEAR(fit.adjusted_r_squared, 1.0 - (4.0 / sst) * 3.0 / 2.0, 1e-14);
  EXPECT_NEAR(fit.residual_sd, std::sqrt(2.0), 1e-14);
  EXPECT_NEAR(fit.standard_errors[1], std::sqrt(2.0 / 5.0), 1e-14);
  // The constant's variance is s²(1/n + mean² / Sxx) = 2(0.25 + 6.25 / 5) = 3, so its standard
  // error is √3 = 1.732.
  EXPECT_NEAR(fit.standard_errors[0], std::sqrt(2.0 * (1.0 / 4.0 + 2.5 * 2.5 / 5.0)), 1e-14);
  // No degree of freedom left: the statistics are undefined.
  const PreciseFit exact =
      precise_fit(std::vector<double>{1, 2}, std::vector<double>{1, 3}, FIT_LINEAR, 2);
  EXPECT_TRUE(std::isnan(exact.adjusted_r_squared));
  EXPECT_TRUE(std::isnan(exact.residual_sd));
}

}  // namespace
