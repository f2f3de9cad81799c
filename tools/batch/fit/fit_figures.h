// The figures of one fit, the one record that the solvers of `fit` give and
// every report prints: the menu's solver fills the model, the result code,
// R², the coefficients and the warnings; the precise solver every field but
// `model`; the fit of the user's own model the fields it shares with the
// precise solver and `model`.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codes.h"

namespace batch {

// What a fit of the user's own model (`--model`) has beyond the figures of
// the model table's fits: its formula, the response it is fitted in, the
// names of its parameters (the coefficients' order), which of them are held,
// and why the fit stopped.
struct ModelFigures {
  std::string formula;             // as given
  std::string response = "y";      // the left side: y, or the g(y) fitted
  bool transformed = false;        // fitted in g(y), not y
  std::vector<std::string> names;  // of the parameters, in the formula's order
  std::vector<bool> fixed;         // by --fix
  std::vector<bool> at_bound;      // held at a bound that the solution presses against
  std::string termination;         // "converged", "iteration limit", ...
  int refinements = 0;             // passes in double-double
  double freedom = 0.0;            // points - parameters estimated
  // The fit found its solution: it converged, with a Jacobian of full rank.
  // Else why not (also among the warnings).
  bool solved = false;
  std::string failure;
};

struct FitFigures {
  std::int16_t fit_state = FIT_NONE;  // FIT_NONE or a model of the table
  std::int16_t code = FIT_OK;         // of the final fit
  // NaN from the precise solver where undefined: R² when the target does
  // not vary, the statistics without a degree of freedom, everything after
  // a failed fit.
  double r_squared = 0.0;
  // Entry k multiplies basis function k: [B, A] of the two-parameter models
  // (B = e^c0 of a fit of ln y), A_k of the polynomial; 0 for a term left
  // out.
  std::vector<double> coefficients;

  // The precise solver's alone. The space of R² and the residual SD ("y" or
  // "ln y"), R² uncentred (no constant term), the standard errors and the
  // covariance (row by row) of the coefficients, their intervals (empty
  // without), the 2-norm condition number of the design with unit columns
  // (NaN: none), and a fit in y with its sum of squared errors and how it
  // ended.
  double adjusted_r_squared = 0.0;
  double residual_sd = 0.0;
  // Σ w r² in the space of R² and the residual SD (the residual SD's square
  // times the degrees of freedom); NaN where undefined.
  double sse = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> standard_errors;
  std::string_view r_squared_space = "y";
  bool centred = true;
  std::vector<double> covariance;
  std::vector<double> lower;
  std::vector<double> upper;
  double condition = 0.0;
  bool in_y = false;
  double sse_y = 0.0;
  bool converged = false;
  int iterations = 0;

  // The user's own model's alone (then fit_state is FIT_NONE).
  std::optional<ModelFigures> model;

  // What the numbers do not say by themselves, from either solver.
  std::vector<std::string> warnings;
};

}  // namespace batch
