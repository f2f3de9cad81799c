// The fit of the user's own models against independent numbers
// (tests/data/stats/model_fits.txt, written by write_model_fixtures.py):
// scipy's curve_fit on noisy models, statsmodels' WLS for the weights,
// scipy's least_squares for a bound; then the same bits at any number of
// threads, and every way a fit can fail, said as such.
#include "numerics/model/model_fit.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "numerics/model/formula.h"
#include "tests/numerics/fixture_blocks.h"

namespace {

using numerics::FitStop;
using numerics::ModelColumns;
using numerics::ModelFit;
using numerics::ModelFitOptions;

// A parse error is recorded but does not stop the caller: whatever formula the result holds is
// still returned and the fit goes on with it. The error message is read only when parsing failed.
numerics::Formula formula_of(const std::string& text) {
  const numerics::ParsedFormula parsed = numerics::parse_formula(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error->message);
  return parsed.formula;
}

// Makes one entry for each start value, in the order of the formula's parameters, so for y =
// a*exp(-b*x) + c entry 2 is c. Bounds, fixed flags and limits keep their defaults until a test
// changes them.
ModelFitOptions starting_at(const std::vector<double>& start) {
  ModelFitOptions options;
  for (const double s : start) {
    options.parameters.push_back({.start = s});
  }
  return options;
}

ModelFit fit(const std::string& text, const ModelColumns& data, const ModelFitOptions& options) {
  return numerics::fit_model(formula_of(text), data, options);
}

// The tolerance scales with the wanted value: 0.4 at a relative 1e-15 may be off by 4e-16. The
// added 1e-300 matters only for a wanted value at or next to 0. A difference in length ends this
// helper, not the test that called it.
void expect_close(const std::vector<double>& got, const std::vector<double>& want, double relative,
                  const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i], want[i], relative * std::abs(want[i]) + 1e-300) << what << " [" << i << "]";
  }
}

// Keyed by the name of the fixture block. The order in which the parameters appear here must match
// the order of the start values, parameters and covariance in the fixture. A block with a name not
// listed makes at() throw, which fails the test.
const std::map<std::string, std::string> kFormulas = {
    {"decay", "y = a*exp(-b*x) + c"},
    {"gaussian", "y = h*exp(-(x - m)^2/(2*s^2)) + d"},
    {"logistic", "y = top/(1 + exp(-k*(x - x0)))"},
    {"rational", "y = (a + b*x)/(1 + c*x)"},
    {"two_predictors", "y = a*x1^b*x2^c"},
    {"weighted", "y = a*exp(-b*x) + c"},
    {"weighted_absolute", "y = a*exp(-b*x) + c"},
};

// Our sum of squares is never larger than scipy's, and the two fits agree
// to the accuracy of scipy's difference Jacobian.
TEST(ModelFit, NoisyModelsAsScipyFitsThem) {
  // Counted so that a fixture file without its curve_fit blocks fails at the end instead of
  // passing with nothing compared.
  int cases = 0;
  for (const FixtureBlock& c : read_fixture_blocks("model_fits.txt")) {
    if (c.kind != "curve_fit") {
      continue;
    }
    ModelColumns data;
    data.predictors.emplace_back(c.list("x"));
    // Only a block that has x2 gets a second column. The columns go in as x, then x2, to stand for
    // x1 and x2 of the two_predictors formula.
    if (!c.list("x2").empty()) {
      data.predictors.emplace_back(c.list("x2"));
    }
    data.response = c.list("y");
    data.sigma = c.list("sigma");
    ModelFitOptions options = starting_at(c.list("start"));
    // The two weighted blocks share one formula and differ in this flag: with it the covariance
    // takes σ as known, without it the covariance is scaled by the residual variance.
    options.absolute_sigma = c.name == "weighted_absolute";
    const ModelFit f = fit(kFormulas.at(c.name), data, options);
    ASSERT_TRUE(f.converged()) << c.name << ": " << numerics::fit_stop_text(f.stop);
    EXPECT_TRUE(f.settled) << c.name;
    // One-sided on purpose: a smaller sum of squares passes, and the factor leaves room only for
    // rounding.
    EXPECT_LE(f.sse, *c.number("sse") * (1 + 1e-13)) << c.name;
    expect_close(f.parameters, c.list("parameters"), 1e-6, c.name + " parameters");
    // scipy's covariance comes from its difference Jacobian: a few digits fewer.
    expect_close(f.covariance, c.list("covariance"), 1e-4, c.name + " covariance");
    ++cases;
  }
  EXPECT_EQ(cases, 7);
}

