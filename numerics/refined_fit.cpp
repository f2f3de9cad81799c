// Levenberg-Marquardt with Marquardt's scaling (the largest diagonal of JᵀWJ
// seen so far) and Nielsen's update of the damping; each iteration is one
// pass over the points, which gives the sum of squares, JᵀWJ and JᵀWr at the
// trial point together, so an accepted step needs no second pass.
#include "numerics/refined_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numerics/double_double.h"
#include "numerics/parallel_pass.h"

namespace stats {

namespace {

using DD = DoubleDouble;

// Refused steps and singular solves count towards this limit too, since the counter rises before
// the solve.
constexpr int kMaxIterations = 500;
// Converged when a step changes the sum of squares by less than this share
// of it (actual and predicted), moves each parameter by less than this share
// of its size, or when the gradient is this close to orthogonal to the
// residuals.
constexpr double kTolerance = 1e-14;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// What the first pass gathers. The infinities are neutral for min and max, so merging an empty
// chunk changes nothing, and with no usable point u_max > u_min is false.
struct RangeSums {
  std::size_t points = 0;
  std::size_t left_out = 0;
  double u_min = kInfinity;
  double u_max = -kInfinity;
  DD weight;
  DD weighted_y;

  void merge(const RangeSums& other) {
    points += other.points;
    left_out += other.left_out;
    u_min = std::min(u_min, other.u_min);
    u_max = std::max(u_max, other.u_max);
    weight += other.weight;
    weighted_y += other.weighted_y;
  }
};

// At one point (β, α): Σ w r², Σ w (y - ȳ)², JᵀWJ and JᵀWr.
struct Sums {
  DD sse;
  DD sst;
  double jj00 = 0.0;
  double jj01 = 0.0;
  double jj11 = 0.0;
  double g0 = 0.0;
  double g1 = 0.0;

  void merge(const Sums& other) {
    sse += other.sse;
    sst += other.sst;
    jj00 += other.jj00;
    jj01 += other.jj01;
    jj11 += other.jj11;
    g0 += other.g0;
    g1 += other.g1;
  }

  // Covers the sums that steer the iteration; sst is not tested, as no step depends on it.
  [[nodiscard]] bool finite() const {
    return std::isfinite(sse.hi) && std::isfinite(jj00) && std::isfinite(jj01) &&
           std::isfinite(jj11) && std::isfinite(g0) && std::isfinite(g1);
  }
};

struct Parameters {
  double beta = 0.0;
  double alpha = 0.0;
};

// The abscissa and the weighting are template parameters, so the loops over the points carry no
// run-time test for them. The points are held by reference and must outlive the curve.
template <Abscissa A, bool Weighted>
class Curve {
 public:
  explicit Curve(const Points& points) : points_(points) {}

  // u, y and w of point p; false where the model is undefined.
  bool at(std::size_t p, double& u, double& y, double& w) const {
    const double x = points_.x[p];
    if constexpr (A == Abscissa::kLogX) {
      // Written as a negation so that a NaN x is refused along with zero and negative ones.
      if (!(x > 0.0)) {
        return false;
      }
      u = std::log(x);
    } else {
      u = x;
    }
    y = points_.y[p];
    if constexpr (Weighted) {
      // σ = 0.5 gives w = 4; σ = 0 gives an infinite w, which the finite test below turns into a
      // left-out point.
      const double root = 1.0 / points_.sigma[p];
      w = root * root;
    } else {
      w = 1.0;
    }
    return std::isfinite(u) && std::isfinite(y) && std::isfinite(w);
  }

  [[nodiscard]] RangeSums range() const {
    return sum_chunks<RangeSums>(points_.x.size(),
                                 [this](RangeSums& sums, std::size_t begin, std::size_t end) {
                                   for (std::size_t p = begin; p < end; ++p) {
                                     double u = 0.0;
                                     double y = 0.0;
                                     double w = 0.0;
                                     if (!at(p, u, y, w)) {
                                       ++sums.left_out;
                                       continue;
                                     }
                                     ++sums.points;
                                     sums.u_min = std::min(sums.u_min, u);
                                     sums.u_max = std::max(sums.u_max, u);
                                     sums.weight += w;
                                     sums.weighted_y += two_prod(w, y);
                                   }
                                 });
  }

  // u0 and mean_y come from range(), which must run first; both passes skip points through the
  // same at(), so they sum over the same set.
  [[nodiscard]] Sums sums(const Parameters& at_point, double u0, DD mean_y) const {
    return sum_chunks<Sums>(points_.x.size(), [&](Sums& sums, std::size_t begin, std::size_t end) {
      for (std::size_t p = begin; p < end; ++p) {
        double u = 0.0;
        double y = 0.0;
        double w = 0.0;
        if (!at(p, u, y, w)) {
          continue;
        }
        const double s = u - u0;
        const double e = std::exp(at_point.alpha * s);
        // The derivatives of β e^(α s) are e for β and β s e for α.
        const double d_alpha = at_point.beta * s * e;
        // two_sum keeps the rounding error of the subtraction, so that sums of squares differing
        // only in their last digits can still be compared near the minimum.
        const DD r = two_sum(y, -at_point.beta * e);
        const double wr = w * r.hi;
        sums.sse += (r * r) * w;
        const DD deviation = DD{y, 0.0} - mean_y;
        sums.sst += (deviation * deviation) * w;
        sums.jj00 += w * e * e;
        sums.jj01 += w * e * d_alpha;
        sums.jj11 += w * d_alpha * d_alpha;
        sums.g0 += e * wr;
        sums.g1 += d_alpha * wr;
      }
    });
  }

