// Quantiles for confidence intervals.
#pragma once

namespace stats {

// The q-quantile of Student's t distribution with `freedom` degrees of
// freedom (0 < q < 1, freedom > 0); NaN otherwise.
double student_t_quantile(double q, double freedom);
// The q-quantile of the standard normal distribution; NaN outside (0, 1).
double normal_quantile(double q);

}  // namespace stats