// A model linear in its parameters fitted as any other: statsmodels' WLS
// numbers, standard errors scaled by the residual variance; and ln y with
// the σ of y carried over as σ / y.
TEST(ModelFit, WeightsAsStatsmodelsGivesThem) {
  for (const FixtureBlock& c : read_fixture_blocks("model_fits.txt")) {
    if (c.kind != "wls") {
      continue;
    }
    const bool log_y = c.name == "log_decay";
    ModelColumns data;
    data.predictors.emplace_back(c.list("x"));
    data.response = c.list("y");
    data.sigma = c.list("sigma");
    // The starts are all 1 because the model is linear in its parameters: the sum of squares has a
    // single minimum, whatever the start. The count must match the formula, 2 for the line in ln y
    // and 3 for the parabola.
    const ModelFit f = fit(log_y ? "log(y) = a + b*x" : "y = a + b*x + c*x^2", data,
                           starting_at(std::vector<double>(log_y ? 2 : 3, 1.0)));
    ASSERT_TRUE(f.converged()) << c.name << ": " << numerics::fit_stop_text(f.stop);
    expect_close(f.parameters, c.list("parameters"), 1e-12, c.name + " parameters");
    expect_close(f.standard_errors, c.list("standard_errors"), 1e-11, c.name + " errors");
    EXPECT_NEAR(f.r_squared, *c.number("r_squared"), 1e-13) << c.name;
    EXPECT_NEAR(f.sse, *c.number("sse"), 1e-12 * *c.number("sse")) << c.name;
    if (!log_y) {
      // The half widths are taken off and added to the estimates to give both ends of the 95%
      // interval, which are held to the fixture's lower and upper.
      const std::vector<double> half = numerics::interval_half_widths(f, 0.95, false);
      for (std::size_t k = 0; k < half.size(); ++k) {
        EXPECT_NEAR(f.parameters[k] - half[k], c.list("lower")[k], 1e-11) << c.name << " " << k;
        EXPECT_NEAR(f.parameters[k] + half[k], c.list("upper")[k], 1e-11) << c.name << " " << k;
      }
    }
  }
}

// c would be near 1 unbounded: held at its bound 0.5 the fit is scipy's
// bounded least squares, and the fit with c fixed at 0.5; either side of a
// bound may be open.
TEST(ModelFit, ABoundHoldsAnOptimumThatLiesOutsideIt) {
  const std::vector<FixtureBlock> blocks = read_fixture_blocks("model_fits.txt");
  const auto found = std::find_if(blocks.begin(), blocks.end(),
                                  [](const FixtureBlock& b) { return b.kind == "bounded"; });
  // Has to stop the test here, since everything below reads through the iterator.
  ASSERT_NE(found, blocks.end());
  ModelColumns data;
  data.predictors.emplace_back(found->list("x"));
  data.response = found->list("y");
  const std::string model = "y = a*exp(-b*x) + c";

  // Shows that the bound is put to work: without it c ends above 0.9, so an upper limit of 0.5 has
  // to hold it back.
  const ModelFit free = fit(model, data, starting_at(found->list("start")));
  ASSERT_TRUE(free.converged());
  EXPECT_GT(free.parameters[2], 0.9);

  // The first round bounds c on both sides, 0 to 0.5; the second leaves it open below.
  for (const double lower : {0.0, -std::numeric_limits<double>::infinity()}) {
    ModelFitOptions options = starting_at(found->list("start"));
    options.parameters[2].lower = lower;
    options.parameters[2].upper = 0.5;
    const ModelFit bounded = fit(model, data, options);
    ASSERT_TRUE(bounded.converged()) << numerics::fit_stop_text(bounded.stop);
    // Compared without a tolerance: a held parameter sits on its bound to the bit. It then no
    // longer counts as estimated, which leaves 2 of 3, and its standard error is NaN.
    EXPECT_EQ(bounded.parameters[2], 0.5);
    EXPECT_TRUE(bounded.held[2]);
    EXPECT_EQ(bounded.estimated, 2);
    EXPECT_TRUE(std::isnan(bounded.standard_errors[2]));
    EXPECT_LE(bounded.sse, *found->number("sse") * (1 + 1e-13));
    expect_close({bounded.parameters[0], bounded.parameters[1]},
                 {found->list("parameters")[0], found->list("parameters")[1]}, 1e-7, "bounded");

    // With c fixed at 0.5 only a and b are left to fit, the same problem as the one with c held at
    // its bound. That is why the two can be compared far more tightly than with scipy.
    ModelFitOptions fixed_options = starting_at({1.0, 1.0, 0.5});
    fixed_options.parameters[2].fixed = true;
    const ModelFit fixed = fit(model, data, fixed_options);
    ASSERT_TRUE(fixed.converged());
    expect_close(bounded.parameters, fixed.parameters, 1e-14, "bounded against fixed");
    expect_close({bounded.standard_errors[0], bounded.standard_errors[1]},
                 {fixed.standard_errors[0], fixed.standard_errors[1]}, 1e-12, "errors");
  }
}

