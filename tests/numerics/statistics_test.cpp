// The weighted fits, the fits in y and the intervals against numpy, scipy
// and a textbook formula (tests/data/stats/reference_fits.txt,
// write_reference_fixture.py).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/distributions.h"
#include "numerics/linear_least_squares.h"
#include "numerics/refined_fit.h"
#include "numerics/summary.h"
#include "tests/numerics/fixture_blocks.h"

namespace {

using stats::Points;

void expect_close(const std::vector<double>& actual, const std::vector<double>& expected,
                  double relative, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t j = 0; j < expected.size(); ++j) {
    EXPECT_NEAR(actual[j], expected[j], relative * std::abs(expected[j]))
        << what << " [" << j << "]";
  }
}

stats::Summary summary_of(const stats::LinearFit& fit, bool absolute) {
  return stats::summarize(stats::SummaryInput{fit.sse, fit.sst, fit.r_squared, fit.points,
                                              fit.terms, true, absolute, fit.covariance});
}

// numpy.polyfit(x, y, deg, w=1/σ): the same coefficients, the standard
// errors of cov=True (scaled by the residual variance) and of
// cov="unscaled" (σ taken as known).
TEST(Statistics, WeightedPolynomialsMatchNumpy) {
  for (const FixtureBlock& c : read_fixture_blocks("reference_fits.txt")) {
    if (c.kind != "polyfit") {
      continue;
    }
    const auto degree = static_cast<int>(*c.number("degree"));
    const stats::LinearFit fit =
        stats::fit_linear(Points{c.list("x"), c.list("y"), c.list("sigma")},
                          stats::LinearModel{stats::Abscissa::kX, stats::Target::kY, degree, true});
    ASSERT_EQ(fit.outcome, stats::LinearOutcome::kOk) << c.name;
    expect_close(fit.coefficients, c.list("coefficients"), 1e-9, c.name + " coefficients");
    expect_close(summary_of(fit, false).standard_errors, c.list("standard_errors"), 1e-9,
                 c.name + " scaled standard errors");
    expect_close(summary_of(fit, true).standard_errors, c.list("unscaled_errors"), 1e-9,
                 c.name + " unscaled standard errors");
  }
}

// scipy.optimize.curve_fit: a sum of squares in y no larger than scipy's
// (to 1e-6 of it), the same parameters and covariance.
TEST(Statistics, FitsInYMatchScipy) {
  int cases = 0;
  for (const FixtureBlock& c : read_fixture_blocks("reference_fits.txt")) {
    if (c.kind != "exponential" && c.kind != "power") {
      continue;
    }
    ++cases;
    const stats::Abscissa abscissa =
        c.kind == "power" ? stats::Abscissa::kLogX : stats::Abscissa::kX;
    const stats::RefinedFit fit =
        stats::refine_in_y(Points{c.list("x"), c.list("y"), c.list("sigma")}, abscissa);
    ASSERT_TRUE(fit.ok) << c.name;
    EXPECT_TRUE(fit.converged) << c.name;
    EXPECT_LE(fit.sse, *c.number("sse") * (1.0 + 1e-6)) << c.name;
    EXPECT_NEAR(fit.b, *c.number("b"), 1e-6 * std::abs(*c.number("b"))) << c.name;
    EXPECT_NEAR(fit.a, *c.number("a"), 1e-6 * std::abs(*c.number("a"))) << c.name;
    const bool absolute = *c.number("absolute") != 0;
    const stats::Summary summary = stats::summarize(stats::SummaryInput{
        fit.sse, fit.sst, 1.0 - fit.sse / fit.sst, fit.points, 2, true, absolute, fit.covariance});
    expect_close(summary.covariance, c.list("covariance"), 1e-5, c.name + " covariance");
  }
  EXPECT_EQ(cases, 4);
}

TEST(Statistics, QuantilesMatchScipy) {
  for (const FixtureBlock& c : read_fixture_blocks("reference_fits.txt")) {
    if (c.kind != "quantiles") {
      continue;
    }
    const std::vector<double>& q = c.list("q");
    const std::vector<double>& value = c.list("value");
    for (std::size_t i = 0; i < q.size(); ++i) {
      const double computed = c.name == "t" ? stats::student_t_quantile(q[i], c.list("freedom")[i])
                                            : stats::normal_quantile(q[i]);
      EXPECT_NEAR(computed, value[i], 1e-12 * std::max(1.0, std::abs(value[i])))
          << c.name << " " << q[i];
    }
  }
  EXPECT_TRUE(std::isnan(stats::interval_factor(1.0, 3.0, false)));
  EXPECT_TRUE(std::isnan(stats::interval_factor(0.95, 0.0, false)));
}

// The textbook interval of a straight line: slope ± t(0.975, n - 2) s / √Sxx.
// y = 1 + 2x with residuals +1, -1, -1, +1: s² = 4 / 2, Sxx = 5; with two
// degrees of freedom t(p) = (2p - 1) √(2 / (4p (1 - p))) = 4.30265272974946.
TEST(Statistics, IntervalOfASlopeIsTheTextbookOne) {
  const std::vector<double> x{1, 2, 3, 4};
  const std::vector<double> y{4, 4, 6, 10};
  const stats::LinearFit fit = stats::fit_linear(Points{x, y, {}}, stats::LinearModel{});
  const stats::Summary summary = summary_of(fit, false);
  const double half_width =
      stats::interval_factor(0.95, summary.freedom, false) * summary.standard_errors[1];
  EXPECT_NEAR(half_width, 4.302652729749464 * std::sqrt(2.0 / 5.0), 1e-13);
  // The band of the mean at x: s² (1/n + (x - x̄)² / Sxx).
  EXPECT_NEAR(stats::mean_variance_factor(fit, 4.0), 1.0 / 4.0 + 1.5 * 1.5 / 5.0, 1e-15);
  EXPECT_NEAR(stats::fitted_value(fit, 4.0), 9.0, 1e-14);
}

}  // namespace
