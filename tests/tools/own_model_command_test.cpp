// quorvex-batch fit and plot with the user's own model (--model), through the
// command line: its messages and exit codes, its reports, its figures beside
// the precise fit of the same model, its columns, its plot and its threads.
#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/batch_support.h"
#include "tests/tools/vnt_text.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

// The points go out as text with 17 significant digits, enough for a double to be read back
// unchanged, so the tool fits the very values the test computed. Points keep their order, and the
// header is put in front exactly as passed, so it has to bring its own line end.
std::string csv(const Points& points, const char* header = "x,y\n") {
  std::string text = header;
  for (const auto& [x, y] : points) {
    // A double takes at most 24 characters in this format (sign, 17 digits, point, four or five of
    // exponent), so two of them with comma, line end and terminator need 51 of the 80 bytes.
    char line[80];
    std::snprintf(line, sizeof line, "%.17g,%.17g\n", x, y);
    text += line;
  }
  return text;
}

// 40 points of y = 5 e^(-0.4 x) + 1 with a fixed wobble.
Points decay() {
  // x runs from 0 to 9.75. Other tests lean on two properties: the first point is at x = 0, where
  // log(x - 0.1) does not exist, and y stays above 0.95, since the wobble is at most 0.05, so
  // log(y) exists everywhere.
  Points points;
  for (int i = 0; i < 40; ++i) {
    const double x = 0.25 * i;
    points.emplace_back(x, 5.0 * std::exp(-0.4 * x) + 1.0 + 0.05 * std::sin(7.0 * i));
  }
  return points;
}

// The value of "key": in a JSON object, as its text up to the next key.
std::string raw(const std::string& json, const std::string& key) {
  // Searching with both quotes and the colon keeps a key from matching inside a longer one or a
  // string value: r_squared does not stop at r_squared_space. The first match wins.
  const std::size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) {
    // This failure does not end the test; the callers go on with a text that numbers() turns into
    // an empty list and number() into NaN.
    ADD_FAILURE() << key << " is not in " << json;
    return "";
  }
  // The 3 is for two quotes and the colon: for sse found at 0 the value starts at 6.
  const std::size_t start = at + key.size() + 3;
  std::size_t end = start;
  // A comma or brace ends the value only outside brackets, so a list comes back whole with its
  // brackets. Braces are not counted, so the value itself must not be an object.
  for (int depth = 0; end < json.size(); ++end) {
    const char c = json[end];
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      --depth;
    } else if (c == '"') {
      // Jumps to the closing quote, and the loop's ++end then steps past it. Without this the
      // comma in a warning such as "a, b have no --start" or a bracket in a formula would be taken
      // for structure. A string is taken to end at the next quote, so escaped quotes are not
      // handled here.
      end = json.find('"', end + 1);
    } else if (depth == 0 && (c == ',' || c == '}')) {
      break;
    }
  }
  return json.substr(start, end - start);
}

// A number or a list of numbers (null as NaN).
std::vector<double> numbers(const std::string& json, const std::string& key) {
  // One parser serves both shapes: a list loses its brackets, a single number passes as a list of
  // one. [1.5,null] becomes 1.5,null, which gives 1.5 from positions 0 to 3 and NaN from 4 to 8.
  std::string text = raw(json, key);
  if (!text.empty() && text.front() == '[') {
    text = text.substr(1, text.size() - 2);
  }
  std::vector<double> values;
  for (std::size_t at = 0; at < text.size();) {
    // After the last comma find returns npos, the largest size_t; the minimum turns it into the
    // end of the text, and at = comma + 1 then ends the loop.
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    values.push_back(item == "null" ? std::nan("") : std::strtod(item.c_str(), nullptr));
    at = comma + 1;
  }
  return values;
}

// The first value of the list. A missing key gives NaN, which compares equal or near to nothing,
// so a check on it fails rather than passing by chance.
double number(const std::string& json, const std::string& key) {
  const std::vector<double> values = numbers(json, key);
  return values.empty() ? std::nan("") : values[0];
}

