// The statistics of a least-squares fit from its sums: R² (centred, or
// uncentred without a constant term), adjusted R², residual standard
// deviation, covariance and standard errors of the coefficients, and the
// factor of a confidence interval.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace stats {

struct SummaryInput {
  double sse = 0.0;
  double sst = 0.0;        // about the mean when centred, about 0 otherwise
  double r_squared = 0.0;  // 1 - sse / sst as the solver computed it; NaN when sst is 0
  std::size_t points = 0;
  int terms = 0;
  bool centred = true;
  // The weights are 1/σ² of known σ: the covariance is (AᵀWA)⁻¹ itself, not
  // scaled by the residual variance.
  bool absolute_sigma = false;
  std::span<const double> unscaled_covariance;  // (AᵀWA)⁻¹, terms x terms
};

struct Summary {
  double r_squared = 0.0;           // NaN when undefined (sst = 0)
  double adjusted_r_squared = 0.0;  // NaN also without a degree of freedom
  double residual_sd = 0.0;         // √(sse / (points - terms)); NaN without freedom
  std::vector<double> covariance;
  std::vector<double> standard_errors;
  double freedom = 0.0;  // points - terms
};

Summary summarize(const SummaryInput& input);

// t with `freedom` degrees of freedom (z with absolute σ) at (1 + level) / 2:
// a coefficient's interval at that level is its value ± this times its
// standard error. NaN when level is not in (0, 1) or there is no freedom.
double interval_factor(double level, double freedom, bool absolute_sigma);

}  // namespace stats