 private:
  const Points& points_;
};

// Solves [a00 a01; a01 a11] d = [g0; g1]; false when singular.
bool solve2(double a00, double a01, double a11, double g0, double g1, double& d0, double& d1) {
  const double det = a00 * a11 - a01 * a01;
  // The negated comparison catches a NaN determinant as well as zero.
  if (!(std::abs(det) > 0.0) || !std::isfinite(det)) {
    return false;
  }
  d0 = (a11 * g0 - a01 * g1) / det;
  d1 = (a00 * g1 - a01 * g0) / det;
  return std::isfinite(d0) && std::isfinite(d1);
}

// The start from the fit of ln y over the points with y > 0.
Parameters start_of(const Points& points, Abscissa abscissa, double u0, const RangeSums& range) {
  const LinearFit log_fit = fit_linear(points, LinearModel{abscissa, Target::kLogY, 1, true, true});
  if (log_fit.outcome == LinearOutcome::kOk && log_fit.terms == 2) {
    // With u = u0 + s the line c0 + c1 u becomes (c0 + c1 u0) + c1 s, so β = e^(c0 + c1 u0) and α
    // = c1. For c0 = 1, c1 = 2, u0 = 0.5 this gives β = e², α = 2.
    const Parameters start{std::exp(log_fit.coefficients[0] + log_fit.coefficients[1] * u0),
                           log_fit.coefficients[1]};
    // A β that underflowed to 0 is refused: the derivative for α would vanish at every point and
    // leave α undetermined.
    if (std::isfinite(start.beta) && std::isfinite(start.alpha) && start.beta != 0.0) {
      return start;
    }
  }
  // Otherwise the start is the flat curve at the weighted mean of y.
  return Parameters{to_double(range.weighted_y / range.weight), 0.0};
}

template <Abscissa A, bool Weighted>
RefinedFit refine_with(const Points& points) {
  const Curve<A, Weighted> curve(points);
  RefinedFit fit;
  const RangeSums range = curve.range();
  fit.points = range.points;
  fit.left_out = range.left_out;
  // One distinct u cannot determine α; the fit goes back with ok false but its point counts filled
  // in.
  if (range.points < 2 || !(range.u_max > range.u_min)) {
    return fit;
  }
  // Halving before adding keeps the middle finite even when the sum of the ends would overflow.
  const double u0 = 0.5 * range.u_min + 0.5 * range.u_max;
  const DD mean_y = range.weighted_y / range.weight;
  Parameters p = start_of(points, A, u0, range);
  Sums at = curve.sums(p, u0, mean_y);
  // e^(α s) can overflow at the ends of the range; the flat curve has e = 1 everywhere, so it is
  // tried before giving up.
  if (!at.finite()) {
    p = Parameters{to_double(mean_y), 0.0};
    at = curve.sums(p, u0, mean_y);
    if (!at.finite()) {
      return fit;
    }
  }
  // The floor keeps the damping term above zero when a diagonal is 0, as jj11 is for β = 0.
  double scale0 = std::max(at.jj00, std::numeric_limits<double>::min());
  double scale1 = std::max(at.jj11, std::numeric_limits<double>::min());
  double lambda = 1e-3;
  double growth = 2.0;
  int iteration = 0;
  while (iteration < kMaxIterations && !fit.converged) {
    const double sse = to_double(at.sse);
    const double cosine0 = std::abs(at.g0) / std::sqrt(at.jj00 * sse);
    const double cosine1 = std::abs(at.g1) / std::sqrt(at.jj11 * sse);
    // An exact fit makes the cosines 0/0, and NaN fails both comparisons, so sse == 0 needs its
    // own test.
    if (sse == 0.0 || (cosine0 <= kTolerance && cosine1 <= kTolerance)) {
      fit.converged = true;
      break;
    }
    ++iteration;
    double d0 = 0.0;
    double d1 = 0.0;
    if (!solve2(at.jj00 + lambda * scale0, at.jj01, at.jj11 + lambda * scale1, at.g0, at.g1, d0,
                d1)) {
      // Successive failures raise the damping ever faster: 0.001, 0.002, 0.008, 0.064.
      lambda *= growth;
      growth *= 2.0;
      if (lambda > 1e300) {
        break;
      }
      continue;
    }
    // The drop in sse that the linearised model promises, 2 d·g - dᵀJᵀWJ d, reduced to this form
    // by substituting the damped equations that d solves.
    const double predicted =
        d0 * at.g0 + d1 * at.g1 + lambda * (scale0 * d0 * d0 + scale1 * d1 * d1);
    const Parameters trial{p.beta + d0, p.alpha + d1};
    const Sums next = curve.sums(trial, u0, mean_y);
    // The subtraction is done in double-double before rounding; -1 marks a trial whose sums
    // overflowed, so it is refused like a worse one.
    const double actual = next.finite() ? to_double(at.sse - next.sse) : -1.0;
    if (actual >= 0.0 && next.finite()) {
      const double ratio = predicted > 0.0 ? actual / predicted : 1.0;
      const bool small_change = actual <= kTolerance * sse && predicted <= kTolerance * sse;
      // The reciprocal of the range gives α a size even near 0: for α = 0 and a range of 10, a
      // step up to 1e-15 counts as small.
      const bool small_step =
          std::abs(d0) <= kTolerance * std::abs(trial.beta) &&
          std::abs(d1) <= kTolerance * (std::abs(trial.alpha) + 1.0 / (range.u_max - range.u_min));
      // p and at change together, so at holds the sums of the accepted point and the results after
      // the loop can be read from it.
      p = trial;
      at = next;
      scale0 = std::max(scale0, at.jj00);
      scale1 = std::max(scale1, at.jj11);
      // A ratio of 1 cuts the damping to a third, 0.5 leaves it unchanged, and a ratio near 0
      // about doubles it.
      lambda *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * ratio - 1.0, 3));
      growth = 2.0;
      fit.converged = small_change || small_step;
    } else {
      // A refused step leaves p and at alone; the larger damping makes the next trial from the
      // same point shorter.
      lambda *= growth;
      growth *= 2.0;
      if (lambda > 1e300) {
        break;
      }
    }
  }
  fit.iterations = iteration;
  fit.u0 = u0;
  fit.beta = p.beta;
  fit.alpha = p.alpha;
  fit.b = p.beta * std::exp(-p.alpha * u0);
  fit.a = p.alpha;
  fit.sse = to_double(at.sse);
  fit.sst = to_double(at.sst);
  // (JᵀWJ)⁻¹ of [β, α], then of [B, A] through B = β e^(-α u0).
  const double det = at.jj00 * at.jj11 - at.jj01 * at.jj01;
  const double c00 = at.jj11 / det;
  const double c01 = -at.jj01 / det;
  const double c11 = at.jj00 / det;
  fit.shifted_covariance = {c00, c01, c01, c11};
  const double t00 = std::exp(-p.alpha * u0);
  // To first order dB = e^(-α u0) dβ - u0 B dα, and the products below carry the covariance
  // through that map. With u0 = 0 it comes out unchanged.
  const double t01 = -u0 * fit.b;
  const double b00 = t00 * t00 * c00 + 2.0 * t00 * t01 * c01 + t01 * t01 * c11;
  const double b01 = t00 * c01 + t01 * c11;
  fit.covariance = {b00, b01, b01, c11};
  // B can overflow although β is finite, and det > 0 is also false for NaN. Convergence is not
  // required: ok may be true after the iteration limit.
  fit.ok = std::isfinite(fit.b) && std::isfinite(fit.a) && det > 0.0;
  return fit;
}

