/*
 * Runs the batch tool's fit command and holds its text, JSON, CSV, messages and exit codes against
 * the menu's own fit or literal expectations. Where the menu is the reference, a test puts points
 * and settings into the global app_state, calls run_fit, then reads the result box off the screen
 * or the doubles in app_state.fit_result; the tool gets the same points as a file. Two tests go
 * below the command line and call fit_points directly, to show that threads and side work change
 * neither sums nor warnings. The last test starts the executable through the shell and sees only
 * its exit status and redirected output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fit/fit_driver.h"
#include "host/script/script_host.h"
#include "numerics/parallel_pass.h"
#include "platform/cp437.h"
#include "state/state.h"
#include "tests/support/fixture.h"
#include "tests/tools/batch_support.h"
#include "tests/tools/vnt_text.h"
#include "tools/batch/fit/fit_figures.h"
#include "tools/batch/fit/fit_report.h"
#include "tools/batch/fit/fit_warnings.h"

namespace {

using Points = std::vector<std::pair<float, float>>;

// The points as text that reads back to the same floats.
std::string csv_of(const Points& points) {
  std::string text;
  for (const auto& [x, y] : points) {
    char line[64];
    // Nine significant digits identify a 32-bit float uniquely, so the tool fits the very values
    // that load puts into app_state; with the default six digits the comparisons to the bit would
    // fail.
    std::snprintf(line, sizeof line, "%.9g,%.9g\n", static_cast<double>(x), static_cast<double>(y));
    text += line;
  }
  return text;
}

// Strips spaces at the end only, so indentation would still show in a comparison. A row of nothing
// but spaces becomes the empty string, which menu_lines uses to drop it.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

// The number in `json` after "key": (the first one of an array).
double json_value(const std::string& json, const std::string& key) {
  // The opening quote is part of the search, so "r_squared" does not match inside
  // "adjusted_r_squared".
  const std::size_t at = json.find("\"" + key + "\":");
  EXPECT_NE(at, std::string::npos) << key;
  // Two quotes and the colon make up the 3. For "coefficients":[2,-1] the start then lands on the
  // bracket, which is stepped over, and the result is 2.
  std::size_t start = at + key.size() + 3;
  if (json[start] == '[') {
    ++start;
  }
  return std::strtod(json.c_str() + start, nullptr);
}

// Reads an array whose entries are numbers; null entries are checked by searching the text
// instead. The 4 skips the two quotes, the colon and the opening bracket.
std::vector<double> json_array(const std::string& json, const std::string& key) {
  std::vector<double> values;
  const std::size_t at = json.find("\"" + key + "\":[");
  EXPECT_NE(at, std::string::npos) << key;
  const char* p = json.c_str() + at + key.size() + 4;
  while (*p != ']') {
    char* end = nullptr;
    values.push_back(std::strtod(p, &end));
    // strtod stops at the comma or the closing bracket. A comma is stepped over, while the bracket
    // is left in place to end the loop.
    p = *end == ',' ? end + 1 : end;
  }
  return values;
}

// Compares representations, not values: 0.0 and -0.0 differ here, and a NaN equals a NaN with the
// same bits. The == operator would say the opposite in both cases.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The fixture for tests that need the program's global state, the screen or a directory of their
// own. GoogleTest builds a new object for each test, so files of one test are not seen by the
// next.
class BatchFit : public ProgramTest {
 protected:
  // run_fit on the points, and the lines of the menu's result box.
  std::vector<std::string> menu_lines(const Points& points, FitType kind, int degree) {
    load(points, kind, degree);
    run_fit();
    std::vector<std::string> lines;
    // These are eleven rows, as many as a polynomial of degree 9 with all its coefficients takes:
    // one for R² and ten for the coefficients. Rows left blank by shorter results are dropped, so
    // the lines compare directly with the tool's output.
    for (int row = 14; row <= 24; ++row) {
      const std::string line = trimmed(ScriptHost::text_at(row, 42, 26));
      if (!line.empty()) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  // run_fit has no parameters and takes its input from app_state, so this has to come before it.
  // The points are replaced, not appended, and the count is set along with them; other settings
  // and the previous fit_result stay as they are.
  void load(const Points& points, FitType kind, int degree) {
    DataSet& data = app_state.data;
    data.point_count = static_cast<std::uint16_t>(points.size());
    data.x_values.clear();
    data.y_values.clear();
    for (const auto& [x, y] : points) {
      data.x_values.push_back(x);
      data.y_values.push_back(y);
    }
    app_state.fit_type = kind;
    app_state.poly_degree = static_cast<std::uint8_t>(degree);
  }

  TempDir dir;
};

// Gives the word that --type accepts for a kind. It is the kind asked for, not the one found: a
// run with "best" prints the kind it settled on in its heading, which is why the cases below carry
// a separate kind_line.
const char* type_name(FitType kind) {
  switch (kind) {
    case FIT_LINEAR:
      return "linear";
    case FIT_EXPONENTIAL:
      return "exponential";
    case FIT_LOGARITHMIC:
      return "logarithmic";
    case FIT_POWER:
      return "power";
    case FIT_POLYNOMIAL:
      return "polynomial";
    case FIT_BEST:
      return "best";
    default:
      return "none";
  }
}

// The examples of the fitting rules, printed line for line as the menu's
// result box shows them.
TEST_F(BatchFit, PrintsTheExamplesAsTheMenuShowsThem) {
  // The exponential case lies on y = e^x up to float rounding, so its exact digits are not spelled
  // out; the comparison with the menu covers them.
  const float e = std::exp(1.0F);
  struct Case {
    std::string name;
    Points points;
    FitType kind;
    int degree;
    std::string kind_line;
    std::vector<std::string> expected;  // the menu's lines, where the example gives them
  };
  // In the case with y <= 0, the logarithms of 0 and -1 count as 0, so the line goes through (1,
  // 0), (2, 0) and (3, 1.609438). Its slope is 1.609438 / 2 = 0.804719, its intercept 0.536479 - 2
  // * 0.804719 = -1.072959, and B = e^-1.072959 = 0.341995. The best fit case is y = 2^x, hence A
  // = ln 2 = 0.693147. The singular case has both points at x = 1, where no slope exists, and
  // gives zeros.
  const std::vector<Case> cases{
      {"linear", {{1, 1}, {2, 3}}, FIT_LINEAR, 2, "linear", {"R² = 1", "A = 2", "B = -1"}},
      {"exponential", {{0, 1}, {1, e}, {2, e * e}}, FIT_EXPONENTIAL, 2, "exponential", {}},
      {"power", {{1, 3}, {2, 12}, {4, 48}}, FIT_POWER, 2, "power", {}},
      {"one point", {{5, 7}}, FIT_LINEAR, 2, "linear", {"R² = 0", "A = 0", "B = 7"}},
      {"cubic", {{1, 1}, {2, 4}, {3, 10}}, FIT_POLYNOMIAL, 3, "polynomial", {}},
      {"exponential with y <= 0",
       {{1, 0}, {2, -1}, {3, 5}},
       FIT_EXPONENTIAL,
       2,
       "exponential",
       {"R² = 0.75", "A = 0.804719", "B = 0.341995"}},
      {"best fit",
       {{0, 1}, {1, 2}, {2, 4}, {3, 8}},
       FIT_BEST,
       2,
       "exponential",
       {"R² = 1", "A = 0.693147", "B = 1"}},
      {"singular", {{1, 1}, {1, 2}}, FIT_LINEAR, 2, "linear", {"R² = 0", "A = 0", "B = 0"}},
      {"degree 9 over 4 points",
       {{1, 2}, {2, 3}, {3, 5}, {4, 4}},
       FIT_POLYNOMIAL,
       9,
       "polynomial",
       {}},
  };
  for (const Case& c : cases) {
    // The menu's lines are copied off the screen before the tool runs, so nothing the tool's run
    // does to the program's state can alter the reference.
    const std::vector<std::string> menu = menu_lines(c.points, c.kind, c.degree);
    const std::string file = dir.write("points.csv", csv_of(c.points));
    const BatchRun run =
        run_batch({"fit", file, "--type", type_name(c.kind), "--degree", std::to_string(c.degree)});
    EXPECT_EQ(run.code, 0) << c.name << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    // An assertion that ends the test, because the heading is indexed and the range below starts
    // at the third line.
    ASSERT_GE(lines.size(), 2U) << c.name;
    EXPECT_EQ(lines[0], file + ": " + c.kind_line) << c.name;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), menu) << c.name;
    // Cases without literal lines still have to agree with the menu; the literal ones also catch a
    // mistake that the menu and the tool would share.
    if (!c.expected.empty()) {
      EXPECT_EQ(menu, c.expected) << c.name;
    }
  }
}

// Going through cp437_to_utf8 ties the expected text to the character codes of the screen: 0xF9
// becomes the bullet operator (E2 88 99 in UTF-8) and 0xE4 the capital sigma. A kind of none has
// an empty equation, and the command then prints its heading alone, without a blank equation line.
TEST_F(BatchFit, WritesTheEquationFormsInUtf8) {
  const std::string dot = cp437_to_utf8("\xF9");  // the menu's dot operator
  EXPECT_EQ(batch::equation_form(FIT_LINEAR), "y = A" + dot + "x + B");
  EXPECT_EQ(batch::equation_form(FIT_EXPONENTIAL), "y = B" + dot + "e^(A" + dot + "x)");
  EXPECT_EQ(batch::equation_form(FIT_LOGARITHMIC), "y = A" + dot + "ln(x) + B");
  EXPECT_EQ(batch::equation_form(FIT_POWER), "y = B" + dot + "x^A");
  EXPECT_EQ(batch::equation_form(FIT_POLYNOMIAL),
            "y = " + cp437_to_utf8("\xE4") + " A_n" + dot + "x^n");
  EXPECT_EQ(batch::equation_form(FIT_NONE), "");
  const BatchRun none = run_batch({"fit", dir.write("p.csv", "1 2\n2 3\n"), "--type", "none"});
  EXPECT_EQ(none.out, dir.path("p.csv") + ": none\n");
}

// Up to 1500 points the menu's solver gives run_fit's doubles to the bit.
TEST_F(BatchFit, GivesRunFitsResultsToTheBit) {
  Points points;
  // A linear congruential generator with a fixed seed, wrapping modulo 2^32, gives the same noise
  // in each run. Dropping the low 8 bits leaves 24, and dividing by 2^24 and taking off 0.5 gives
  // a value from -0.5 to just under 0.5.
  std::uint32_t state = 99;
  for (int p = 0; p < kMaxPoints; ++p) {
    state = state * 1103515245U + 12345U;
    const double noise = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    // x runs from 0.25 to about 5.25, so ln x is defined for each point. The cubic term pulls y
    // down to about -9.8 at the end, so the exponential and power fits also go through their
    // handling of y <= 0.
    const double x = 0.25 + p / 300.0;
    points.emplace_back(static_cast<float>(x),
                        static_cast<float>(2.0 + 0.5 * x - 0.1 * x * x * x + noise));
  }
  const std::string file = dir.write("points.csv", csv_of(points));
  for (const FitType kind :
       {FIT_LINEAR, FIT_EXPONENTIAL, FIT_LOGARITHMIC, FIT_POWER, FIT_POLYNOMIAL, FIT_BEST}) {
    load(points, kind, 9);
    run_fit();
    // A reference, not a copy: any fit stored into app_state before the comparisons below would
    // change what they compare with.
    const FitResult& expected = app_state.fit_result;
    const BatchRun run =
        run_batch({"fit", file, "--json", "--type", type_name(kind), "--degree", "9"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(json_value(run.out, "fit_state"), expected.fit_state) << type_name(kind);
    // Equality of bits through text is possible because 17 significant digits are enough to
    // restore any double.
    EXPECT_TRUE(same_bits(json_value(run.out, "r_squared"), expected.r_squared)) << type_name(kind);
    const std::vector<double> coefficients = json_array(run.out, "coefficients");
    // The count goes by the state that the fit reached, not by the kind asked for, since a best
    // fit ends in some other kind. Degree 9 has ten coefficients, the other forms only A and B.
    ASSERT_EQ(coefficients.size(), expected.fit_state == FIT_POLYNOMIAL ? 10U : 2U);
    for (std::size_t k = 0; k < coefficients.size(); ++k) {
      EXPECT_TRUE(same_bits(coefficients[k], expected.coefficients[k]))
          << type_name(kind) << " entry " << k;
    }
  }
}

// Passes spread over threads, with nothing kept a point, give the doubles of
// one thread reading kept tables: each sum adds its terms in point order.
TEST(BatchFitThreads, KeepEverySumInOrder) {
  constexpr std::size_t kCount = 300001;  // the last chunk is short
  std::vector<float> x(kCount);
  std::vector<float> y(kCount);
  for (std::size_t p = 0; p < kCount; ++p) {
    // x starts at -0.5 and y begins below 0, so the substitutes for undefined logarithms are part
    // of the sums being compared.
    x[p] = static_cast<float>(-0.5 + 3.0 * static_cast<double>(p) / kCount);
    y[p] = static_cast<float>(std::sin(static_cast<double>(p)) + 3.0 * x[p]);
  }
  FitResult single;
  // Built without a pass function, this sampler provides the reference that the spread ones must
  // reproduce.
  FitSampler kept(x.data(), y.data(), kCount);
  const FitOutcome expected = fit_points(kept, FIT_BEST, 9, single);
  // Adding doubles is not associative, so sums of partial sums could differ in the last bits from
  // one running sum. One thread is included to separate an effect of the pass function itself from
  // an effect of sharing the work; 3 and 16 divide the chunks unevenly.
  for (const std::size_t threads : {1U, 2U, 3U, 16U}) {
    FitResult threaded;
    FitSampler spread(x.data(), y.data(), kCount, stats::parallel_pass(threads));
    const FitOutcome outcome = fit_points(spread, FIT_BEST, 9, threaded);
    EXPECT_EQ(outcome.code, expected.code) << threads;
    EXPECT_EQ(threaded.fit_state, single.fit_state) << threads;
    EXPECT_TRUE(same_bits(threaded.r_squared, single.r_squared)) << threads;
    // Goes over all entries, also those past the terms of the chosen form, so stray values left by
    // a threaded fit would show.
    for (int k = 0; k < kMaxCoefficients; ++k) {
      EXPECT_TRUE(same_bits(threaded.coefficients[k], single.coefficients[k]))
          << threads << " threads, entry " << k;
    }
  }
}

// The warnings of the menu's fit, gathered beside its first pass, are those
// gathered on their own, at any number of threads: points over several
// chunks with x and y <= 0 here and there, an ill-conditioned degree 9, and
// an ln y that does not vary where every y is 1 or below 0 (but varies for
// 2 or below 0).
TEST(BatchFitWarnings, AreTheSameGatheredBesideThePass) {
  // Three full chunks and one of 37 points, so that results have to be merged across chunks and
  // the last one is short.
  constexpr std::size_t kCount = 3 * stats::kChunkPoints + 37;
  std::vector<float> x(kCount);
  std::vector<float> y(kCount);
  std::vector<float> ones(kCount);
  std::vector<float> twos(kCount);
  for (std::size_t p = 0; p < kCount; ++p) {
    x[p] = static_cast<float>(-0.01 + 2.5 * static_cast<double>(p) / kCount);
    // The points 5, 102, 199 and so on get y = -1. Elsewhere y is 1 + x^3, which stays positive
    // because x is never below -0.01.
    y[p] = p % 97 == 5 ? -1.0F : static_cast<float>(1.0 + x[p] * x[p] * x[p]);
    // Every thousandth point is negative and its logarithm counts as 0. For ones that equals ln 1,
    // so ln y is constant; for twos the others have ln 2 = 0.693, so it varies.
    ones[p] = p % 1000 == 999 ? -2.0F : 1.0F;
    twos[p] = 2.0F * ones[p];
  }
  // Fits once and returns the warnings. With beside set, the survey is filled chunk by chunk
  // during the fit's pass; otherwise it is handed to menu_fit_warnings with nothing gathered yet.
  const auto warnings = [&](const std::vector<float>& ys, FitType kind, std::size_t threads,
                            bool beside) {
    const batch::MenuPoints points{{}, {}, x, ys};
    batch::MenuSurvey survey(points, kind, 9);
    // The survey is captured by reference and the side work is passed on by address, so both are
    // declared before the sampler and live until the fit is over.
    stats::SideWork side{kCount, [&](std::size_t index, std::size_t begin, std::size_t end) {
                           survey.gather(index, begin, end);
                         }};
    FitSampler sampler(x.data(), ys.data(), kCount,
                       stats::parallel_pass(threads, beside ? &side : nullptr));
    FitResult result;
    const FitOutcome outcome = fit_points(sampler, kind, 9, result);
    // Makes sure that the two ways really differ: without this, a side work that was never run
    // would still give equal warnings and the test would show nothing.
    EXPECT_EQ(side.done, beside);
    batch::FitFigures figures;
    figures.fit_state = result.fit_state;
    figures.code = outcome.code;
    figures.r_squared = result.r_squared;
    // Only the terms that the fit used are passed on; result.coefficients has room for more.
    figures.coefficients.assign(result.coefficients.begin(),
                                result.coefficients.begin() + outcome.term_count);
    return batch::menu_fit_warnings(survey, figures, 9, kind == FIT_BEST);
  };
  // Counts the p below kCount with p % 97 == 5 by rounding (kCount - 5) / 97 up. For a kCount of
  // 103 these are 5 and 102: (98 + 96) / 97 = 2.
  const std::size_t below = (kCount - 5 + 96) / 97;
  const std::string y_below = std::to_string(below) + " points with y <= 0";
  // Counted from the stored floats instead of derived from the formula, so rounding near x = 0
  // cannot put the expectation off by one.
  const auto x_below = static_cast<std::size_t>(
      std::count_if(x.begin(), x.end(), [](float value) { return value <= 0.0F; }));
  // The figure belongs to these x values at degree 9; a change to kCount, to the range of x or to
  // the degree can change it.
  const std::string ill = "the normal matrix is ill-conditioned (condition number about 5.4e+12)";
  struct Case {
    // A reference keeps the large vectors from being copied into each case; they have to outlive
    // the list.
    const std::vector<float>& y;
    FitType kind;
    std::vector<std::string> starts;  // the start of each warning
  };
  // The 24 is the number of whole thousands in kCount, so it holds only while kCount is from 24000
  // to 24999. A different kChunkPoints would need a different text here.
  const std::vector<Case> cases{
      {y, FIT_BEST, {ill}},
      {y, FIT_POLYNOMIAL, {ill}},
      {y, FIT_EXPONENTIAL, {y_below + " fitted with ln y taken as 0"}},
      {y,
       FIT_POWER,
       {y_below + " fitted with ln y taken as 0",
        std::to_string(x_below) + " points with x <= 0 fitted with ln x taken as 0"}},
      {ones, FIT_EXPONENTIAL, {"24 points with y <= 0", "ln y does not vary"}},
      {twos, FIT_EXPONENTIAL, {"24 points with y <= 0"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> alone = warnings(c.y, c.kind, 1, false);
    for (const std::size_t threads : {1U, 3U, 16U}) {
      EXPECT_EQ(warnings(c.y, c.kind, threads, true), alone) << c.kind << ", " << threads;
    }
    ASSERT_EQ(alone.size(), c.starts.size()) << c.kind;
    for (std::size_t w = 0; w < c.starts.size(); ++w) {
      // Searching backwards from position 0 can only match at the very start, so this tests for a
      // prefix; the rest of the warning is left open.
      EXPECT_EQ(alone[w].rfind(c.starts[w], 0), 0U) << alone[w];
    }
  }
}

TEST_F(BatchFit, WritesExactlyTheJsonKeys) {
  const std::string file = dir.write("p.csv", "1 1\n2 3\n3 4\n");
  const BatchRun menu = run_batch({"fit", file, "--json", "--type", "linear"});
  EXPECT_EQ(menu.code, 0);
  load({{1, 1}, {2, 3}, {3, 4}}, FIT_LINEAR, 2);
  run_fit();
  char expected[512];
  // The numbers come from run_fit, printed with 17 digits, so the whole object is compared byte by
  // byte, including the order of its keys. The escape \x99 ends before the x because x is not a
  // hexadecimal digit.
  std::snprintf(
      expected, sizeof expected,
      "{\"file\":\"%s\",\"kind\":\"linear\",\"fit_state\":1,\"points\":3,"
      "\"result\":0,\"result_text\":\"ok\",\"r_squared\":%.17g,\"coefficients\":[%.17g,%.17g],"
      "\"equation\":\"y = A\xE2\x88\x99x + B\",\"warnings\":[]}\n",
      file.c_str(), app_state.fit_result.r_squared, app_state.fit_result.coefficients[0],
      app_state.fit_result.coefficients[1]);
  EXPECT_EQ(menu.out, expected);

  const BatchRun precise = run_batch({"fit", file, "--json", "--precise", "--type", "linear"});
  EXPECT_EQ(precise.code, 0);
  std::vector<std::string> keys;
  // Walks from one quoted string to the next and keeps those followed by a colon; string values
  // such as the file name are followed by a comma or a brace. Starting again after the closing
  // quote keeps the quotes paired.
  for (std::size_t at = precise.out.find('"'); at != std::string::npos;) {
    const std::size_t end = precise.out.find('"', at + 1);
    if (precise.out[end + 1] == ':') {
      keys.push_back(precise.out.substr(at + 1, end - at - 1));
    }
    at = precise.out.find('"', end + 1);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"file",
                                            "kind",
                                            "fit_state",
                                            "points",
                                            "result",
                                            "result_text",
                                            "r_squared",
                                            "coefficients",
                                            "equation",
                                            "adjusted_r_squared",
                                            "residual_sd",
                                            "sse",
                                            "standard_errors",
                                            "r_squared_space",
                                            "r_squared_centred",
                                            "weighted",
                                            "absolute_sigma",
                                            "condition_number",
                                            "covariance",
                                            "warnings"}));
  // The means are x = 2 and y = 8/3 and the slope is 1.5, so the constant is 8/3 - 3 = -1/3. It is
  // the first entry of the array, ahead of the slope.
  EXPECT_NEAR(json_value(precise.out, "coefficients"), -1.0 / 3.0, 1e-15);
  EXPECT_EQ(json_array(precise.out, "standard_errors").size(), 2U);

  // One object per file, each on its own line; undefined values are null.
  const BatchRun two = run_batch(
      {"fit", file, dir.write("q.csv", "1 1\n2 3\n"), "--json", "--precise", "--type", "linear"});
  const std::vector<std::string> lines = lines_of(two.out);
  ASSERT_EQ(lines.size(), 2U);
  // Two points and two coefficients leave 2 - 2 = 0 degrees of freedom to divide the squared
  // residuals by.
  EXPECT_NE(lines[1].find("\"residual_sd\":null,\"sse\":"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("\"standard_errors\":[null,null]"), std::string::npos) << lines[1];
}

TEST_F(BatchFit, PrintsThePreciseStatistics) {
  const std::string file = dir.write("p.csv", "1 4\n2 4\n3 6\n4 10\n");
  const BatchRun run = run_batch({"fit", file, "--precise", "--type", "linear"});
  EXPECT_EQ(run.code, 0);
  // By hand: y = 2x + 1 leaves the residuals 1, -1, -1, 1, so SSE = 4 against a total of 24 and R²
  // = 1 - 4/24. With 2 degrees of freedom the variance is 2, its root 1.41421, and the adjusted R²
  // is 1 - 2/(24/3) = 0.75. The squares of x about its mean sum to 5, so SE(A) = sqrt(2/5) and
  // SE(B) = sqrt(2 * (1/4 + 6.25/5)) = sqrt(3).
  EXPECT_EQ(run.out, file +
                         ": linear\n"
                         "y = A∙x + B\n"
                         "R² = 0.833333\n"
                         "A = 2\n"
                         "B = 1\n"
                         "adjusted R² = 0.75\n"
                         "residual SD = 1.41421\n"
                         "SSE = 4\n"
                         "SE(A) = 0.632456\n"
                         "SE(B) = 1.73205\n"
                         "R² space = y\n"
                         "condition number = 4.69\n");
}

TEST_F(BatchFit, TakesTheKindAndDegreeFromTheDataFileUnlessOptionsGiveThem) {
  const VntWork work = vnt_work({{1, 2}, {2, 8}, {3, 18}, {4, 32}}, FIT_POWER, 3);
  const std::string file = dir.write("work.vnt", vnt_text(work));
  EXPECT_EQ(lines_of(run_batch({"fit", file}).out)[0], file + ": power");
  const BatchRun polynomial = run_batch({"fit", file, "--type", "polynomial"});
  // Heading and equation, then R², then four coefficients. The number of lines reveals the degree
  // in use, which the heading does not name.
  EXPECT_EQ(lines_of(polynomial.out).size(), 2U + 1U + 4U);  // degree 3 from the file
  EXPECT_EQ(lines_of(run_batch({"fit", file, "--type", "polynomial", "--degree", "1"}).out).size(),
            2U + 1U + 2U);
  // Pairs have no settings: best fit of degree 2.
  const BatchRun pairs = run_batch({"fit", "-"}, "1 2\n2 8\n3 18\n4 32\n");
  EXPECT_EQ(lines_of(pairs.out)[0], "standard input: power");
  // A data file on standard input.
  EXPECT_EQ(lines_of(run_batch({"fit", "-"}, vnt_text(work)).out)[0], "standard input: power");
}

TEST_F(BatchFit, CountsTheSkippedLinesOnStandardError) {
  const std::string file = dir.write("p.csv", "x;y\n1;2\nnote\n2;4\n# comment\n\n3;7\n");
  const BatchRun run = run_batch({"fit", file, "--type", "linear"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "quorvex-batch: " + file + ": skipped 1 line that is not x-y pairs: line 3\n")
      << "the header on line 1 and the comment are skipped without a word";
  EXPECT_EQ(lines_of(run.out)[0], file + ": linear");
}

TEST_F(BatchFit, ReportsBadInputsWithTheirFileAndLine) {
  struct Case {
    std::string name;
    bool exists;
    std::string bytes;
    std::string message;
  };
  // The count is a text field of its own, independent of the points written, so a file can claim a
  // number that is wrong, too large or no number at all.
  VntWork words = vnt_work({{1, 2}, {2, 3}}, 1, 2);
  words.count = "many";
  VntWork too_many = vnt_work({{1, 2}}, 1, 2);
  too_many.count = "1501";
  VntWork negative = vnt_work({{1, 2}}, 1, 2);
  negative.count = "-4";
  VntWork short_file = vnt_work({{1, 2}, {2, 3}}, 1, 2);
  short_file.count = "3";
  VntWork no_points = vnt_work({}, 1, 2);
  no_points.count = "0";
  VntWork two_counted = vnt_work({{1, 2}}, 1, 2);
  two_counted.count = "2";
  // The count says two, but only one valid point was written; the appended line takes the place of
  // the second.
  const std::string bad_point = vnt_text(two_counted) + "3\tnone\r\n";
  std::string bad_degree = vnt_text(vnt_work({{1, 2}}, 1, 2));
  bad_degree.replace(bad_degree.find("2\tPolynomial"), 1, "two");
  const std::vector<Case> cases{
      {"missing.csv", false, "", "cannot open: No such file or directory"},
      {"empty.csv", true, "", "the file is empty"},
      {"words.csv", true, "x y\nno numbers here\n", "no x-y pairs in the file"},
      {"count.vnt", true, vnt_text(words), "line 23: the number of points is not a number"},
      {"many.vnt", true, vnt_text(too_many),
       "line 23: 1501 points: a data file holds at most 1500"},
      {"negative.vnt", true, vnt_text(negative), "line 23: the number of points is negative"},
      {"short.vnt", true, vnt_text(short_file), "line 25: the file ends after 2 of its 3 points"},
      {"point.vnt", true, bad_point, "line 25: point 2 is not two numbers"},
      {"nothing.vnt", true, vnt_text(no_points), "the data file holds no points"},
      {"degree.vnt", true, bad_degree, "line 9: the polynomial degree is not a number"},
      {"header.vnt", true, "VANT\tData FILE\r\nTitle\r\n", "line 2: the file ends in its header"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.path(c.name);
    if (c.exists) {
      dir.write(c.name, c.bytes);
    }
    const BatchRun run = run_batch({"fit", path});
    EXPECT_EQ(run.code, 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, "quorvex-batch: " + path + ": " + c.message + "\n") << c.name;
  }
  // Opening a directory and reading from it can fail at different steps, so only the exit code is
  // checked here.
  const BatchRun directory = run_batch({"fit", dir.path("")});
  EXPECT_EQ(directory.code, 1);
}

TEST_F(BatchFit, GoesOnWithTheOtherFilesAfterABadOne) {
  const std::string good = dir.write("good.csv", "1 1\n2 3\n");
  const BatchRun run = run_batch({"fit", good, dir.path("missing.csv"), good, "--type", "linear"});
  EXPECT_EQ(run.code, 1);
  const std::vector<std::string> lines = lines_of(run.out);
  // Two entries of five lines (heading, equation, R², A, B) with a blank line between them. The
  // missing file leaves no trace on standard output, but it makes the exit code 1.
  ASSERT_EQ(lines.size(), 11U);
  EXPECT_EQ(lines[0], good + ": linear");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], good + ": linear");
}

// Many files are fitted side by side on the cores; the entries and the
// messages of each come out in the order of the files, as one file at a
// time gives them, whichever ends first.
TEST_F(BatchFit, FitsManyFilesInTheOrderGiven) {
  std::vector<std::string> files;
  std::string one_at_a_time_out;
  std::string one_at_a_time_err;
  for (int f = 0; f < 24; ++f) {
    std::string name;
    // Files 3, 10 and 17 are missing and 1, 6, 11, 16 and 21 hold no numbers, so failures are
    // scattered among the good files.
    if (f % 7 == 3) {
      name = dir.path("missing" + std::to_string(f) + ".csv");
    } else if (f % 5 == 1) {
      name = dir.write("words" + std::to_string(f) + ".csv", "x y\nno numbers\n");
    } else {
      // Files of many sizes, so that they end in another order than begun.
      Points points;
      for (int p = 0; p < (f % 4 == 0 ? 20000 : 3 + f); ++p) {
        points.emplace_back(0.5F + static_cast<float>(p) / 100.0F,
                            static_cast<float>((p * 37 + f) % 101) / 7.0F);
      }
      // The line "bad" makes each good file report a skipped line, so the order of messages is
      // tested for them as well as for the failing ones.
      name = dir.write("points" + std::to_string(f) + ".csv", "x,y\n" + csv_of(points) + "bad\n");
    }
    files.push_back(name);
    const BatchRun alone = run_batch({"fit", name, "--format", "csv"});
    // The CSV header is kept from the first file only, as a run over many files prints it once.
    // For an output without a line end, find returns npos and npos + 1 wraps to 0, so an empty
    // output adds nothing.
    one_at_a_time_out +=
        one_at_a_time_out.empty() ? alone.out : alone.out.substr(alone.out.find('\n') + 1);
    one_at_a_time_err += alone.err;
  }
  std::vector<std::string> arguments{"fit", "--format", "csv"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  // Repeated because the order in which the files finish can differ from run to run.
  for (int run = 0; run < 3; ++run) {
    const BatchRun together = run_batch(arguments);
    EXPECT_EQ(together.code, 1);
    EXPECT_EQ(together.out, one_at_a_time_out);
    EXPECT_EQ(together.err, one_at_a_time_err);
  }
  // Standard input named twice: the first reads it all, the second nothing.
  std::string input;
  for (int p = 0; p < 300000; ++p) {
    input += std::to_string(p) + " " + std::to_string(p % 17) + "\n";
  }
  const BatchRun twice =
      run_batch({"fit", "--type", "linear", "--json", "-", files[0], "-"}, input);
  EXPECT_EQ(twice.code, 1);
  EXPECT_NE(twice.out.find("\"points\":300000"), std::string::npos) << twice.out;
  // Only the end is compared, because files[0], named between the two, puts its own message about
  // a skipped line before it.
  EXPECT_TRUE(twice.err.ends_with("quorvex-batch: standard input: the file is empty\n"))
      << twice.err;
}

// Short runs of a few files end every time (no worker left waiting).
TEST(BatchFitFiles, EveryShortRunEnds) {
  const TempDir dir;
  const std::string one = dir.write("one.csv", "1 2\n2 3\n3 5\n");
  const std::string two = dir.write("two.csv", "1 1\n2 4\n");
  for (int run = 0; run < 300; ++run) {
    const BatchRun done = run_batch({"fit", "--type", "linear", one, two, one});
    ASSERT_EQ(done.code, 0) << run;
    // Three entries of five lines and two blank lines between them make 17.
    ASSERT_EQ(lines_of(done.out).size(), 17U) << run;
  }
}

TEST_F(BatchFit, RefusesBadUsage) {
  const std::string file = dir.write("p.csv", "1 1\n2 3\n");
  // Misuse gives code 2, where an unreadable or bad input gives 1. The degree limits are tested
  // from both sides: 10 is refused without --precise and 21 with it, while 20 with --precise is
  // accepted at the end.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {},
           {"fit"},
           {"fit", file, "--type", "cubic"},
           {"fit", file, "--degree", "10"},
           {"fit", file, "--degree", "21", "--precise"},
           {"fit", file, "--degree", "two"},
           {"fit", file, "--colour"},
           {"frobnicate", file},
       }) {
    const BatchRun run = run_batch(arguments);
    EXPECT_EQ(run.code, 2) << ::testing::PrintToString(arguments);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("quorvex-batch: ", 0), 0U) << run.err;
  }
  EXPECT_EQ(run_batch({"fit", file, "--degree", "10"}).err,
            "quorvex-batch: --degree: at most 9 without --precise\n");
  EXPECT_EQ(run_batch({"fit", file, "--degree", "20", "--precise", "--type", "polynomial"}).code,
            0);
}

TEST_F(BatchFit, ShowsHelpForTheToolAndEverySubcommand) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--help"}, {"fit", "--help"}}) {
    // Help that was asked for is a result, so it goes to standard output with code 0, unlike the
    // usage errors above.
    const BatchRun run = run_batch(arguments);
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("Usage: quorvex-batch"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

// The executable itself: its exit codes and streams.
TEST(BatchExecutable, ExitsWithTheCodesOfItsOutcome) {
  const char* bin = std::getenv("QUORVEX_TEST_BIN");
  if (bin == nullptr) {
    GTEST_SKIP() << "QUORVEX_TEST_BIN is set by ctest";
  }
  const TempDir dir;
  const std::string tool = std::string(bin) + "/quorvex-batch";
  const std::string file = dir.write("p.csv", "1,1\n2,3\n");
  const std::string out = dir.path("out.txt");
  // Each call overwrites the same output file, so its contents have to be read before the next
  // call. Standard error is redirected after standard output and so ends up in that file too.
  const auto status = [&](const std::string& arguments) {
    const int raw =
        std::system(("LC_ALL=C.UTF-8 " + tool + " " + arguments + " >" + out + " 2>&1").c_str());
    // std::system returns a wait status, not the exit code itself. A shell that did not exit
    // normally gives -1, which matches none of the expected codes.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(status("fit --type linear " + file), 0);
  EXPECT_EQ(read_file(out), file + ": linear\ny = A∙x + B\nR² = 1\nA = 2\nB = -1\n");
  EXPECT_EQ(status("fit " + dir.path("missing.csv")), 1);
  EXPECT_EQ(status("fit --type cubic " + file), 2);
  EXPECT_EQ(status("fit --type linear - <" + file), 0);
  EXPECT_EQ(lines_of(read_file(out))[0], "standard input: linear");
}

}  // namespace