// Goes from one quoted string to the next and keeps those directly followed by a colon, which
// leaves string values out. The keys come in the order they are printed, so comparing the result
// with a list also checks their order.
std::vector<std::string> keys_of(const std::string& json) {
  std::vector<std::string> keys;
  for (std::size_t at = json.find('"'); at != std::string::npos;) {
    const std::size_t end = json.find('"', at + 1);
    if (json[end + 1] == ':') {
      keys.push_back(json.substr(at + 1, end - at - 1));
    }
    at = json.find('"', end + 1);
  }
  return keys;
}

// The tolerance grows with the larger magnitude: at 1e-10, values near 200 may differ by 2e-8. If
// both are 0 the tolerance is 0 too, and equal values still pass.
void expect_close(double a, double b, double relative, const std::string& what) {
  EXPECT_NEAR(a, b, relative * std::max(std::abs(a), std::abs(b))) << what;
}

// GoogleTest builds a new fixture object for each test, so each has its own TempDir object, and
// two tests can both write a d.csv.
class BatchOwnModel : public ::testing::Test {
 protected:
  TempDir dir;
};

// One row of the table below. Both texts are looked for as substrings, so a row pins the wording
// that matters and leaves the rest of the output free. THREE is a further placeholder, for a file
// of three fields.
struct CommandCase {
  std::vector<std::string> arguments;  // "FILE" stands for the data file, "VNT" for a data file
  int code;
  std::string err;  // a part of standard error
  std::string out;  // a part of standard output
};