bool shifted_abscissa(const RefinedFit& fit, double x, bool log_x, double& s) {
  if (log_x) {
    if (!(x > 0.0)) {
      return false;
    }
    s = std::log(x) - fit.u0;
  } else {
    s = x - fit.u0;
  }
  return true;
}

}  // namespace

// A nonempty sigma selects weighting and is then indexed by point, so it needs an entry for each
// one.
RefinedFit refine_in_y(const Points& points, Abscissa abscissa) {
  RefinedFit fit;
  const bool weighted = !points.sigma.empty();
  if (abscissa == Abscissa::kX) {
    fit = weighted ? refine_with<Abscissa::kX, true>(points)
                   : refine_with<Abscissa::kX, false>(points);
  } else {
    fit = weighted ? refine_with<Abscissa::kLogX, true>(points)
                   : refine_with<Abscissa::kLogX, false>(points);
  }
  fit.log_x = abscissa == Abscissa::kLogX;
  return fit;
}

double refined_value(const RefinedFit& fit, double x) {
  double s = 0.0;
  if (!fit.ok || !shifted_abscissa(fit, x, fit.log_x, s)) {
    return kNaN;
  }
  // Evaluated in s rather than from B and A, so the large or tiny factor e^(-α u0) never enters.
  return fit.beta * std::exp(fit.alpha * s);
}

double refined_mean_variance_factor(const RefinedFit& fit, double x) {
  double s = 0.0;
  if (!fit.ok || !shifted_abscissa(fit, x, fit.log_x, s)) {
    return kNaN;
  }
  const double e = std::exp(fit.alpha * s);
  const double j0 = e;
  const double j1 = fit.beta * s * e;
  const std::vector<double>& c = fit.shifted_covariance;
  // The matrix is symmetric, so c[1] is taken twice and c[2] is not read. At s = 0 the factor is
  // just c[0].
  return j0 * j0 * c[0] + 2.0 * j0 * j1 * c[1] + j1 * j1 * c[3];
}

}  // namespace stats
