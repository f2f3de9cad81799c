// quorvex-batch fit with the statistics options and the warnings, through
// the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/numerics/fixture_blocks.h"
#include "tests/tools/batch_support.h"
#include "tests/tools/vnt_text.h"

namespace {

// Writes x,y rows without a header. Seventeen significant digits bring a double back exactly, so
// the program fits the same numbers the tests compute with.
std::string lines(const std::vector<std::pair<double, double>>& points) {
  std::string text;
  for (const auto& [x, y] : points) {
    char line[80];
    std::snprintf(line, sizeof line, "%.17g,%.17g\n", x, y);
    text += line;
  }
  return text;
}

// The number after "key": in `json` (the first of a list); NaN for null.
double number(const std::string& json, const std::string& key) {
  // The closing quote and colon belong to the search, so r_squared does not find r_squared_space.
  const std::size_t at = json.find("\"" + key + "\":");
  // ASSERT_NE cannot stand in a function that returns a value, so the failure is recorded here and
  // NaN goes back to the caller.
  EXPECT_NE(at, std::string::npos) << key << " in " << json;
  if (at == std::string::npos) {
    return std::nan("");
  }
  const char* p = json.c_str() + at + key.size() + 3;
  if (*p == '[') {
    ++p;
  }
  // strtod would read null as 0, which a comparison could take for a real value.
  if (std::string_view(p).starts_with("null")) {
    return std::nan("");
  }
  return std::strtod(p, nullptr);
}

// Finds a string value by key and gives an empty string when the key is absent or holds something
// other than a string. The value ends at the next quote, so it must not contain an escaped one.
std::string text_value(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) {
    return "";
  }
  const std::size_t start = at + key.size() + 4;
  return json.substr(start, json.find('"', start) - start);
}

// Turns a fixture block into a CSV with σ as its third column, which the tests name by --columns
// 1,2,3 or --sigma 3. The y and sigma lists must be as long as x.
std::string three_columns(const FixtureBlock& c) {
  std::string text = "x,y,sigma\n";
  for (std::size_t i = 0; i < c.list("x").size(); ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\n", c.list("x")[i], c.list("y")[i],
                  c.list("sigma")[i]);
    text += line;
  }
  return text;
}

// Reads a whole JSON list of numbers, stepping from one to the next by where strtod stopped. A
// missing key yields an empty vector rather than a failure.
std::vector<double> numbers_of(const std::string& json, const std::string& key) {
  std::vector<double> values;
  const std::size_t at = json.find("\"" + key + "\":[");
  if (at == std::string::npos) {
    return values;
  }
  const char* p = json.c_str() + at + key.size() + 4;
  while (*p != ']') {
    char* next = nullptr;
    values.push_back(std::strtod(p, &next));
    p = *next == ',' ? next + 1 : next;
  }
  return values;
}

class BatchStatistics : public ::testing::Test {
 protected:
  TempDir dir;
};

