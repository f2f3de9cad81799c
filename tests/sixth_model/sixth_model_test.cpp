// The test-only sixth row of the model table, "gaussian" (ln y quadratic in
// x, three terms, y = A_0∙e^(A_1∙x + A_2∙x²)), taken by everything that
// reads the table: the menu's fit alone and in a best fit on every path,
// the precise solver with every rule of a best fit, and quorvex-batch's
// reports. Built only with -DQUORVEX_TEST_SIXTH_MODEL=ON.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/fit_models.h"
#include "fit/fit_driver.h"
#include "numerics/fit_sampler.h"
#include "numerics/parallel_pass.h"
#include "state/state.h"
#include "tests/support/fixture.h"
#include "tests/tools/batch_support.h"
#include "tools/batch/fit/precise_fit.h"

namespace {

// y = 3 e^(1.2 x - 0.4 x²) over x = 0.2 .. 5 (a peak at 1.5), exactly or
// with a small relative noise that does not depend on the machine.
constexpr double kB = 3.0;
constexpr double kA1 = 1.2;
constexpr double kA2 = -0.4;
constexpr int kPoints = 49;

double x_at(int i) { return 0.2 + 0.1 * i; }

double y_at(int i, bool noisy) {
  const double x = x_at(i);
  const double noise = noisy ? 0.02 * std::sin(7.0 * i + 1.0) : 0.0;
  return kB * std::exp(kA1 * x + kA2 * x * x) * (1.0 + noise);
}

std::vector<double> xs() {
  std::vector<double> x;
  for (int i = 0; i < kPoints; ++i) {
    x.push_back(x_at(i));
  }
  return x;
}

std::vector<double> ys(bool noisy) {
  std::vector<double> y;
  for (int i = 0; i < kPoints; ++i) {
    y.push_back(y_at(i, noisy));
  }
  return y;
}

std::string csv(bool noisy) {
  std::string text;
  for (int i = 0; i < kPoints; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "%.17g,%.17g\n", x_at(i), y_at(i, noisy));
    text += line;
  }
  return text;
}

const FitModelRow& gaussian() {
  for (const FitModelRow& row : fit_models()) {
    if (row.name == "gaussian") {
      return row;
    }
  }
  ADD_FAILURE() << "the table has no sixth row: build with -DQUORVEX_TEST_SIXTH_MODEL=ON";
  return fit_models().front();
}

bool same_bits(const FitResult& a, const FitResult& b) {
  if (a.fit_state != b.fit_state ||
      std::bit_cast<std::uint64_t>(a.r_squared) != std::bit_cast<std::uint64_t>(b.r_squared)) {
    return false;
  }
  for (std::size_t k = 0; k < a.coefficients.size(); ++k) {
    if (std::bit_cast<std::uint64_t>(a.coefficients[k]) !=
        std::bit_cast<std::uint64_t>(b.coefficients[k])) {
      return false;
    }
  }
  return true;
}

class SixthModelMenuFit : public ProgramTest {};

