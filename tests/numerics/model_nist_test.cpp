// NIST's certified nonlinear problems, each from both of its starts: the
// model read from the file as NIST writes it (its `+ e` refused, then left
// out), fitted, and every figure held to the certified digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "numerics/model/formula.h"
#include "numerics/model/model_fit.h"
#include "tests/numerics/strd_nls_file.h"
#include "tests/tools/strd_file.h"

namespace {

using numerics::parse_formula;
using numerics::ParsedFormula;

struct Problem {
  const char* name;
  double parameter_digits;  // at least, on every parameter
  double other_digits;      // on every standard error, the SSE and the residual SD
};

// Lanczos1's residuals (about 1e-13) lie below the rounding of its y values
// to doubles: its standard errors and sums can carry about 3 digits.
constexpr Problem kProblems[] = {
    {"Misra1a", 9, 9}, {"Chwirut2", 9, 9}, {"Lanczos3", 9, 9}, {"DanWood", 9, 9},
    {"Kirby2", 9, 9},  {"Hahn1", 9, 9},    {"MGH17", 9, 9},    {"Lanczos1", 9, 3},
    {"Nelson", 9, 9},  {"MGH10", 9, 9},    {"Rat43", 9, 9},    {"Eckerle4", 9, 9},
};

// The model without its trailing error term.
std::string without_error_term(const std::string& model) {
  return model.substr(0, model.rfind('+'));
}

}  // namespace

TEST(ModelNist, ReachesTheCertifiedValuesFromBothStarts) {
  std::string table = "problem   start  iterations  refinements  parameters  errors  sse  sd\n";
  for (const Problem& problem : kProblems) {
    const StrdNlsFile file = read_strd_nls_file(problem.name);
    const ParsedFormula as_written = parse_formula(file.model);
    ASSERT_FALSE(as_written.ok()) << file.model;
    EXPECT_NE(as_written.error->message.find("error term"), std::string::npos);
    const ParsedFormula parsed = parse_formula(without_error_term(file.model));
    ASSERT_TRUE(parsed.ok()) << file.model << ": " << parsed.error->message;
    // The formula's parameters in the order they first appear (MGH17 has b4
    // before b3); the file's in its own.
    std::vector<std::size_t> in_file;
    for (const std::string& name : parsed.formula.parameters) {
      const auto found = std::find(file.parameters.begin(), file.parameters.end(), name);
      ASSERT_NE(found, file.parameters.end()) << problem.name << " " << name;
      in_file.push_back(static_cast<std::size_t>(found - file.parameters.begin()));
    }
    ASSERT_EQ(in_file.size(), file.parameters.size()) << problem.name;

    numerics::ModelColumns data;
    for (const auto& column : file.x) {
      data.predictors.emplace_back(column);
    }
    data.response = file.y;
    for (int start = 1; start <= 2; ++start) {
      const std::string where = std::string(problem.name) + " from start " + std::to_string(start);
      numerics::ModelFitOptions options;
      for (const std::size_t k : in_file) {
        options.parameters.push_back({.start = start == 1 ? file.start1[k] : file.start2[k]});
      }
      const numerics::ModelFit fit = numerics::fit_model(parsed.formula, data, options);
      EXPECT_TRUE(fit.converged())
          << where << ": " << numerics::fit_stop_text(fit.stop) << " " << fit.message;
      EXPECT_TRUE(fit.settled) << where;
      if (!fit.has_statistics()) {
        continue;
      }
      double worst_parameter = 15.0;
      double worst_error = 15.0;
      for (std::size_t j = 0; j < in_file.size(); ++j) {
        const std::size_t k = in_file[j];
        const double p = log_relative_error(fit.parameters[j], file.certified[k]);
        const double e = log_relative_error(fit.standard_errors[j], file.certified_sd[k]);
        EXPECT_GE(p, problem.parameter_digits)
            << where << " " << file.parameters[k] << " = " << fit.parameters[j];
        EXPECT_GE(e, problem.other_digits) << where << " standard error of " << file.parameters[k]
                                           << " = " << fit.standard_errors[j];
        worst_parameter = std::min(worst_parameter, p);
        worst_error = std::min(worst_error, e);
      }
      const double sse = log_relative_error(fit.sse, file.residual_sum_of_squares);
      const double sd = log_relative_error(fit.residual_sd, file.residual_sd);
      EXPECT_GE(sse, problem.other_digits) << where << " sse " << fit.sse;
      EXPECT_GE(sd, problem.other_digits) << where << " residual sd " << fit.residual_sd;
      char line[160];
      std::snprintf(line, sizeof line, "%-9s %5d %11d %12d %11.1f %7.1f %4.1f %4.1f\n",
                    problem.name, start, fit.iterations, fit.refinements, worst_parameter,
                    worst_error, sse, sd);
      table += line;
    }
  }
  std::printf("%s", table.c_str());
}