// The menu's numbers stay as they are; what they do not say is said beside
// them, as a note on standard error and in the JSON warnings.
TEST_F(BatchStatistics, PlainFitWarns) {
  std::vector<std::pair<double, double>> dense;
  for (int i = 0; i < 200; ++i) {
    // Two hundred x from 0.5 to 2.49 and a cubic with noise of 0 to 0.04. At degree 9 the normal
    // matrix holds sums of powers up to x^18, and its columns are nearly dependent over so short a
    // range.
    const double x = 0.5 + 0.01 * i;
    dense.emplace_back(x, 1 + 0.8 * x + 0.3 * x * x - 0.05 * x * x * x + 0.01 * ((i * 7) % 5));
  }
  struct Case {
    const char* name;
    std::string points;
    std::vector<std::string> options;
    // Looked for as a substring in both streams, so a row may give just the telling part of a
    // message.
    std::string warning;
  };
  // The y of 1e39 lies beyond the largest 32-bit float, about 3.4e38, and brings two warnings,
  // hence its two rows. In the last row x moves by 0.01 steps above 1000, so its powers up to
  // degree 9 are almost proportional to each other and rounding pushes R² out of range.
  const std::vector<Case> cases{
      {"ln y of y <= 0",
       lines({{1, 0}, {2, -1}, {3, 5}}),
       {"--type", "exponential"},
       "2 points with y <= 0 fitted with ln y taken as 0"},
      {"ln x of x <= 0",
       lines({{-1, 1}, {1, 2}, {2, 3}, {3, 3.5}}),
       {"--type", "logarithmic"},
       "1 point with x <= 0 fitted with ln x taken as 0"},
      {"too few distinct x",
       lines({{1, 1}, {1, 2}, {2, 3}, {2, 5}}),
       {"--type", "polynomial", "--degree", "2"},
       "degree 2 needs at least 3 distinct x; there are 2"},
      {"an ill-conditioned normal matrix",
       lines(dense),
       {"--type", "polynomial", "--degree", "9"},
       "the normal matrix is ill-conditioned (condition number about 1.6e+15)"},
      {"a best fit that passed over an ill-conditioned model",
       lines(dense),
       {"--type", "best", "--degree", "9"},
       "best fit: the polynomial model's normal matrix is ill-conditioned"},
      {"beyond a float",
       lines({{1, 1e39}, {2, 2}, {3, 3}}),
       {"--type", "linear"},
       "1 value beyond the range of 32-bit floats is infinite in the menu's fit"},
      {"a result that is not finite",
       lines({{1, 1e39}, {2, 2}, {3, 3}}),
       {"--type", "linear"},
       "the result is not finite"},
      {"y that does not vary",
       lines({{1, 2.5}, {2, 2.5}, {3, 2.5}}),
       {"--type", "power"},
       "ln y does not vary: R² is undefined (shown as 0)"},
      {"a best fit that keeps no model",
       lines({{1, 2.5}, {2, 2.5}, {3, 2.5}}),
       {"--type", "best"},
       "best fit: no model has an R² above 0 (y does not vary), so none is kept"},
      {"R² below 0",
       lines({{1000, 3},
              {1000.01, 3.6},
              {1000.02, 4.2},
              {1000.03, 4.5},
              {1000.04, 5.1},
              {1000.05, 5.7},
              {1000.06, 6},
              {1000.07, 6.6},
              {1000.08, 7.2},
              {1000.09, 7.5},
              {1000.1, 8.1},
              {1000.11, 8.7}}),
       {"--type", "polynomial", "--degree", "9"},
       "is outside 0 to 1, from rounding"},
  };
  for (const Case& c : cases) {
    const std::string file = dir.write("w.csv", c.points);
    std::vector<std::string> arguments{"fit", file, "--json"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const BatchRun run = run_batch(arguments);
    EXPECT_EQ(run.code, 0) << c.name;
    EXPECT_NE(run.out.find(c.warning), std::string::npos) << c.name << ": " << run.out;
    EXPECT_NE(run.err.find(c.warning), std::string::npos) << c.name << ": " << run.err;
    // rfind from position 0 matches at the start or nowhere, so standard error must open with the
    // program and the file.
    EXPECT_EQ(run.err.rfind("quorvex-batch: " + file + ": ", 0), 0U) << c.name << ": " << run.err;
  }
  // An ordinary fit has none, and --quiet keeps them off standard error.
  const std::string plain = dir.write("p.csv", lines({{1, 1}, {2, 3}, {3, 4}, {4, 4.5}}));
  const BatchRun run = run_batch({"fit", plain, "--json", "--type", "linear"});
  EXPECT_NE(run.out.find("\"warnings\":[]"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
  // y = 0 would bring the ln y warning here, so the silence comes from -q.
  const BatchRun quiet = run_batch(
      {"fit", dir.write("q.csv", lines({{1, 0}, {2, 1}})), "-q", "--type", "exponential"});
  EXPECT_EQ(quiet.err, "");
}

// The issue's -145,923: constant y under the exponential and power models has
// no R², never a value below 0 through cancellation.
TEST_F(BatchStatistics, ConstantYHasNoRSquared) {
  const std::string file = dir.write("c.csv", lines({{1, 2.5}, {2, 2.5}, {3, 2.5}, {5, 2.5}}));
  // The sum of squares about the mean is 0 for constant y, and R² would divide by it. 2.5 is exact
  // in binary but ln 2.5 is not, so in the exponential and power models rounding could leave a
  // tiny sum that passes for variation.
  for (const char* kind : {"exponential", "power", "linear", "polynomial"}) {
    const BatchRun json = run_batch({"fit", file, "--json", "--precise", "--type", kind});
    EXPECT_NE(json.out.find("\"r_squared\":null"), std::string::npos) << kind << json.out;
    EXPECT_NE(json.out.find("does not vary: R² is undefined"), std::string::npos) << kind;
    const BatchRun text = run_batch({"fit", file, "--precise", "--type", kind});
    EXPECT_NE(text.out.find("R² = undefined\n"), std::string::npos) << kind << text.out;
  }
}

// NIST's NoInt1 (y = B1 x, x = 60 to 70, y = x + 70): certified B1 =
// 2.07438016528926, its standard deviation 0.0165289256198347, residual SD
// 3.56753034006338, R² (uncentred) 0.999365492298663.
TEST_F(BatchStatistics, NoInterceptMatchesNoInt1) {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i <= 10; ++i) {
    // Through the origin B1 = Σxy / Σx² = 96635 / 46585 = 2.07438.
    points.emplace_back(60 + i, 130 + i);
  }
  const std::string file = dir.write("noint1.csv", lines(points));
  const BatchRun run = run_batch({"fit", file, "--json", "--no-intercept", "--type", "linear"});
  ASSERT_EQ(run.code, 0) << run.err;
  // The missing intercept keeps its place as a fixed 0, so the slope is the second entry; the
  // standard errors below are laid out alike.
  const std::string coefficients = "\"coefficients\":[0,";
  const std::size_t at = run.out.find(coefficients);
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_NEAR(std::strtod(run.out.c_str() + at + coefficients.size(), nullptr), 2.07438016528926,
              1e-13);
  EXPECT_NEAR(number(run.out, "r_squared"), 0.999365492298663, 1e-14);
  EXPECT_NEAR(number(run.out, "residual_sd"), 3.56753034006338, 1e-13);
  const std::string errors = "\"standard_errors\":[0,";
  const std::size_t se = run.out.find(errors);
  ASSERT_NE(se, std::string::npos) << run.out;
  EXPECT_NEAR(std::strtod(run.out.c_str() + se + errors.size(), nullptr), 0.0165289256198347,
              1e-15);
  // Without an intercept R² is measured from 0 and not from the mean of y: 1 - 127.27 / 200585 =
  // 0.99937, the second number being Σy².
  EXPECT_NE(run.out.find("\"r_squared_centred\":false"), std::string::npos);
  const BatchRun text = run_batch({"fit", file, "--no-intercept", "--type", "linear"});
  EXPECT_NE(text.out.find("R² space = y (uncentred)\n"), std::string::npos) << text.out;
  // A polynomial of degree 0 would have no term left.
  EXPECT_EQ(
      run_batch({"fit", file, "--no-intercept", "--type", "polynomial", "--degree", "0"}).code, 2);
}

// Ten points on a noisy line: a polynomial of degree 9 goes through them all
// (R² = 1, the menu's rule takes it), but it leaves no degree of freedom, so
// adjusted R² and AICc take the line.
TEST_F(BatchStatistics, RanksABestFit) {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 10; ++i) {
    points.emplace_back(1 + i, 2 + 0.5 * i + 0.1 * ((i * 37) % 7 - 3));
  }
  const std::string file = dir.write("line.csv", lines(points));
  const auto kind = [&](const std::vector<std::string>& rank) {
    std::vector<std::string> arguments{"fit", file, "--json", "--degree", "9"};
    arguments.insert(arguments.end(), rank.begin(), rank.end());
    return text_value(run_batch(arguments).out, "kind");
  };
  EXPECT_EQ(kind({"--precise"}), "polynomial");
  EXPECT_EQ(kind({"--rank", "r2"}), "polynomial");
  EXPECT_EQ(kind({"--rank", "adjusted"}), "linear");
  EXPECT_EQ(kind({"--rank", "aicc"}), "linear");
  EXPECT_EQ(kind({"--no-intercept"}), "polynomial");
  // Too few points for any model's adjusted R² or AICc: none, and why.
  const std::string two = dir.write("two.csv", lines({{1, 2.1}, {2, 3.9}}));
  const std::string three = dir.write("three.csv", lines({{1, 2.1}, {2, 3.9}, {3, 6.2}}));
  // A line uses up both of two points, so adjusted R² would divide by n - 2 = 0. AICc divides by n
  // - k - 1, which for three points and at least two parameters is 0 or less.
  for (const auto& [rank, file] : {std::pair{"adjusted", two}, std::pair{"aicc", three}}) {
    const BatchRun run = run_batch({"fit", file, "--json", "--rank", rank});
    EXPECT_EQ(text_value(run.out, "kind"), "none") << rank;
    EXPECT_NE(run.out.find("so none is kept"), std::string::npos) << rank << ": " << run.out;
    EXPECT_NE(run.err.find("so none is kept"), std::string::npos) << rank << ": " << run.err;
  }
  // A model that leaves no residual has the lowest AICc: y = 4 is a line.
  const std::string flat = dir.write(
      "flat.csv", lines({{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}}));
  EXPECT_EQ(text_value(run_batch({"fit", flat, "--json", "--rank", "aicc"}).out, "kind"), "linear");
}

TEST_F(BatchStatistics, RefinesInY) {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 30; ++i) {
    const double x = 0.25 * i;
    // The noise reaches ±0.2 while the curve decays below it, so some y fall under 0: at x = 7 the
    // curve is 0.075 and y is -0.125. Those points bring the ln y warning and set the fit in ln y
    // apart from the one in y.
    points.emplace_back(x, 5 * std::exp(-0.6 * x) + 0.2 * ((i * 13) % 7 - 3) / 3.0);
  }
  const std::string file = dir.write("decay.csv", lines(points));
  const BatchRun log_fit = run_batch({"fit", file, "--json", "--precise", "--type", "exponential"});
  EXPECT_EQ(text_value(log_fit.out, "r_squared_space"), "ln y");
  EXPECT_NE(log_fit.out.find("fitted with ln y taken as 0"), std::string::npos) << log_fit.out;
  // --refine fits the curve in y itself, so R² changes its space and the result reports whether
  // the iteration converged.
  const BatchRun in_y = run_batch({"fit", file, "--json", "--refine", "--type", "exponential"});
  ASSERT_EQ(in_y.code, 0) << in_y.err;
  EXPECT_EQ(text_value(in_y.out, "r_squared_space"), "y");
  EXPECT_NE(in_y.out.find("\"converged\":true"), std::string::npos) << in_y.out;
  // The sum of squares in y of the curve printed, to the printed digits.
  const std::size_t at = in_y.out.find("\"coefficients\":[");
  // Entry 0 is B and entry 1 is A of y = B·e^(Ax). The 16 is the length of the quoted key with its
  // colon and bracket.
  const double b = std::strtod(in_y.out.c_str() + at + 16, nullptr);
  const double a = std::strtod(in_y.out.c_str() + in_y.out.find(',', at + 16) + 1, nullptr);
  double sse = 0.0;
  for (const auto& [x, y] : points) {
    sse += (y - b * std::exp(a * x)) * (y - b * std::exp(a * x));
  }
  EXPECT_NEAR(number(in_y.out, "sse_y"), sse, 1e-12 * sse);
  EXPECT_NEAR(a, -0.6, 0.05);
  const BatchRun text = run_batch({"fit", file, "--refine", "--type", "exponential"});
  EXPECT_NE(text.out.find("converged = yes"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("SSE in y = "), std::string::npos);
}

TEST_F(BatchStatistics, GivesIntervalsAndTheCovariance) {
  const std::string file = dir.write("l.csv", lines({{1, 4}, {2, 4}, {3, 6}, {4, 10}}));
  const BatchRun run =
      run_batch({"fit", file, "--json", "--intervals", "0.95", "--type", "linear"});
  ASSERT_EQ(run.code, 0) << run.err;
  // slope 2 ± t(0.975, 2) √(2/5), t = 4.30265272974946.
  const double half = 4.30265272974946 * std::sqrt(0.4);
  const std::size_t lower = run.out.find("\"lower\":[");
  ASSERT_NE(lower, std::string::npos) << run.out;
  // The first entry belongs to the constant, so the slope's bound starts after the comma: 2 -
  // 2.7213 = -0.7213.
  const char* p = run.out.c_str() + run.out.find(',', lower) + 1;
  EXPECT_NEAR(std::strtod(p, nullptr), 2.0 - half, 1e-12);
  // Row by row: the constant's variance is 3, the slope's 0.4, and the covariance is -2.5 · 0.4 =
  // -1, with 2.5 the mean of x. The text stops at 0.4 so that further digits from rounding still
  // match.
  EXPECT_NE(run.out.find("\"covariance\":[3,-1,-1,0.4"), std::string::npos) << run.out;
  const BatchRun text = run_batch({"fit", file, "--intervals", "0.9", "--type", "linear"});
  EXPECT_NE(text.out.find("90% CI(A) = "), std::string::npos) << text.out;
  // This level needs its digits: rounded to a few it would read 100%.
  const BatchRun close_to_1 =
      run_batch({"fit", file, "--intervals", "0.999999999", "--type", "linear"});
  EXPECT_NE(close_to_1.out.find("99.9999999% CI(A) = "), std::string::npos) << close_to_1.out;
}

// --sigma (or a third field of --columns) weights the points by 1/σ², as
// numpy.polyfit(x, y, deg, w=1/σ) does; the standard errors are scaled by
// the residual variance as numpy's cov=True scales them, or not with
// --absolute-sigma (cov="unscaled").
TEST_F(BatchStatistics, WeightsBySigmaAsNumpyDoes) {
  // Counts the blocks that were checked, because a fixture file without any polyfit block would
  // otherwise pass unnoticed.
  int cases = 0;
  for (const FixtureBlock& c : read_fixture_blocks("reference_fits.txt")) {
    if (c.kind != "polyfit") {
      continue;
    }
    ++cases;
    const std::string file = dir.write("w.csv", three_columns(c));
    const std::string degree = std::to_string(static_cast<int>(*c.number("degree")));
    // Compares entry by entry with a relative tolerance. ASSERT_EQ leaves just this lambda, so a
    // wrong size skips its own list and the test goes on.
    const auto check = [&](const std::vector<double>& actual, const std::vector<double>& expected,
                           const std::string& what) {
      ASSERT_EQ(actual.size(), expected.size()) << c.name << " " << what;
      for (std::size_t j = 0; j < expected.size(); ++j) {
        EXPECT_NEAR(actual[j], expected[j], 1e-9 * std::abs(expected[j]))
            << c.name << " " << what << " " << j;
      }
    };
    // The third field of --columns brings in σ, and the second run names the same column with
    // --sigma, so both ways of giving it are covered.
    const BatchRun scaled = run_batch(
        {"fit", file, "--json", "--type", "polynomial", "--degree", degree, "--columns", "1,2,3"});
    ASSERT_EQ(scaled.code, 0) << scaled.err;
    check(numbers_of(scaled.out, "coefficients"), c.list("coefficients"), "coefficients");
    check(numbers_of(scaled.out, "standard_errors"), c.list("standard_errors"), "scaled");
    EXPECT_NE(scaled.out.find("\"weighted\":true"), std::string::npos);
    const BatchRun known = run_batch({"fit", file, "--json", "--type", "polynomial", "--degree",
                                      degree, "--sigma", "3", "--absolute-sigma"});
    ASSERT_EQ(known.code, 0) << known.err;
    // Coefficients are not compared again: a common factor on the weights does not move them, and
    // what differs here is the scale of the errors.
    check(numbers_of(known.out, "standard_errors"), c.list("unscaled_errors"), "unscaled");
  }
  EXPECT_EQ(cases, 3);
}

// In ln y the standard deviation of a point is σ/y: numpy.polyfit(x, ln y,
// 1, w=y/σ).
TEST_F(BatchStatistics, WeightsLnYBySigmaOverY) {
  for (const FixtureBlock& c : read_fixture_blocks("reference_fits.txt")) {
    if (c.kind != "lnfit") {
      continue;
    }
    // σ is given in y, and the program has to carry it to ln y itself, as d(ln y) = dy / y. With y
    // = 4 and σ = 0.2 that is 0.05, a weight of 400.
    const BatchRun run = run_batch({"fit", dir.write("e.csv", three_columns(c)), "--json", "--type",
                                    "exponential", "--sigma", "3"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<double> coefficients = numbers_of(run.out, "coefficients");
    const std::vector<double> errors = numbers_of(run.out, "standard_errors");
    ASSERT_EQ(coefficients.size(), 2U);
    EXPECT_NEAR(coefficients[0], *c.number("b"), 1e-10 * *c.number("b"));
    EXPECT_NEAR(coefficients[1], *c.number("a"), 1e-10 * *c.number("a"));
    // The fit solves for ln B, so the error of B follows as B times the error of ln B, since dB =
    // B · d(ln B).
    EXPECT_NEAR(errors[0], coefficients[0] * *c.number("log_b_error"), 1e-9 * errors[0]);
    EXPECT_NEAR(errors[1], *c.number("a_error"), 1e-9 * errors[1]);
  }
}

// Exit code 1 stands for data that cannot be used and 2 for a command line that is refused.
TEST_F(BatchStatistics, RefusesBadSigmas) {
  const std::string bad = dir.write("bad.txt", "1 2 0.1\n2 3 0.2\n3 4 0\n4 5 1\n");
  const BatchRun zero = run_batch({"fit", bad, "--sigma", "3"});
  EXPECT_EQ(zero.code, 1);
  EXPECT_NE(zero.err.find("line 3"), std::string::npos) << zero.err;
  const std::string vnt = dir.write("w.vnt", vnt_text(vnt_work({{1, 2}, {2, 3}, {3, 5}}, 1, 2)));
  const BatchRun data_file = run_batch({"fit", vnt, "--sigma", "3"});
  EXPECT_EQ(data_file.code, 1);
  EXPECT_NE(data_file.err.find("no standard deviations"), std::string::npos) << data_file.err;
  const std::string good = dir.write("good.txt", "1 2 0.1\n2 3 0.2\n3 4 0.3\n");
  // σ may be named once: a third column together with --sigma is refused, and plot takes no third
  // column, while fit with the same --columns runs.
  EXPECT_EQ(run_batch({"fit", good, "--columns", "1,2,3", "--sigma", "3"}).code, 2);
  EXPECT_EQ(run_batch({"plot", good, "--columns", "1,2,3", "-o", dir.path("p.png")}).code, 2);
  EXPECT_EQ(run_batch({"fit", good, "--columns", "1,2,3"}).code, 0);
}

TEST_F(BatchStatistics, RefusesBadOptions) {
  const std::string file = dir.write("l.csv", lines({{1, 4}, {2, 4}, {3, 6}}));
  // The levels 1.5 and 0 for --intervals and 1 for --band lie outside the open range 0 to 1,
  // --absolute-sigma has no σ to act on, and bic is not a known ranking.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"fit", file, "--intervals", "1.5"},
           {"fit", file, "--intervals", "0"},
           {"fit", file, "--rank", "bic"},
           {"fit", file, "--absolute-sigma"},
           {"plot", file, "-o", dir.path("p.png"), "--band", "1"},
       }) {
    const BatchRun run = run_batch(arguments);
    EXPECT_EQ(run.code, 2) << arguments[2] << " " << arguments.back() << ": " << run.err;
  }
}

TEST_F(BatchStatistics, PlotDrawsTheBand) {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 30; ++i) {
    points.emplace_back(i, 1 + 0.5 * i + ((i * 7) % 5) - 2);
  }
  const std::string file = dir.write("b.csv", lines(points));
  const std::string plain = dir.path("plain.png");
  const std::string band = dir.path("band.png");
  ASSERT_EQ(run_batch({"plot", file, "--type", "linear", "-o", plain}).code, 0);
  ASSERT_EQ(run_batch({"plot", file, "--type", "linear", "--band", "0.95", "-o", band}).code, 0);
  // Whole files are compared, which relies on equal plots giving equal bytes; the check with two
  // points below needs the same.
  EXPECT_NE(read_file(plain), read_file(band));
  // A line through two points leaves no degree of freedom: no band, and a note.
  const std::string two = dir.write("two.csv", lines({{1, 2}, {2, 5}}));
  ASSERT_EQ(run_batch({"plot", two, "--type", "linear", "-o", plain}).code, 0);
  // Two points and two coefficients leave no residual variance to build a band from. The plot
  // still succeeds and comes out as if --band had not been given.
  const BatchRun none = run_batch({"plot", two, "--type", "linear", "--band", "0.95", "-o", band});
  ASSERT_EQ(none.code, 0);
  EXPECT_EQ(read_file(plain), read_file(band));
  EXPECT_NE(none.err.find("no band: the fit leaves no degree of freedom"), std::string::npos)
      << none.err;
}

}  // namespace