// The CPUs this thread may use: the first `count` of those it had.
class Cpus {
 public:
  Cpus() { sched_getaffinity(0, sizeof(all_), &all_); }
  // Gives the thread its CPUs back, so that tests run later in the same process are not confined
  // to the last mask.
  ~Cpus() { sched_setaffinity(0, sizeof(all_), &all_); }
  // A copy would restore the mask when it is destroyed, while the first object is still in use.
  Cpus(const Cpus&) = delete;
  Cpus& operator=(const Cpus&) = delete;
  [[nodiscard]] int available() const { return CPU_COUNT(&all_); }
  // Picks from the mask saved at construction, not the current one, so the count can grow again
  // after a smaller one. With CPUs 2, 3, 6 and 7 saved, a count of 3 takes 2, 3 and 6. A count
  // above the number saved takes them all.
  void use(int count) const {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
      if (CPU_ISSET(cpu, &all_)) {
        CPU_SET(cpu, &some);
        ++taken;
      }
    }
    sched_setaffinity(0, sizeof(some), &some);
  }

 private:
  cpu_set_t all_{};
};

// No thread count is passed to the fit: only the CPU mask changes between the runs, while the data
// and start values stay the same.
TEST(ModelFit, TheSameBitsAtOneThreeAndEveryThread) {
  std::mt19937_64 random(7);
  // The seed is fixed, so each run of the test sees the same noise.
  std::normal_distribution<double> noise(0.0, 0.05);
  std::vector<double> x(100'000);
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = 10.0 * static_cast<double>(i) / static_cast<double>(x.size());
    y[i] = 5.0 * std::exp(-0.4 * x[i]) + 1.0 + noise(random);
  }
  ModelColumns data;
  data.predictors.emplace_back(x);
  data.response = y;
  const Cpus cpus;
  std::vector<ModelFit> fits;
  for (const int count : {1, 3, cpus.available()}) {
    cpus.use(count);
    fits.push_back(fit("y = a*exp(-b*x) + c", data, starting_at({1.0, 1.0, 1.0})));
  }
  ASSERT_TRUE(fits[0].converged());
  // Exact comparisons, with no tolerance. Equal iteration counts show that the runs took equally
  // many steps, not just that they ended at the same place.
  for (std::size_t i = 1; i < fits.size(); ++i) {
    EXPECT_EQ(fits[i].parameters, fits[0].parameters) << i;
    EXPECT_EQ(fits[i].covariance, fits[0].covariance) << i;
    EXPECT_EQ(fits[i].sse, fits[0].sse) << i;
    EXPECT_EQ(fits[i].iterations, fits[0].iterations) << i;
  }
}

struct Failure {
  const char* what;
  const char* model;
  std::vector<double> x;
  std::vector<double> y;
  std::vector<double> sigma;
  std::vector<double> start;
  FitStop stop;
  const char* message;  // a part of it
  // Counts from 0 while the messages count from 1: "point 3" in a message goes with 2 here.
  std::size_t point;    // the point named, from 0
};

