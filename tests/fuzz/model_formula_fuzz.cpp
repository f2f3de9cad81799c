// Arbitrary bytes as a formula of the user's own model: the parser either
// refuses it at a place within the text, with a message, or gives a model
// whose parameters are distinct names of the text, the same when read again;
// the model compiles, evaluates in doubles and in double-double with its
// derivatives at a few points, and fits four points in a few steps, with
// nothing undefined on the way.
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "numerics/model/formula.h"
#include "numerics/model/model_fit.h"
#include "numerics/model/model_program.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const numerics::ParsedFormula parsed = numerics::parse_formula(text);
  if (!parsed.ok()) {
    if (parsed.error->position > text.size() || parsed.error->message.empty()) {
      fuzz_fail("an error outside the text or without a message");
    }
    return 0;
  }
  const numerics::Formula& formula = parsed.formula;
  const std::set<std::string> names(formula.parameters.begin(), formula.parameters.end());
  if (formula.parameters.empty() || names.size() != formula.parameters.size() ||
      formula.parameters.size() > numerics::kMaxModelParameters) {
    fuzz_fail("parameters missing, repeated or too many");
  }
  for (const std::string& name : formula.parameters) {
    if (text.find(name) == std::string_view::npos) {
      fuzz_fail("a parameter that is not in the text");
    }
  }
  if (numerics::parse_formula(text).formula.parameters != formula.parameters) {
    fuzz_fail("the same text read twice gives other parameters");
  }

  const numerics::ModelProgram model = numerics::compile_model(formula);
  const auto count = formula.parameters.size();
  std::vector<double> parameters(count);
  for (std::size_t k = 0; k < count; ++k) {
    parameters[k] = 0.5 + 0.25 * static_cast<double>(k % 5);
  }
  numerics::ModelEvaluatorDD exact(model, ~std::uint64_t{0});
  exact.set_parameters(parameters);
  for (const double at : {-1.5, 0.0, 0.75, 3.0}) {
    const std::vector<double> x(static_cast<std::size_t>(model.predictors), at);
    const numerics::ModelValue v = numerics::evaluate_model(model, parameters, x);
    if (v.gradient.size() != count) {
      fuzz_fail("a gradient of another size");
    }
    static_cast<void>(exact.evaluate(x));
  }

  // Four points of a line, one predictor column for each the model names.
  const std::vector<double> column = {0.5, 1.0, 2.0, 4.0};
  const std::vector<double> y = {1.0, 2.0, 2.5, 4.5};
  numerics::ModelColumns columns;
  for (int j = 0; j < model.predictors; ++j) {
    columns.predictors.emplace_back(column);
  }
  columns.response = y;
  numerics::ModelFitOptions options;
  for (const double p : parameters) {
    options.parameters.push_back({.start = p});
  }
  options.max_iterations = 8;
  options.max_refinements = 3;
  const numerics::ModelFit fit = numerics::fit_model(formula, columns, options);
  if (fit.has_statistics() && fit.parameters.size() != count) {
    fuzz_fail("a fit with another number of parameters");
  }
  if (fit.converged() && !(fit.sse >= 0.0)) {
    fuzz_fail("a converged fit whose sum of squares is not a number at or above 0");
  }
  return 0;
}