// What each command line prints and exits with: usage 2, a file 1, a fit
// without a solution 3 (its report still printed).
TEST_F(BatchOwnModel, EachCommandLineSaysWhatIsWrongAndExitsWithItsStatus) {
  const std::string file = dir.write("d.csv", csv(decay()));
  // Four lines without a header: x, y and a σ in the third field, for the row that passes --sigma
  // 3.
  const std::string three = dir.write("s.csv", "1,2,0.5\n2,3,0.5\n3,5,1\n4,6,1\n");
  const std::string vnt = dir.write("w.vnt", vnt_text(vnt_work({{1, 2}, {2, 4}, {3, 7}}, 1, 2)));
  const std::string png = dir.path("p.png");
  // Rows run from errors in the formula, through fits that stop without a solution, to wrong
  // options and fields; the last two succeed but print a note. Carets count from the indented copy
  // of the formula: in y = a*(x + b, 12 characters long, the missing bracket belongs at column 13,
  // so with the indent of two the caret follows 14 blanks.
  const std::vector<CommandCase> cases{
      {{"fit", "FILE", "--model", "y = a*(x + b"},
       2,
       "--model: expected `)` to close the `(` at column 7\n"
       "  y = a*(x + b\n"
       "              ^\n",
       ""},
      {{"fit", "FILE", "--model", "y = a*exp(-b*x) +"},
       2,
       "--model: expected a number, a name or `(` at the end of the formula\n"
       "  y = a*exp(-b*x) +\n"
       "                   ^\n",
       ""},
      {{"fit", "FILE", "--model", "y = a*Exp(b*x)"},
       2,
       "unknown function `Exp` (names are case-sensitive: `exp`)\n  y = a*Exp(b*x)\n        ^",
       ""},
      {{"fit", "FILE", "--model", "y = a*foo(x)"}, 2, "unknown function `foo`", ""},
      {{"fit", "FILE", "--model", "y = a*exp(-b*x) + e"},
       2,
       "`+ e` is the error term of the statistical model: leave it out",
       ""},
      {{"fit", "FILE", "--model", "y = 2*x + 1"}, 2, "the model has no parameter to fit", ""},
      {{"fit", "FILE", "--model", "y = a*log(x - b)", "--start", "a=1,b=0.1"},
       3,
       "FILE: the fit found no solution: the model is not finite at point 1 (x = 0) with the "
       "start values",
       "stopped: model not finite"},
      {{"fit", "FILE", "--model", "y = a*exp(-b*x) + c", "--max-iterations", "1", "--json"},
       3,
       "the fit found no solution: it did not converge in 1 iterations",
       "\"converged\":false,\"termination\":\"iteration limit\""},
      {{"fit", "FILE", "--model", "y = a*b*x"},
       3,
       "the Jacobian at the solution is singular",
       "stopped: singular Jacobian at the solution"},
      {{"fit", "FILE", "--model", "y = a*x", "--columns", "x=1,y=2,sigma=3", "--sigma", "3"},
       2,
       "--sigma: the standard deviation's field is given twice (--sigma and --columns)",
       ""},
      {{"fit", "FILE", "--model", "y = a*x", "--start", "c=1"},
       2,
       "--start: c is not a parameter of the model (its parameters: a)",
       ""},
      {{"fit", "FILE", "--model", "y = a*x", "--start", "a=1", "--start", "a=2"},
       2,
       "--start: a is given more than once",
       ""},
      {{"fit", "FILE", "--model", "y = a*x", "--start", "a=fast"},
       2,
       "--start: the value of a, fast, is not a finite number",
       ""},
      {{"fit", "FILE", "--model", "y = a*x", "--fix", "a=1"},
       2,
       "every parameter of the model is fixed",
       ""},
      {{"fit", "FILE", "--model", "y = a*x + b", "--bounds", "b=2:1"},
       2,
       "--bounds: the bounds of b leave no value (2:1)",
       ""},
      {{"fit", "FILE", "--model", "y = a*x + b", "--bounds", "b=2"}, 2, "is not NAME=LOW:HIGH", ""},
      {{"fit", "FILE", "--start", "a=1"}, 2, "--start requires --model", ""},
      {{"fit", "FILE", "--model", "y = a*x", "--type", "linear"}, 2, "excludes", ""},
      {{"fit", "FILE", "--model", "y = a*x1 + b*x2", "--columns", "1,2,3"},
       2,
       "--columns: a model of several predictors names the field of each, x1=1,x2=2,y=3 say",
       ""},
      {{"fit", "FILE", "--model", "y = a*x", "--columns", "z=1,y=2"},
       2,
       "--columns: z=1,y=2: z is not one of x, y, sigma",
       ""},
      {{"fit", "FILE", "--model", "y = a*x1 + b*x2", "--columns", "x1=1,y=2"},
       2,
       "the field of x2 is missing",
       ""},
      {{"fit", "VNT", "--model", "y = a*x1 + b*x2"}, 1, "a data file holds one predictor", ""},
      {{"plot", "FILE", "-o", png, "--model", "y = a*x1 + b*x2"},
       2,
       "a model of several predictors (x1, x2) cannot be drawn",
       ""},
      {{"plot", "FILE", "-o", png, "--columns", "1,2,3"},
       2,
       "a field of standard deviations weighs only the fit of --model",
       ""},
      {{"fit", "THREE", "--model", "y = a*x + b", "--sigma", "3", "--start", "a=1"},
       0,
       "FILE: b has no --start: it starts at 1",
       "weights = 1/σ²"},
      {{"fit", "FILE", "--model", "y = a*exp(-b*x) + c", "--start", "b=3", "--bounds", "b=:2"},
       0,
       "the start of b, 3, lies outside its bounds: it starts at 2",
       "stopped: converged"},
  };
  for (const CommandCase& c : cases) {
    std::vector<std::string> arguments;
    std::string line;
    // The paths are known only at run time, so the table holds placeholders. An argument is
    // replaced only if it equals one as a whole; line keeps the unreplaced words for the failure
    // messages.
    for (const std::string& argument : c.arguments) {
      arguments.push_back(argument == "FILE"    ? file
                          : argument == "VNT"   ? vnt
                          : argument == "THREE" ? three
                                                : argument);
      line += argument + " ";
    }
    const BatchRun run = run_batch(arguments);
    std::string err = c.err;
    // Messages about a file start with its path, so the expected text needs the same replacement.
    // Only the first FILE is replaced, and the path is chosen by arguments[1], where every row has
    // its data file.
    if (const std::size_t at = err.find("FILE"); at != std::string::npos) {
      err.replace(at, 4, c.arguments[1] == "THREE" ? three : file);
    }
    EXPECT_EQ(run.code, c.code) << line << "\n" << run.err;
    EXPECT_NE(run.err.find(err), std::string::npos) << line << "\n" << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << line << "\n" << run.out;
    if (c.code == 2) {
      EXPECT_EQ(run.out, "") << line;
    }
  }
}