TEST(ModelFit, EachFailureSaysWhyAndWhere) {
  // The value that the fit's point must have when the failure belongs to no single point.
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  const std::vector<double> x = {1, 2, 0.5, 3};
  const std::vector<double> y = {1, 2, 3, 4};
  // In the first case b = 0.8 makes x - b 0.2 and 1.2, then -0.3 at x = 0.5, where the logarithm
  // fails. For sqrt(a*x) at a = 0 the value is 0 but the slope in a is infinite, so only the
  // derivative fails. In a*b*x the derivatives b*x and a*x are proportional, and in 0*b the
  // derivative is 0 throughout: neither normal matrix can be inverted.
  const Failure failures[] = {
      {"not finite from the start",
       "y = a*log(x - b)",
       x,
       y,
       {},
       {1, 0.8},
       FitStop::kNotFinite,
       "the model is not finite at point 3 (x = 0.5) with the start values",
       2},
      {"a derivative not finite",
       "y = sqrt(a*x)",
       x,
       y,
       {},
       {0},
       FitStop::kNotFinite,
       "the derivative of the model with respect to a is not finite at point 1 (x = 1)",
       0},
      {"ln y of a y below 0",
       "log(y) = a + b*x",
       x,
       {1, 2, -1, 4},
       {},
       {1, 1},
       FitStop::kBadData,
       "point 3: log(y) is not finite (x = 0.5, y = -1)",
       2},
      {"a y that is not a number",
       "y = a*x",
       x,
       {1, NAN, 3, 4},
       {},
       {1},
       FitStop::kBadData,
       "point 2: y is not a finite number",
       1},
      {"a σ of 0",
       "y = a*x",
       x,
       y,
       {1, 1, 1, 0},
       {1},
       FitStop::kBadData,
       "point 4: the standard deviation 0 is not a finite number above 0",
       3},
      {"parameters that only act together",
       "y = a*b*x",
       x,
       y,
       {},
       {1, 1},
       FitStop::kSingular,
       "",
       kNone},
      {"a parameter that does nothing",
       "y = a*x + 0*b",
       x,
       y,
       {},
       {1, 1},
       FitStop::kSingular,
       "",
       kNone},
      {"no points",
       "y = a*x",
       {},
       {},
       {},
       {1},
       FitStop::kBadData,
       "there are no points to fit",
       kNone},
      {"a start for each parameter",
       "y = a*x + b",
       x,
       y,
       {},
       {1},
       FitStop::kBadSetup,
       "the options set 1 parameters for a model of 2",
       kNone},
  };
  for (const Failure& c : failures) {
    ModelColumns data;
    data.predictors.emplace_back(c.x);
    data.response = c.y;
    data.sigma = c.sigma;
    const ModelFit f = fit(c.model, data, starting_at(c.start));
    EXPECT_EQ(f.stop, c.stop) << c.what << ": " << numerics::fit_stop_text(f.stop) << " "
                              << f.message;
    EXPECT_FALSE(f.converged()) << c.what;
    EXPECT_NE(f.message.find(c.message), std::string::npos) << c.what << ": " << f.message;
    EXPECT_EQ(f.point, c.point) << c.what;
    // The standard errors are read only for a singular fit, where an entry for the first parameter
    // is expected and must be NaN, not a number that looks usable.
    if (c.stop == FitStop::kSingular) {
      EXPECT_TRUE(std::isnan(f.standard_errors[0])) << c.what;
    }
  }
}

TEST(ModelFit, OptionsThatLeaveNothingToFitAreRefused) {
  ModelColumns data;
  const std::vector<double> x = {1, 2, 3};
  data.predictors.emplace_back(x);
  data.response = x;
  // A lower bound above the upper one leaves an empty range, which must be refused as a setup
  // error that names the parameter and both bounds.
  ModelFitOptions empty_bounds = starting_at({1.0});
  empty_bounds.parameters[0].lower = 2.0;
  empty_bounds.parameters[0].upper = 1.0;
  const ModelFit refused = fit("y = a*x", data, empty_bounds);
  EXPECT_EQ(refused.stop, FitStop::kBadSetup);
  EXPECT_EQ(refused.message, "the bounds of a leave no value (2:1)");

  ModelFitOptions all_fixed = starting_at({1.0});
  all_fixed.parameters[0].fixed = true;
  EXPECT_EQ(fit("y = a*x", data, all_fixed).message,
            "every parameter is fixed: there is nothing to fit");
}

// A fit stopped short says so, with the figures where it stopped.
TEST(ModelFit, AnIterationLimitIsNoConvergence) {
  // Points straight from the model, without noise, so the second fit below has a known answer: a =
  // 5, b = 0.4, c = 1.
  std::vector<double> x;
  std::vector<double> y;
  for (int i = 0; i < 50; ++i) {
    x.push_back(0.2 * i);
    y.push_back(5.0 * std::exp(-0.4 * x.back()) + 1.0);
  }
  ModelColumns data;
  data.predictors.emplace_back(x);
  data.response = y;
  ModelFitOptions options = starting_at({1.0, 1.0, 1.0});
  // Too few steps to get from 1, 1, 1 to the solution, so the sum of squares is still above 0 when
  // the fit stops.
  options.max_iterations = 2;
  const ModelFit f = fit("y = a*exp(-b*x) + c", data, options);
  EXPECT_EQ(f.stop, FitStop::kIterationLimit);
  EXPECT_FALSE(f.converged());
  EXPECT_TRUE(f.has_statistics());
  EXPECT_EQ(f.iterations, 2);
  EXPECT_GT(f.sse, 0.0);

  // Exact points: a sum of squares of 0 and standard errors of 0.
  options.max_iterations = 1000;
  // The same data and starts with only the limit raised, which shows that the limit alone stopped
  // the first fit.
  const ModelFit exact = fit("y = a*exp(-b*x) + c", data, options);
  ASSERT_TRUE(exact.converged());
  expect_close(exact.parameters, {5.0, 0.4, 1.0}, 1e-15, "exact");
  // Not compared with 0, because the y values are rounded: up to 6 they are off by at most about
  // 4.4e-16, and 50 such squares come to about 1e-29.
  EXPECT_LT(exact.sse, 1e-28);
  EXPECT_NEAR(exact.r_squared, 1.0, 1e-15);
}

}  // namespace