// run_fit (its tables from the emulated heap), run_fit_reference (every
// sum afresh) and fit_points on four threads give the same bits, for the
// row alone and for a best fit, which it wins.
TEST_F(SixthModelMenuFit, FitsItAloneAndInABestFitOnEveryPath) {
  const FitModelRow& row = gaussian();
  EXPECT_EQ(fit_models().size(), 6U);
  EXPECT_TRUE(is_fit_kind(row.fit_state));
  const std::vector<double> x = xs();
  const std::vector<double> y = ys(false);
  app_state.data.x_values.assign(x.begin(), x.end());
  app_state.data.y_values.assign(y.begin(), y.end());
  app_state.data.point_count = kPoints;
  for (const FitType kind : {static_cast<FitType>(row.fit_state), FIT_BEST}) {
    SCOPED_TRACE(kind);
    app_state.fit_type = kind;
    app_state.poly_degree = 2;
    app_state.fit_result = FitResult{};
    app_state.fit_result.fit_state = kind == FIT_BEST ? FIT_NONE : kind;
    run_fit();
    const FitResult sampled = app_state.fit_result;
    app_state.fit_result = FitResult{};
    app_state.fit_result.fit_state = kind == FIT_BEST ? FIT_NONE : kind;
    run_fit_reference();
    EXPECT_TRUE(same_bits(sampled, app_state.fit_result));

    const std::vector<float>& fx = app_state.data.x_values;
    const std::vector<float>& fy = app_state.data.y_values;
    FitSampler sampler(fx.data(), fy.data(), fx.size(), stats::parallel_pass(4));
    FitResult threaded;
    threaded.fit_state = kind == FIT_BEST ? FIT_NONE : kind;
    const FitOutcome outcome = fit_points(sampler, kind, 2, threaded);
    EXPECT_EQ(outcome.code, FIT_OK);
    EXPECT_EQ(outcome.term_count, 3);
    EXPECT_TRUE(same_bits(sampled, threaded));

    EXPECT_EQ(sampled.fit_state, row.fit_state);
    EXPECT_NEAR(sampled.r_squared, 1.0, 1e-9);
    EXPECT_NEAR(sampled.coefficients[0], kB, 1e-5);  // A_0 = e^c0, back-transformed
    EXPECT_NEAR(sampled.coefficients[1], kA1, 1e-5);
    EXPECT_NEAR(sampled.coefficients[2], kA2, 1e-5);
  }
}

batch::PreciseFit precise(bool noisy, FitType kind, batch::Rank rank, bool intercept = true,
                          bool refine = false) {
  const std::vector<double> x = xs();
  const std::vector<double> y = ys(noisy);
  batch::PreciseOptions options;
  options.kind = kind;
  options.degree = 2;
  options.rank = rank;
  options.intercept = intercept;
  options.refine = refine;
  options.interval_level = 0.95;
  return batch::precise_fit(x, y, options);
}

// Alone: the exact points give the coefficients to the last digits, the
// noisy ones an interval around the truth. In a best fit it wins by every
// rule: R² in each model's space, residuals in y without the constant term,
// adjusted R² and AICc of the residuals in y (each model's sums kept apart).
TEST(SixthModelPreciseFit, FitsItAndRanksItByEveryRule) {
  const auto gauss = static_cast<FitType>(gaussian().fit_state);
  const batch::PreciseFit exact = precise(false, gauss, batch::Rank::kRSquared);
  ASSERT_EQ(exact.code, FIT_OK);
  ASSERT_EQ(exact.coefficients.size(), 3U);
  EXPECT_NEAR(exact.coefficients[0], kB, 1e-12);
  EXPECT_NEAR(exact.coefficients[1], kA1, 1e-12);
  EXPECT_NEAR(exact.coefficients[2], kA2, 1e-12);
  EXPECT_EQ(exact.r_squared_space, "ln y");

  const batch::PreciseFit noisy = precise(true, gauss, batch::Rank::kRSquared);
  ASSERT_EQ(noisy.lower.size(), 3U);
  const double truth[] = {kB, kA1, kA2};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_LT(noisy.lower[k], truth[k]) << k;
    EXPECT_GT(noisy.upper[k], truth[k]) << k;
    EXPECT_TRUE(std::isfinite(noisy.standard_errors[k])) << k;
  }
  EXPECT_EQ(noisy.covariance.size(), 9U);

  struct Case {
    const char* name;
    batch::Rank rank;
    bool intercept;
    bool refine;
  };
  const Case cases[] = {
      {"r2", batch::Rank::kRSquared, true, false},
      {"r2 without the constant", batch::Rank::kRSquared, false, false},
      {"adjusted", batch::Rank::kAdjusted, true, false},
      {"aicc", batch::Rank::kAicc, true, false},
      {"aicc, exponential and power in y", batch::Rank::kAicc, true, true},
  };
  for (const Case& c : cases) {
    const batch::PreciseFit best = precise(true, FIT_BEST, c.rank, c.intercept, c.refine);
    EXPECT_EQ(best.fit_state, gauss) << c.name;
    EXPECT_EQ(best.code, FIT_OK) << c.name;
    EXPECT_EQ(best.coefficients, noisy.coefficients) << c.name;
  }

  // A fit in y takes two terms: the row stays a fit of ln y, and says so.
  const batch::PreciseFit refined = precise(true, gauss, batch::Rank::kRSquared, true, true);
  EXPECT_FALSE(refined.in_y);
  EXPECT_EQ(refined.coefficients, noisy.coefficients);
  ASSERT_EQ(refined.warnings.size(), 1U);
  EXPECT_EQ(refined.warnings[0],
            "the gaussian model is fitted in ln y: --refine fits the models B∙e^(A∙u) of two "
            "terms in y");
}