// Of several files the status is 1 when one could not be read, else 3 when
// a fit found no solution; every report is printed.
TEST_F(BatchOwnModel, SeveralFilesExitWithTheWorstStatus) {
  const std::string good = dir.write("good.csv", csv(decay()));
  // With y constant the three parameters cannot be told apart: a = 0 fits exactly for every b, and
  // b = 0 makes a and c interchangeable. So there is no single solution to converge to.
  const std::string flat = dir.write("flat.csv", csv({{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
  const std::vector<std::string> model{"fit", "--model", "y = a*exp(-b*x) + c", "--json"};
  std::vector<std::string> arguments = model;
  arguments.insert(arguments.end(), {good, flat});
  const BatchRun two = run_batch(arguments);
  EXPECT_EQ(two.code, 3) << two.err;
  // JSON gives one line per file in the order of the arguments; the size is asserted first because
  // both lines are indexed next.
  ASSERT_EQ(lines_of(two.out).size(), 2U);
  EXPECT_EQ(raw(lines_of(two.out)[0], "converged"), "true");
  EXPECT_EQ(raw(lines_of(two.out)[1], "converged"), "false");
  // The flat file stays in the list, so this run has a reason for 3 as well as for 1. The unread
  // file decides, which a plain maximum of the codes would get wrong.
  arguments.push_back(dir.path("missing.csv"));
  EXPECT_EQ(run_batch(arguments).code, 1);
}

// JSON has the keys the reports of the user's model promise, CSV a column a
// parameter named after it, and text a line each, the held ones marked.
TEST_F(BatchOwnModel, ReportsEveryFormatWithTheParameterNames) {
  const std::string file = dir.write("d.csv", csv(decay()));
  // c is held at 1.01, not at the 1 the data were made with, so a c that was fitted after all
  // would hardly come out as exactly this value.
  const std::vector<std::string> model{"fit",   file,     "--model",     "y = a*exp(-b*x) + c",
                                       "--fix", "c=1.01", "--intervals", "0.95"};
  std::vector<std::string> json = model;
  json.push_back("--json");
  const BatchRun object = run_batch(json);
  ASSERT_EQ(object.code, 0) << object.err;
  EXPECT_EQ(keys_of(object.out), (std::vector<std::string>{"file",
                                                           "kind",
                                                           "model",
                                                           "response",
                                                           "parameters",
                                                           "points",
                                                           "r_squared",
                                                           "coefficients",
                                                           "standard_errors",
                                                           "covariance",
                                                           "residual_sd",
                                                           "sse",
                                                           "r_squared_space",
                                                           "weighted",
                                                           "absolute_sigma",
                                                           "condition_number",
                                                           "fixed",
                                                           "at_bound",
                                                           "iterations",
                                                           "refinements",
                                                           "converged",
                                                           "termination",
                                                           "interval_level",
                                                           "lower",
                                                           "upper",
                                                           "warnings"}));
  EXPECT_EQ(raw(object.out, "kind"), "\"model\"");
  EXPECT_EQ(raw(object.out, "parameters"), "[\"a\",\"b\",\"c\"]");
  EXPECT_EQ(raw(object.out, "fixed"), "[\"c\"]");
  EXPECT_EQ(raw(object.out, "termination"), "\"converged\"");
  // Exact equality is meant: a held parameter has to come through the fit and the printing
  // untouched.
  EXPECT_EQ(numbers(object.out, "coefficients")[2], 1.01);
  // A held parameter has no standard error; JSON writes null for it, which numbers() reads as NaN.
  // It still keeps its place in the lists, so the covariance is 3 × 3 = 9 numbers and not 4.
  EXPECT_TRUE(std::isnan(numbers(object.out, "standard_errors")[2]));
  EXPECT_EQ(numbers(object.out, "covariance").size(), 9U);
  EXPECT_EQ(raw(object.out, "warnings"), "[\"a, b have no --start: they start at 1\"]");

  std::vector<std::string> table = model;
  table.insert(table.end(), {"--format", "csv"});
  const std::vector<std::string> rows = lines_of(run_batch(table).out);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0],
            "file,kind,model,response,points,r_squared,coefficients_a,coefficients_b,"
            "coefficients_c,standard_errors_a,standard_errors_b,standard_errors_c,residual_sd,"
            "sse,r_squared_space,weighted,absolute_sigma,condition_number,fixed,at_bound,"
            "iterations,refinements,converged,termination,interval_level,lower_a,lower_b,"
            "lower_c,upper_a,upper_b,upper_c,warnings");
  // rfind with position 0 can match only at the very start, so this is a prefix test. The row is
  // compared up to the point count, 40 from decay(); the fitted figures after it are left out.
  EXPECT_EQ(rows[1].rfind(file + ",model,y = a*exp(-b*x) + c,y,40,", 0), 0U) << rows[1];

  const std::vector<std::string> text = lines_of(run_batch(model).out);
  // Guards the fixed indexes below, which go up to 8. Index 5 is the third parameter and index 8
  // its standard error, so another line in the heading shifts them all.
  ASSERT_GE(text.size(), 12U);
  EXPECT_EQ(text[0], file + ": model");
  EXPECT_EQ(text[1], "y = a*exp(-b*x) + c");
  EXPECT_EQ(text[2].rfind("R² = 0.99", 0), 0U) << text[2];
  EXPECT_EQ(text[5], "c = 1.01 (fixed)");
  EXPECT_EQ(text[8], "SE(c) = undefined");
  EXPECT_EQ(text.back().rfind("stopped: converged (", 0), 0U) << text.back();
}

// The two option lists are appended to the same base command, so a row says only how its model is
// written for each solver.
struct SameModel {
  const char* what;
  std::vector<std::string> own;      // the options of fit --model
  std::vector<std::string> precise;  // those of the model table's precise fit
  // own parameter k against precise coefficient map[k], through exp where
  // `exp_of`.
  std::vector<std::size_t> map;
  // Set where the own model's first parameter is the logarithm of the table's first coefficient:
  // log(y) = c + k*x against y = B e^(k x), with B = e^c.
  bool exp_of_first = false;
};

// A model that the table has too gives the precise solver's figures: the
// coefficients, their standard errors and intervals, the SSE, R² and the
// residual SD, with weights, known σ and a fit in ln y.
TEST_F(BatchOwnModel, AgreesWithThePreciseFitOfTheSameModel) {
  std::string text = "x,y,sigma\n";
  // The wobble multiplies y by 0.97 to 1.03, so y stays positive for the fit in log(y). σ goes
  // through seven values from 0.10 to 0.22, so the weighted fits really differ from the unweighted
  // one.
  for (int i = 1; i <= 30; ++i) {
    const double x = 0.3 * i;
    char line[96];
    std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\n", x,
                  2.0 * std::exp(0.3 * x) * (1.0 + 0.03 * std::sin(5.0 * i)), 0.1 + 0.02 * (i % 7));
    text += line;
  }
  const std::string file = dir.write("g.csv", text);
  const std::vector<SameModel> models{
      {"linear", {"--model", "y = b + a*x"}, {"--type", "linear"}, {0, 1}},
      {"weighted",
       {"--model", "y = b + a*x", "--sigma", "3"},
       {"--type", "linear", "--sigma", "3"},
       {0, 1}},
      {"known sigma",
       {"--model", "y = b + a*x", "--sigma", "3", "--absolute-sigma"},
       {"--type", "linear", "--sigma", "3", "--absolute-sigma"},
       {0, 1}},
      {"quadratic",
       {"--model", "y = a0 + a1*x + a2*x^2"},
       {"--type", "polynomial", "--degree", "2"},
       {0, 1, 2}},
      {"in ln y", {"--model", "log(y) = c + k*x"}, {"--type", "exponential"}, {0, 1}, true},
  };
  for (const SameModel& m : models) {
    // Every run names its fields: the file has a third.
    std::vector<std::string> own{"fit", file, "--json", "--intervals", "0.9", "--columns", "1,2"};
    own.insert(own.end(), m.own.begin(), m.own.end());
    std::vector<std::string> precise{"fit", file,        "--json",    "--intervals",
                                     "0.9", "--precise", "--columns", "1,2"};
    precise.insert(precise.end(), m.precise.begin(), m.precise.end());
    const BatchRun a = run_batch(own);
    const BatchRun b = run_batch(precise);
    ASSERT_EQ(a.code, 0) << m.what << a.err;
    ASSERT_EQ(b.code, 0) << m.what << b.err;
    // These compare directly for the logarithmic model too, because both solvers then measure
    // residuals in the logarithm of y, as the r_squared_space checks below confirm.
    for (const char* key : {"sse", "r_squared", "residual_sd"}) {
      expect_close(number(a.out, key), number(b.out, key), 1e-11, std::string(m.what) + " " + key);
    }
    for (const char* key : {"coefficients", "standard_errors", "lower", "upper"}) {
      const std::vector<double> mine = numbers(a.out, key);
      const std::vector<double> table = numbers(b.out, key);
      // Also keeps map[k] within its range in the loop that follows.
      ASSERT_EQ(mine.size(), m.map.size()) << m.what << key;
      for (std::size_t k = 0; k < mine.size(); ++k) {
        double value = mine[k];
        if (m.exp_of_first && k == 0) {
          // B = e^c: its standard error B SE(c), its interval e^(c ± h).
          const double c = numbers(a.out, "coefficients")[0];
          value = std::string(key) == "standard_errors" ? std::exp(c) * mine[k] : std::exp(mine[k]);
        }
        expect_close(value, table[m.map[k]], 1e-10,
                     std::string(m.what) + " " + key + " " + std::to_string(k));
      }
    }
    if (m.exp_of_first) {
      EXPECT_EQ(raw(a.out, "r_squared_space"), "\"log(y)\"");
      EXPECT_EQ(raw(b.out, "r_squared_space"), "\"ln y\"");
      const BatchRun lines =
          run_batch({"fit", file, "--columns", "1,2", "--model", "log(y) = c + k*x"});
      // In the text report this note takes the line after the formula, where a fit in plain y has
      // its R².
      EXPECT_EQ(lines_of(lines.out)[2],
                "fitted in log(y): the residuals, SSE and R² are of log(y)");
    }
  }
}

// The predictors come from the fields named for them, in any order, or x1,
// x2, ... then y by default; sigma= and --sigma are the same field.
TEST_F(BatchOwnModel, ReadsEachPredictorFromItsField) {
  // The predictors stand in reverse order with a text field between them, so a reader that ignored
  // --columns could not recover the model. Counted from 1, x1 is field 4, x2 field 1, y field 2
  // and σ field 5.
  std::string shuffled = "x2,y,note,x1,s\n";
  std::string ordered;
  for (int i = 0; i < 12; ++i) {
    const double x1 = i % 4;
    // i / 4 is an integer division: x2 jumps every four rows while x1 cycles through 0 to 3, which
    // keeps the two from moving together. For i = 5, x1 = 1, x2 = 0.5 + 0.5 = 1 and y = 1 + 2 - 3
    // + 0.25 = 0.25.
    const double x2 = 0.5 * (i / 4) + 0.1 * i;
    const double y = 1.0 + 2.0 * x1 - 3.0 * x2 + 0.25 * x1 * x2;
    char line[128];
    std::snprintf(line, sizeof line, "%.17g,%.17g,n%d,%.17g,%d\n", x2, y, i, x1, 1 + i % 3);
    shuffled += line;
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", x1, x2, y);
    ordered += line;
  }
  const std::string model = "y = b0 + b1*x1 + b2*x2 + b3*x1*x2";
  const std::vector<std::vector<std::string>> runs{
      {"fit", dir.write("s.csv", shuffled), "--model", model, "--columns", "x1=4,x2=1,y=2",
       "--json"},
      {"fit", dir.write("o.txt", ordered), "--model", model, "--json"},
  };
  for (const std::vector<std::string>& arguments : runs) {
    const BatchRun run = run_batch(arguments);
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<double> b = numbers(run.out, "coefficients");
    ASSERT_EQ(b.size(), 4U);
    // The factors y was computed with above; the two places must change together. The data have no
    // noise, so the fit must return them up to rounding.
    const double truth[] = {1.0, 2.0, -3.0, 0.25};
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(b[k], truth[k], 1e-12) << arguments[1] << " b" << k;
    }
    EXPECT_EQ(number(run.out, "points"), 12.0);
  }
  // The shuffled file that the list of runs above has already written.
  const std::string file = dir.path("s.csv");
  const BatchRun named =
      run_batch({"fit", file, "--model", model, "--columns", "x1=4,x2=1,y=2,sigma=5", "--json"});
  const BatchRun option = run_batch(
      {"fit", file, "--model", model, "--columns", "x1=4,x2=1,y=2", "--sigma", "5", "--json"});
  ASSERT_EQ(named.code, 0) << named.err;
  // Both runs name the same file, so the whole reports can be compared, not just the coefficients.
  EXPECT_EQ(named.out, option.out);
  EXPECT_EQ(raw(named.out, "weighted"), "true");
}

