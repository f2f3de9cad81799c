// True least squares in y for the exponential and power models,
// y = B e^(A x) and y = B x^A: Levenberg-Marquardt from the fit of ln y,
// over the points where the model is defined (every point for the
// exponential, x > 0 for the power model), each weighted by 1/σ² when σ is
// given. Both are y = β e^(α s) in s = u - u0, u = x or ln x, u0 the middle
// of the range of u, which keeps β and α nearly independent; B = β e^(-α u0)
// and A = α.
#pragma once

#include <cstddef>
#include <vector>

#include "numerics/linear_least_squares.h"

namespace stats {

struct RefinedFit {
  bool ok = false;  // false without two usable points or a finite start
  bool converged = false;
  int iterations = 0;
  double b = 0.0;
  double a = 0.0;
  // (JᵀWJ)⁻¹ of [B, A], row by row (2 x 2), for unit weights' variance.
  std::vector<double> covariance;
  double sse = 0.0;  // Σ w (y - B e^(A u))²
  double sst = 0.0;  // Σ w (y - ȳ)² over the same points
  std::size_t points = 0;
  std::size_t left_out = 0;  // points where the model is undefined
  bool log_x = false;        // the power model

  // For the variance of the fitted curve: the solution in s.
  double u0 = 0.0;
  double beta = 0.0;
  double alpha = 0.0;
  std::vector<double> shifted_covariance;  // (JᵀWJ)⁻¹ of [β, α]
};

// abscissa: kX for the exponential model, kLogX for the power model.
RefinedFit refine_in_y(const Points& points, Abscissa abscissa);

// The fitted y at x, NaN where the model is undefined.
double refined_value(const RefinedFit& fit, double x);
// J(x) (JᵀWJ)⁻¹ J(x)ᵀ: the variance of the fitted y at x for unit weights'
// variance; NaN where the model is undefined.
double refined_mean_variance_factor(const RefinedFit& fit, double x);

}  // namespace stats
