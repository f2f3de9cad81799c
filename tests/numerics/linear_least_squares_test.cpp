/*
 * Tests the least-squares fits against exact answers from a fixture file, on small cases worked by
 * hand, on constant targets, and for equal bits between the wide and baseline vector code. For the
 * exact answers, digits_of turns a fit into counts of correct digits, and the bound on the
 * coefficients and their errors falls as the conditioning worsens. For the bit comparison,
 * kernel_figures gathers the results of many fits into one flat list, computed once unrestricted
 * and once held to the baseline, and the two lists are compared entry by entry.
 */
#include "numerics/linear_least_squares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "numerics/menu_conditioning.h"
#include "numerics/refined_fit.h"
#include "numerics/vector_units.h"
#include "tests/numerics/fixture_blocks.h"
#include "tests/tools/strd_file.h"

namespace {

using stats::fit_linear;
using stats::LinearFit;
using stats::LinearModel;
using stats::LinearOutcome;
using stats::Points;

// Correct decimal digits by kind of figure. Each starts at 15, above what the test asks for, so an
// optional figure the fixture leaves out passes.
struct Digits {
  double coefficients = 15.0;
  double unscaled_errors = 15.0;
  double standard_errors = 15.0;
  double residual_sd = 15.0;
  double r_squared = 15.0;
};

// The worst estimate decides. Lists of different lengths give 0, so a fit with a missing or extra
// term fails outright instead of being judged on the terms in common.
double lowest_digits(const std::vector<double>& estimates, const std::vector<double>& exact) {
  double lowest = 15.0;
  for (std::size_t j = 0; j < exact.size() && j < estimates.size(); ++j) {
    lowest = std::min(lowest, log_relative_error(estimates[j], exact[j]));
  }
  return exact.size() == estimates.size() ? lowest : 0.0;
}

Digits digits_of(const FixtureBlock& c, const LinearFit& fit) {
  Digits d;
  const auto m = static_cast<std::size_t>(fit.terms);
  const double variance = fit.sse / (static_cast<double>(c.list("x").size()) - fit.terms);
  std::vector<double> unscaled(m);
  std::vector<double> scaled(m);
  for (std::size_t j = 0; j < m; ++j) {
    // covariance holds the unscaled matrix by rows, so its diagonal is at j*m + j (0, 4 and 8 for
    // three terms); a standard error needs the residual variance as a further factor.
    unscaled[j] = std::sqrt(fit.covariance[j * m + j]);
    scaled[j] = std::sqrt(variance) * unscaled[j];
  }
  d.coefficients = lowest_digits(fit.coefficients, c.list("coefficients"));
  d.unscaled_errors = lowest_digits(unscaled, c.list("unscaled_errors"));
  if (!c.list("standard_errors").empty()) {
    d.standard_errors = lowest_digits(scaled, c.list("standard_errors"));
  }
  if (c.number("residual_sd")) {
    d.residual_sd = log_relative_error(std::sqrt(variance), *c.number("residual_sd"));
  }
  if (c.number("r_squared")) {
    d.r_squared = log_relative_error(fit.r_squared, *c.number("r_squared"));
  }
  return d;
}

// Against exact least squares on the same doubles: 13 digits on every
// coefficient and 12 on every other figure up to a scaled condition of 1e12
// (the NIST polynomial sets among them), and as many beyond as the sums in
// double-double keep (about 30 - log10 of the condition, at most 15 here).
TEST(LinearLeastSquares, ReachesTheExactAnswers) {
  for (const FixtureBlock& c : read_fixture_blocks("exact_fits.txt")) {
    // Every block must carry a degree, an intercept and a condition, since each is dereferenced
    // directly.
    const LinearModel model{stats::Abscissa::kX, stats::Target::kY,
                            static_cast<int>(*c.number("degree")), *c.number("intercept") != 0};
    const LinearFit fit = fit_linear(Points{c.list("x"), c.list("y"), c.list("sigma")}, model);
    ASSERT_EQ(fit.outcome, LinearOutcome::kOk) << c.name;
    const double condition = *c.number("condition");
    EXPECT_GE(log_relative_error(fit.condition, condition), 10.0) << c.name;
    // Up to a condition of 1e16 this comes to 13 digits; at 1e20 it is 29 - 20 = 9, and 8 for the
    // errors.
    const double wanted = std::min(13.0, 29.0 - std::log10(condition));
    const Digits d = digits_of(c, fit);
    EXPECT_GE(d.coefficients, wanted) << c.name << " coefficients";
    EXPECT_GE(d.unscaled_errors, wanted - 1.0) << c.name << " (AᵀWA)⁻¹";
    EXPECT_GE(d.standard_errors, wanted - 1.0) << c.name << " standard errors";
    EXPECT_GE(d.residual_sd, 12.0) << c.name << " residual SD";
    EXPECT_GE(d.r_squared, 12.0) << c.name << " R²";
  }
}

}  // namespace