// The plot of the user's model is drawn by the code that draws the table's:
// a line through a polynomial's coefficients with its band is the plot of
// the polynomial of degree 1 with its band, pixel for pixel; a fit in log(y)
// is the plot of log(y); a fit without a solution leaves the points alone.
TEST_F(BatchOwnModel, PlotsTheCurveAndTheBandAsThePlotsOfTheTableDo) {
  const std::string line = dir.write(
      "l.csv", csv({{1, 1.2}, {2, 2.9}, {3, 4.4}, {4, 7.1}, {5, 8.8}, {6, 11.5}, {8, 14.9}}));
  // The image of a plot of `file` and its exit code.
  const auto plot = [&](const std::string& file, std::vector<std::string> arguments) {
    // Every call writes to the same path, so the image is read into the result before the next
    // plot replaces it.
    const std::string image = dir.path("plot.png");
    arguments.insert(arguments.begin(), {"plot", file, "-o", image});
    const BatchRun run = run_batch(arguments);
    // 3 is accepted as well because a plot whose fit has no solution still leaves an image; the
    // caller checks which of the two it was.
    EXPECT_TRUE(run.code == 0 || run.code == 3) << run.err;
    return std::make_pair(run.code, read_file(image));
  };
  const auto own = plot(line, {"--model", "y = a0 + a1*x", "--band", "0.95"});
  const auto table = plot(line, {"--type", "polynomial", "--degree", "1", "--band", "0.95"});
  EXPECT_EQ(own.first, 0);
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print the bytes of both images on a
  // failure.
  EXPECT_TRUE(own.second == table.second) << "the line and its band";
  // The points without a curve. That it differs from the first plot shows the line is really
  // drawn; it is then the image expected of a fit that stops early.
  const auto bare = plot(line, {"--type", "none"});
  EXPECT_NE(own.second, bare.second);
  const auto stuck = plot(line, {"--model", "y = a*exp(b*x)", "--max-iterations", "1"});
  EXPECT_EQ(stuck.first, 3);
  EXPECT_TRUE(stuck.second == bare.second) << "no curve without a solution";

  // The same points with the logarithm taken beforehand: fitting log(y) to the raw file and y to
  // this one is the same problem, so curve, band and axes must coincide.
  Points logged;
  for (const auto& [x, y] : decay()) {
    logged.emplace_back(x, std::log(y));
  }
  const auto in_log = plot(dir.write("raw.csv", csv(decay())),
                           {"--model", "log(y) = c + k*x + q*x^2", "--band", "0.9"});
  const auto of_log = plot(dir.write("logged.csv", csv(logged)),
                           {"--model", "y = c + k*x + q*x^2", "--band", "0.9"});
  EXPECT_EQ(in_log.first, 0);
  EXPECT_TRUE(in_log.second == of_log.second) << "a fit in log(y) drawn in log(y)";
}

