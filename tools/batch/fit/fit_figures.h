// The figures of one fit, the one record that both solvers of `fit` give and
// every report prints: the menu's solver fills the model, the result code,
// R², the coefficients and the warnings; the precise solver every field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/codes.h"

namespace batch {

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

  // What the numbers do not say by themselves, from either solver.
  std::vector<std::string> warnings;
};

}  // namespace batch