namespace {

TEST(LinearLeastSquares, EdgeCases) {
  using stats::Abscissa;
  using stats::Target;
  struct Case {
    const char* name;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> sigma;
    LinearModel model;
    LinearOutcome outcome;
    std::vector<double> coefficients;  // checked when the fit succeeds
  };
  // Three points cannot carry the four terms of a cubic with a constant; the expected answer is
  // the parabola 1 - 1.5x + 1.5x², which meets 1, 4 and 10 exactly. With L for ln 5, the targets
  // 0, 0, L have slope L/2 and intercept L/3 - L; leaving out the undefined points keeps (3, L)
  // and (4, 2L), a line of slope L and intercept -2L. A sigma of 1e-200 means a weight of 1e400,
  // which no double can hold.
  const std::vector<Case> cases{
      {"every x the same", {2, 2, 2}, {1, 2, 3}, {}, {}, LinearOutcome::kSingular, {}},
      {"fewer distinct x than terms",
       {1, 1, 2, 2, 3, 3},
       {1, 2, 3, 4, 5, 7},
       {},
       {Abscissa::kX, Target::kY, 3, true},
       LinearOutcome::kSingular,
       {}},
      {"more terms than points",
       {1, 2, 3},
       {1, 4, 10},
       {},
       {Abscissa::kX, Target::kY, 3, true},
       LinearOutcome::kOk,
       {1, -1.5, 1.5}},
      // ln y is taken as 0 for y <= 0, as in the menu's models.
      {"ln y of y <= 0 as 0",
       {1, 2, 3},
       {0, -1, 5},
       {},
       {Abscissa::kX, Target::kLogY, 1, true},
       LinearOutcome::kOk,
       {-2.0 * std::log(5.0) / 3.0, std::log(5.0) / 2.0}},
      {"ln y only where defined",
       {1, 2, 3, 4},
       {0, -1, 5, 25},
       {},
       {Abscissa::kX, Target::kLogY, 1, true, true},
       LinearOutcome::kOk,
       {std::log(5.0) - 3.0 * std::log(5.0), std::log(5.0)}},
      {"ln x of x <= 0 as 0",
       {-1, 1, std::exp(1.0)},
       {5, 1, 3},
       {},
       {Abscissa::kLogX, Target::kY, 1, true},
       LinearOutcome::kOk,
       {3, 0}},
      {"no weight left",
       {1, 2},
       {-1, 0},
       {1, 1},
       {Abscissa::kX, Target::kLogY, 1, true},
       LinearOutcome::kNoPoints,
       {}},
      {"no term",
       {1, 2},
       {1, 2},
       {},
       {Abscissa::kX, Target::kY, 0, false},
       LinearOutcome::kNoPoints,
       {}},
      {"weight beyond the doubles", {1, 2}, {1, 2}, {1e-200, 1}, {}, LinearOutcome::kNotFinite, {}},
  };
  for (const Case& c : cases) {
    const LinearFit fit = fit_linear(Points{c.x, c.y, c.sigma}, c.model);
    EXPECT_EQ(fit.outcome, c.outcome) << c.name;
    if (fit.outcome != LinearOutcome::kOk) {
      continue;
    }
    // Also pins the number of terms kept: three for the cubic on three points.
    ASSERT_EQ(fit.coefficients.size(), c.coefficients.size()) << c.name;
    for (std::size_t j = 0; j < c.coefficients.size(); ++j) {
      EXPECT_NEAR(fit.coefficients[j], c.coefficients[j],
                  1e-14 * std::max(1.0, std::abs(c.coefficients[j])))
          << c.name << " [" << j << "]";
    }
  }
}

// Constant targets have no R²: their sum of squares about the mean is 0
// exactly, never a small number left by rounding.
TEST(LinearLeastSquares, ConstantTargetsHaveNoRSquared) {
  const std::vector<double> x{0.1, 0.7, 1.3, 2.9, 3.3};
  const std::vector<double> y(x.size(), 2.5);
  for (const stats::Target target : {stats::Target::kY, stats::Target::kLogY}) {
    for (const stats::Abscissa abscissa : {stats::Abscissa::kX, stats::Abscissa::kLogX}) {
      const LinearFit fit = fit_linear(Points{x, y, {}}, LinearModel{abscissa, target, 1, true});
      ASSERT_EQ(fit.outcome, LinearOutcome::kOk);
      EXPECT_TRUE(fit.constant_target);
      // Compared exactly, whereas sse below may keep a rounding residue, since the fitted line
      // need not hit the targets to the last bit.
      EXPECT_EQ(fit.sst, 0.0);
      EXPECT_TRUE(std::isnan(fit.r_squared));
      EXPECT_LT(fit.sse, 1e-30);
    }
  }
}

// Every figure of the fits that the kernels sum, once with their AVX2 bodies
// and once with the baseline ones: the same doubles.
struct KernelFigures {
  std::vector<double> values;