// quorvex-batch's reports name the row, number its three coefficients
// without a degree, give the tables room for them at any --degree, and
// choose it by every --rank.
TEST(SixthModelBatch, ReportsIt) {
  const TempDir dir;
  const std::string exact = dir.write("exact.csv", csv(false));
  const std::string noisy = dir.write("noisy.csv", csv(true));
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> in_out;   // each found in standard output
    std::vector<std::string> not_out;  // none of these
    std::string in_err;                // found in standard error, if any
  };
  const std::string kind = "\"kind\":\"gaussian\",\"fit_state\":6,\"points\":49,";
  const std::vector<Case> cases{
      {{"fit", exact, "--type", "gaussian"},
       {exact + ": gaussian\ny = A_0∙e^(A_1∙x + A_2∙x²)\nR² = 1\nA_0 = 3\nA_1 = 1.2\nA_2 = -0.4\n"},
       {"B = "},
       ""},
      {{"fit", noisy, "--json"},
       {kind, "\"equation\":\"y = A_0∙e^(A_1∙x + A_2∙x²)\""},
       {"\"degree\""},
       ""},
      {{"fit", noisy, "--format", "csv", "--degree", "1"},
       {"coefficients_0,coefficients_1,coefficients_2,equation", "noisy.csv,gaussian,6,,49,0,ok,"},
       {},
       ""},
      {{"fit", noisy, "--precise", "--rank", "r2", "--json"}, {kind}, {}, ""},
      {{"fit", noisy, "--precise", "--rank", "adjusted", "--json"}, {kind}, {}, ""},
      {{"fit", noisy, "--precise", "--rank", "aicc", "--json"}, {kind}, {}, ""},
      {{"fit", noisy, "--no-intercept", "--json"}, {kind}, {}, ""},
      {{"fit", noisy, "--precise", "--format", "tsv", "--degree", "0"},
       {"standard_errors_2\t", "\tgaussian\t6\t"},
       {},
       ""},
      {{"fit", noisy, "--type", "gaussian", "--intervals", "0.95"},
       {"R² space = ln y\n", "SE(A_2) = ", "95% CI(A_0) = ", "95% CI(A_2) = "},
       {"SE(B)"},
       ""},
      {{"fit", noisy, "--type", "gaussian", "--refine"},
       {": gaussian\n"},
       {"converged"},
       "noisy.csv: the gaussian model is fitted in ln y"},
      {{"plot", noisy, "--type", "gaussian", "-o", dir.path("plot.png")}, {}, {}, ""},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& argument : c.arguments) {
      command += " " + argument;
    }
    SCOPED_TRACE(command);
    const BatchRun run = run_batch(c.arguments);
    EXPECT_EQ(run.code, 0) << run.err;
    for (const std::string& text : c.in_out) {
      EXPECT_NE(run.out.find(text), std::string::npos) << text << "\nin\n" << run.out;
    }
    for (const std::string& text : c.not_out) {
      EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\nin\n" << run.out;
    }
    if (!c.in_err.empty()) {
      EXPECT_NE(run.err.find(c.in_err), std::string::npos) << run.err;
    }
  }
  EXPECT_TRUE(file_exists(dir.path("plot.png")));
}

}  // namespace