// The CPUs this thread may use: the first `count` of those it had.
class Cpus {
 public:
  // Remembers the calling thread's CPU set (0 means this thread), and the destructor puts it back,
  // so later tests in the process are not left with fewer CPUs. Threads and processes started in
  // between inherit the narrowed set.
  Cpus() { sched_getaffinity(0, sizeof(all_), &all_); }
  ~Cpus() { sched_setaffinity(0, sizeof(all_), &all_); }
  // A copy would restore the set a second time, perhaps while the first object still narrows it.
  Cpus(const Cpus&) = delete;
  Cpus& operator=(const Cpus&) = delete;
  [[nodiscard]] int available() const { return CPU_COUNT(&all_); }
  // Picks from the remembered set, not the current one, so a call can widen what an earlier one
  // narrowed. CPU numbers may have gaps: with 2, 3, 6 and 7 allowed, use(3) sets 2, 3 and 6. If
  // fewer are allowed it takes them all; count must be at least 1, as the system refuses an empty
  // set.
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
  // Written only by the constructor; available() and use() both rely on it staying the full set.
  cpu_set_t all_{};
};

// The same output to the byte on one CPU, three and all of them: the file
// read in blocks on each, and every pass of the fit in fixed chunks.
TEST_F(BatchOwnModel, TheSameOutputAtOneThreeAndEveryThread) {
  // A fixed seed makes the noise repeatable with the same standard library, so a difference can be
  // looked into again.
  std::mt19937_64 random(11);
  std::normal_distribution<double> noise(0.0, 0.05);
  std::string text;
  // About 23 bytes a line, over a megabyte in all, so there is enough text to share out among
  // threads. σ cycles from 0.05 to 0.09.
  for (int i = 0; i < 60'000; ++i) {
    const double x = 1e-4 * i;
    char line[64];
    std::snprintf(line, sizeof line, "%.9g,%.9g,%.3g\n", x,
                  5.0 * std::exp(-0.4 * x) + 1.0 + noise(random), 0.05 + 0.01 * (i % 5));
    text += line;
  }
  const std::string file = dir.write("big.csv", text);
  // Built before the loop, so that available() means the full set and the set is restored even
  // when an ASSERT leaves the test early.
  const Cpus cpus;
  std::vector<std::string> outputs;
  for (const int count : {1, 3, cpus.available()}) {
    cpus.use(count);
    const BatchRun run = run_batch({"fit", file, "--model", "y = a*exp(-b*x) + c", "--sigma", "3",
                                    "--intervals", "0.95", "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    outputs.push_back(run.out);
  }
  // The run on one CPU is the reference. All three outputs exist here, because a failed run has
  // already ended the test.
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
}

}  // namespace
