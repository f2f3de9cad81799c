/*
 * Turns a solver's sums into fit statistics. The degrees of freedom come first, and the residual
 * variance from them scales the covariance, whose diagonal gives the standard errors. Undefined
 * quantities become NaN and spread through the arithmetic instead of raising errors.
 */
#include "numerics/summary.h"

#include <cmath>
#include <limits>

#include "numerics/distributions.h"

namespace stats {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

Summary summarize(const SummaryInput& input) {
  Summary summary;
  const auto n = static_cast<double>(input.points);
  const auto m = static_cast<double>(input.terms);
  summary.freedom = n - m;
  const bool free = summary.freedom > 0.0;
  summary.r_squared = input.sst > 0.0 ? input.r_squared : kNaN;
  // The adjustment counts the mean among the terms when R² is centred.
  const double total_freedom = input.centred ? n - 1.0 : n;
  summary.adjusted_r_squared =
      free ? 1.0 - (1.0 - summary.r_squared) * total_freedom / summary.freedom : kNaN;
  const double variance = free ? input.sse / summary.freedom : kNaN;
  summary.residual_sd = std::sqrt(variance);
  // With absolute σ the covariance stays finite even without freedom, where the variance is NaN.
  const double scale = input.absolute_sigma ? 1.0 : variance;
  summary.covariance.assign(input.unscaled_covariance.begin(), input.unscaled_covariance.end());
  for (double& entry : summary.covariance) {
    entry *= scale;
  }
  const auto terms = static_cast<std::size_t>(input.terms);
  summary.standard_errors.assign(terms, kNaN);
  // A covariance of another size leaves the standard errors NaN rather than reading past its end.
  if (summary.covariance.size() == terms * terms) {
    for (std::size_t j = 0; j < terms; ++j) {
      summary.standard_errors[j] = std::sqrt(summary.covariance[j * terms + j]);
    }
  }
  return summary;
}

double interval_factor(double level, double freedom, bool absolute_sigma) {
  // A level of 0.95 gives q = 0.975, leaving 2.5% in each tail.
  const double q = 0.5 + 0.5 * level;
  if (!(level > 0.0 && level < 1.0)) {
    return kNaN;
  }
  return absolute_sigma ? normal_quantile(q) : student_t_quantile(q, freedom);
}

}  // namespace stats
