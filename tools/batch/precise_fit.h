// The precise solver: the fit models of the program with the points held as
// doubles, each model solved by a column-pivoting Householder QR of the
// design matrix with its columns scaled to unit norm, then one step of
// iterative refinement with the residual in long double. Polynomials up to
// degree 20. Models, targets and R² mean what they mean in the menu's fit
// (ln y is the target of the exponential and power models).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/codes.h"

namespace batch {

inline constexpr int kMaxPreciseDegree = 20;

struct PreciseFit {
  std::int16_t fit_state = FIT_NONE;  // 0 to 5
  std::int16_t code = FIT_OK;         // of the final fit: FIT_OK, -1 or -2
  double r_squared = 0.0;
  // Undefined (NaN) without a degree of freedom left (points <= terms) or
  // after a failed fit.
  double adjusted_r_squared = 0.0;
  double residual_sd = 0.0;
  // Entry k multiplies basis function k; B of the exponential and power
  // models is stored as e^c0, like the menu's fit. One entry per term of the
  // final fit; terms beyond the points are 0.
  std::vector<double> coefficients;
  // Standard error of each stored coefficient (for B = e^c0: B times the
  // standard error of c0).
  std::vector<double> standard_errors;
};

// The fit of `kind` (1 to 5, FIT_BEST or FIT_NONE) with the menu's rules:
// best fit tries linear, exponential, logarithmic, power and polynomial in
// that order and keeps the first with the highest R² above 0 (none when no
// model scores above 0). poly_degree is 0 to kMaxPreciseDegree.
PreciseFit precise_fit(std::span<const double> x, std::span<const double> y, FitType kind,
                       int poly_degree);

}  // namespace batch
