/*
 * Both quantiles check their arguments before calling Boost.Math, so bad input comes back as NaN.
 */
#include "numerics/distributions.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <limits>

namespace stats {

namespace {

// Domain errors give NaN rather than an exception.
using Policy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>>;

// The ends are excluded because the quantiles there are infinite; a NaN fails both comparisons and
// is refused too.
bool probability(double q) { return q > 0.0 && q < 1.0; }

}  // namespace

double student_t_quantile(double q, double freedom) {
  // The negated comparison also catches a NaN freedom, and infinite freedom is refused rather than
  // treated as normal.
  if (!probability(q) || !(freedom > 0.0) || !std::isfinite(freedom)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return boost::math::quantile(boost::math::students_t_distribution<double, Policy>(freedom), q);
}

double normal_quantile(double q) {
  if (!probability(q)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return boost::math::quantile(boost::math::normal_distribution<double, Policy>(), q);
}

}  // namespace stats