  void add(const std::vector<double>& more) {
    values.insert(values.end(), more.begin(), more.end());
  }
  void add(double value) { values.push_back(value); }
};

KernelFigures kernel_figures(const FixtureBlock& c) {
  KernelFigures f;
  const Points points{c.list("x"), c.list("y"), c.list("sigma")};
  const auto degree = static_cast<int>(*c.number("degree"));
  for (const stats::Abscissa abscissa : {stats::Abscissa::kX, stats::Abscissa::kLogX}) {
    for (const stats::Target target : {stats::Target::kY, stats::Target::kLogY}) {
      for (const bool intercept : {true, false}) {
        const LinearFit fit =
            fit_linear(points, LinearModel{abscissa, target, std::max(degree, 1), intercept});
        f.add(fit.coefficients);
        f.add(fit.covariance);
        // The refinement count is compared too, so both bodies must also take the same number of
        // steps.
        f.add({fit.sse, fit.sst, fit.condition, static_cast<double>(fit.refinements)});
      }
    }
    const stats::RefinedFit refined = stats::refine_in_y(points, abscissa);
    f.add({refined.b, refined.a, refined.sse, static_cast<double>(refined.iterations)});
    std::vector<float> x(points.x.begin(), points.x.end());
    // The last argument is one more than the degree but at most 10: a degree of 10 gives 10, not
    // 11.
    f.add(stats::normal_matrix_condition(x, abscissa, std::min(degree + 1, 10)));
  }
  return f;
}

TEST(LinearKernels, WideAndBaselineBodiesAgreeToTheBit) {
  // Without wide units both runs would use the same code and agree trivially, hence a skip and not
  // a pass.
  if (!wide_vector_units()) {
    GTEST_SKIP() << "this processor has only the baseline vector units";
  }
  for (const FixtureBlock& c : read_fixture_blocks("exact_fits.txt")) {
    const KernelFigures wide = kernel_figures(c);
    hold_to_baseline_vector_units(true);
    const KernelFigures baseline = kernel_figures(c);
    // Lifted before the ASSERT, which could otherwise leave the test with the restriction still on
    // for those that follow.
    hold_to_baseline_vector_units(false);
    ASSERT_EQ(wide.values.size(), baseline.values.size()) << c.name;
    for (std::size_t k = 0; k < wide.values.size(); ++k) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(wide.values[k]),
                std::bit_cast<std::uint64_t>(baseline.values[k]))
          << c.name << " figure " << k << ": " << wide.values[k] << " vs " << baseline.values[k];
    }
  }
}

}  // namespace
