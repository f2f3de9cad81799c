// The formula language: values and exact derivatives of a table of
// formulas against hand-derived ones (in doubles and in double-double),
// precedence against the same formulas written with every parenthesis, the
// names, and every error with the place its caret marks.
#include "numerics/model/formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "numerics/model/model_fit.h"
#include "numerics/model/model_program.h"

namespace {

using numerics::parse_formula;
using numerics::ParsedFormula;

// Records a failure but still returns the result when the text does not parse, so a caller must
// look at ok() before it compiles the formula.
ParsedFormula parsed_ok(const std::string& text) {
  ParsedFormula parsed = parse_formula(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error->message);
  return parsed;
}

// One row of the table: a formula, the point and parameter values to evaluate it at, and the
// expected results. The gradient follows the order of the parameters, so a new row needs its names
// counted off from left to right.
struct Case {
  const char* text;
  std::vector<double> x;           // predictors
  std::vector<double> parameters;  // in the order of first appearance
  double value;
  std::vector<double> gradient;
};

// Used where the exponent comes to -1: exp(-b*x) with b = 0.5 and x = 2, and the slope of erf,
// 2/sqrt(pi)*exp(-t^2), at t = a*x = 1.
const double e1 = std::exp(-1.0);

// Hand-derived values and derivatives.
const std::vector<Case>& cases() {
  // For a^b^c at 2, 3, 2 the power groups to the right: 2^(3^2) = 512, with d/da = 9*2^8 = 2304
  // and d/db = 512*ln 2*(2*3). The logistic row sits at x = x0, where the exponential is 1: the
  // value is 10/2 = 5, the slope in k is 0 and the slope in x0 is -10/4 = -2.5.
  static const std::vector<Case> table = {
      {"y = a*exp(-b*x) + c", {2}, {3, 0.5, 1}, 3 * e1 + 1, {e1, -6 * e1, 1}},
      {"-x^2*a", {3}, {2}, -18, {-9}},
      {"a*x^-2", {2}, {5}, 1.25, {0.25}},
      {"2^-x*a", {3}, {4}, 0.5, {0.125}},
      {"a^b^c",
       {},
       {2, 3, 2},
       512,
       {2304, 512 * std::log(2.0) * 6, 512 * std::log(2.0) * 9 * std::log(3.0)}},
      {"a*x**2**0.5", {4}, {1}, std::pow(4.0, std::sqrt(2.0)), {std::pow(4.0, std::sqrt(2.0))}},
      {"[a + b]*x", {3}, {1, 2}, 9, {3, 3}},
      {"pow(x, a)", {2}, {3}, 8, {8 * std::log(2.0)}},
      {"a^x", {3}, {2}, 8, {12}},
      {"x^3*a + x^2.5*b", {4}, {1, 1}, 96, {64, 32}},
      {"log(a*x) + ln(b)", {2}, {3, 5}, std::log(6.0) + std::log(5.0), {1.0 / 3, 0.2}},
      {"log10(a*x)", {5}, {2}, 1, {1 / (2 * std::log(10.0))}},
      {"sqrt(a*x)", {2}, {8}, 4, {0.25}},
      {"abs(a*x)", {-2}, {3}, 6, {2}},
      {"sin(a*x)", {2}, {0.5}, std::sin(1.0), {2 * std::cos(1.0)}},
      {"cos(a*x)", {2}, {0.5}, std::cos(1.0), {-2 * std::sin(1.0)}},
      {"tan(a*x)", {2}, {0.25}, std::tan(0.5), {2 / (std::cos(0.5) * std::cos(0.5))}},
      {"asin(a*x)", {2}, {0.25}, std::asin(0.5), {2 / std::sqrt(0.75)}},
      {"acos(a*x)", {2}, {0.25}, std::acos(0.5), {-2 / std::sqrt(0.75)}},
      {"atan(a*x) + arctan(b)", {2}, {0.5, 1}, std::atan(1.0) * 2, {1, 0.5}},
      {"sinh(a*x)", {2}, {0.5}, std::sinh(1.0), {2 * std::cosh(1.0)}},
      {"cosh(a*x)", {2}, {0.5}, std::cosh(1.0), {2 * std::sinh(1.0)}},
      {"tanh(a*x)", {2}, {0.5}, std::tanh(1.0), {2 * (1 - std::tanh(1.0) * std::tanh(1.0))}},
      {"erf(a*x)", {2}, {0.5}, std::erf(1.0), {2 * 2 / std::sqrt(M_PI) * e1}},
      {"erfc(a*x)", {2}, {0.5}, std::erfc(1.0), {-2 * 2 / std::sqrt(M_PI) * e1}},
      {"a*x1 + b*x2^2", {2, 3}, {1, 2}, 20, {2, 9}},
      {"top/(1 + exp(-k*(x - x0)))", {2}, {10, 1, 2}, 5, {0.5, 0, -2.5}},
      {"pi*a + b/c/2", {}, {2, 6, 3}, 2 * M_PI + 1, {M_PI, 1.0 / 6, -1.0 / 3}},
      {"(a + b)/(a - b)", {}, {3, 1}, 2, {-0.5, 1.5}},
      {"h*exp(-(x - m)^2/(2*s^2))", {1}, {2, 1, 1}, 2, {1, 0, 0}},
      {"y = b1*(1-exp[-b2*x])", {1}, {2, std::log(2.0)}, 1, {0.5, 1}},
      {".5*a + 2.*b + 1E+2*c + 1e-3*d", {}, {1, 1, 1, 1}, 102.501, {0.5, 2, 100, 0.001}},
  };
  return table;
}

TEST(Formula, ValuesAndDerivativesAsDerivedByHand) {
  for (const Case& c : cases()) {
    const ParsedFormula parsed = parsed_ok(c.text);
    if (!parsed.ok()) {
      continue;
    }
    const numerics::ModelProgram program = numerics::compile_model(parsed.formula);
    // Values are passed by position and the loop below names each derivative by its parameter, so
    // a wrong count must stop the test here.
    ASSERT_EQ(parsed.formula.parameters.size(), c.parameters.size()) << c.text;
    const numerics::ModelValue v = numerics::evaluate_model(program, c.parameters, c.x);
    // The tolerance is relative above 1 and absolute below it: 5.12e-12 for a value of 512, and
    // 1e-14 for a derivative that is 0.
    const auto near = [&](double got, double want, const std::string& what) {
      EXPECT_NEAR(got, want, 1e-14 * std::max(1.0, std::abs(want))) << c.text << " " << what;
    };
    near(v.value, c.value, "value");
    numerics::ModelEvaluatorDD dd(program, ~std::uint64_t{0});
    // The order matters: parameters first, then evaluate with the point, then derivative, which
    // takes no point of its own and so relies on the evaluation before it.
    dd.set_parameters(c.parameters);
    near(to_double(dd.evaluate(c.x)), c.value, "value in double-double");
    for (std::size_t k = 0; k < c.gradient.size(); ++k) {
      const std::string name = "d/d" + parsed.formula.parameters[k];
      near(v.gradient[k], c.gradient[k], name);
      near(to_double(dd.derivative(static_cast<int>(k))), c.gradient[k],
           name + " in double-double");
    }
  }
}

// Each formula against the same with its grouping written out, at points
// where both are defined.
TEST(Formula, PrecedenceAndAssociativity) {
  // How a wrong grouping shows: with a = 1.3 and x = 1.9, -x^2*a is -4.693, while (-x)^2*a would
  // be 4.693; with b = 0.7 and c = 2.1, a-b-c is -1.5, while a-(b-c) would be 2.7.
  const std::pair<const char*, const char*> pairs[] = {
      {"-x^2*a", "(-(x^2))*a"},   {"-a^b", "-(a^b)"},
      {"a^b^c", "a^(b^c)"},       {"a**b**c", "a^(b^c)"},
      {"2^-a^b", "2^(-(a^b))"},   {"a-b-c", "(a-b)-c"},
      {"a/b/c", "(a/b)/c"},       {"a/b*c", "(a/b)*c"},
      {"a+b*c^2", "a+(b*(c^2))"}, {"a*-b", "a*(-b)"},
      {"a - -b", "a-(-b)"},       {"-a*b", "(-a)*b"},
      {"--a + +b", "a+b"},        {"x*a^2/b", "(x*(a^2))/b"},
      {"a^-b*c", "(a^(-b))*c"},   {"exp(a)^2*b", "(exp(a))^2*b"},
      {"[a+b]^c", "(a+b)^c"},     {"a*x^-1^2", "a*(x^(-(1^2)))"},
  };
  // Handed out by order of first appearance in each formula. They are positive, as is x, so the
  // powers in the table have real values.
  const std::vector<double> parameters = {1.3, 0.7, 2.1};
  const std::vector<double> x = {1.9};
  for (const auto& [text, grouped] : pairs) {
    const ParsedFormula a = parsed_ok(text);
    const ParsedFormula b = parsed_ok(grouped);
    if (!a.ok() || !b.ok()) {
      continue;
    }
    // Both forms receive the same values by position, which compares like with like only if their
    // names come in the same order.
    ASSERT_EQ(a.formula.parameters, b.formula.parameters) << text;
    // Cuts the list to the names the formula has: -x^2*a gets 1.3 alone.
    const std::vector<double> p(
        parameters.begin(), parameters.begin() + static_cast<long>(a.formula.parameters.size()));
    const double va = numerics::evaluate_model(numerics::compile_model(a.formula), p, x).value;
    const double vb = numerics::evaluate_model(numerics::compile_model(b.formula), p, x).value;
    EXPECT_DOUBLE_EQ(va, vb) << text << " against " << grouped;
  }
}

TEST(Formula, NamesParametersPredictorsAndTheResponse) {
  const ParsedFormula mgh17 = parsed_ok("y = b1 + b2*exp[-x*b4] + b3*exp[-x*b5]");
  // b4 comes before b3 because the order is that of first appearance in the text, not of the
  // numbers.
  EXPECT_EQ(mgh17.formula.parameters, (std::vector<std::string>{"b1", "b2", "b4", "b3", "b5"}));
  EXPECT_EQ(mgh17.formula.predictors, 1);
  EXPECT_FALSE(mgh17.formula.numbered_predictors);
  EXPECT_EQ(mgh17.formula.response_text, "y");

  // x0, xa and X are parameters; x1, x2 predictors.
  const ParsedFormula named = parsed_ok("X*x1 + x0*x2 + xa");
  EXPECT_EQ(named.formula.parameters, (std::vector<std::string>{"X", "x0", "xa"}));
  EXPECT_EQ(named.formula.predictors, 2);
  EXPECT_EQ(numerics::predictor_name(named.formula, 1), "x2");

  // A function of y on the left: the response program gives g(y) and g'(y).
  const ParsedFormula nelson = parsed_ok("log[y] = b1 - b2*x1 * exp[-b3*x2]");
  EXPECT_TRUE(nelson.formula.response_written);
  EXPECT_EQ(nelson.formula.response_text, "log[y]");
  const numerics::ModelProgram response = numerics::compile_response(nelson.formula);
  numerics::ModelEvaluator g(response, 1);
  const double y = 4.0;
  // In a response program y takes the place of the only parameter, so g is evaluated by setting
  // that to 4; the derivative with respect to it is then 1/4.
  g.set_parameters(std::span<const double>(&y, 1), false);
  EXPECT_DOUBLE_EQ(g.uniform_value(), std::log(4.0));
  EXPECT_DOUBLE_EQ(g.uniform_derivative(0), 0.25);
}

struct ErrorCase {
  const char* text;
  std::size_t position;  // the byte the caret marks
  const char* message;   // a part of the message
};

TEST(Formula, ErrorsSayWhereAndWhat) {
  // Each parenthesis opens a level, so the 201st, at byte 200, is the one that breaks the limit.
  // The string must live as long as the table, which keeps only its c_str() pointer.
  const std::string deep = std::string(300, '(') + "a" + std::string(300, ')');
  // Positions count bytes from 0, but the columns in the messages count from 1: in `a*(x+1` the
  // parenthesis is byte 2 and column 3, and the error is marked at 6, just past the end. For the
  // error term the mark falls on the e itself, byte 26, not on the plus sign.
  const ErrorCase errors[] = {
      {"", 0, "expected a formula"},
      {"   ", 3, "expected a formula"},
      {"a*", 2, "expected a number, a name or `(` at the end of the formula"},
      {"a*(x+1", 6, "expected `)` to close the `(` at column 3"},
      {"a*[x+1)", 6, "expected `]` to close the `[` at column 3"},
      {"a*x)", 3, "this `)` closes nothing"},
      {"a*x]", 3, "this `]` closes nothing"},
      {"a b", 2, "expected an operator (+ - * / ^) or the end of the formula, found `b`"},
      {"2x*a", 1, "found `x`"},
      {"a*/x", 2, "expected a number, a name or `(`, found `/`"},
      {"a,b", 1, "a `,` separates the arguments of a function only"},
      {"a*foo(x)", 2, "unknown function `foo` (for a product write `foo*(`)"},
      {"a*EXP(x)", 2, "unknown function `EXP` (names are case-sensitive: `exp`)"},
      {"a*pi(x)", 2, "`pi` is a constant, not a function"},
      {"a*b1(x)", 2, "unknown function `b1`"},
      {"exp*a", 0, "`exp` is a function: expected `(` after it"},
      {"a*pow(x)", 2, "`pow` takes two arguments, not 1"},
      {"a*exp(x, 2)", 2, "`exp` takes one argument, not 2"},
      {"a*sin()", 2, "`sin` takes one argument, not 0"},
      {"y = b1*(1-exp[-b2*x])  +  e", 26,
       "`+ e` is the error term of the statistical model: "
       "leave it out (Euler's number is exp(1))"},
      {"x^2 + 1", 0, "the model has no parameter to fit"},
      {"y = 3*pi", 4, "the model has no parameter to fit"},
      {"a*y", 2, "`y` is the response: it may stand only on the left of `=`"},
      {"b*y = a*x", 0, "the left side may hold only y, numbers and functions, not `b`"},
      {"log(2) = a*x", 0, "the left side must hold y"},
      {"y =", 3, "expected the model after `=`"},
      {"y = a = b", 6, "a formula has one `=` only"},
      {"1e*a", 2, "expected the digits of the exponent"},
      {"a*2.5e+", 7, "expected the digits of the exponent"},
      {"1e999*a", 0, "number out of range"},
      {"a#b", 1, "unexpected character `#`"},
      {"a*x + b*x1", 8, "write the predictor as x alone or as x1, x2, ...: not both"},
      {deep.c_str(), 200, "the formula nests too deeply (at most 200 levels)"},
  };
  for (const ErrorCase& e : errors) {
    const ParsedFormula parsed = parse_formula(e.text);
    // error is dereferenced next, so a text that parses ends the test here.
    ASSERT_FALSE(parsed.ok()) << e.text;
    EXPECT_EQ(parsed.error->position, e.position) << e.text << ": " << parsed.error->message;
    EXPECT_NE(parsed.error->message.find(e.message), std::string::npos)
        << e.text << ": " << parsed.error->message;
  }
}

// Where a trailing e is not the error term it is a parameter like any other.
TEST(Formula, AnENotAtTheEndIsAParameter) {
  // In the first formula x follows the e, and in the second parentheses set it apart; the bare `+
  // e` that ends the third is refused.
  EXPECT_EQ(parsed_ok("a*e^x").formula.parameters, (std::vector<std::string>{"a", "e"}));
  EXPECT_EQ(parsed_ok("a*x + (e)").formula.parameters, (std::vector<std::string>{"a", "e"}));
  EXPECT_FALSE(parse_formula("a + e").ok());
}

}  // namespace
