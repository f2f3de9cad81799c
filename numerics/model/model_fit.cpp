// The fit runs in two modes over the same trust-region loop. The fast mode
// evaluates the model in doubles a block at a time and sums each block's
// products in doubles before adding them to double-double totals; once its
// steps no longer change the parameters beyond their last digits (or no step
// helps) the exact mode takes over: the model in double-double at every
// point, each product of the Jacobian exact, every sum in double-double,
// and the Gauss-Newton step solved in double-double. It stops when that step
// changes no parameter. The parameters are scaled by powers of two (Moré's
// column norms, rounded), so the scaling itself is exact.
#include "numerics/model/model_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "numerics/model/dd_cholesky.h"
#include "numerics/parallel_pass.h"
#include "numerics/summary.h"
#include "numerics/vector_units.h"

namespace numerics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// The fast mode hands over once a relative reduction of the sum of squares
// (actual and predicted) is below this.
constexpr double kFastTolerance = 1e-15;
// A pivot of the scaled normal matrix at or below this share of its largest
// means the Jacobian has lost rank (a condition number near 1e13 or more,
// beyond what its double entries can carry).
constexpr double kRankLimit = 1e-26;
// Step pivots: only an exactly singular matrix is refused.
constexpr double kStepLimit = 1e-300;

// kFast: doubles throughout; kResidual: the residuals in double-double, the
// Jacobian in doubles (enough where the step is already below the last
// digit); kExact: both in double-double.
enum class Mode { kFast, kResidual, kExact };

struct Problem {
  const ModelProgram& model;
  const ModelProgram& response;     // y as parameter 0, for g(y) and g'(y)
  const ModelProgram& response_at;  // y as predictor 0, for g(y) over a block
  bool plain_response = true;       // the left side is y itself
  const ModelColumns& data;
  std::span<const double> target;  // g(y) in doubles
  std::span<const double> sigma;   // the σ of g(y); empty without weights
  std::vector<std::size_t> free;   // the parameters that are not fixed
  std::uint64_t wanted = 0;        // the same as a set of bits
  std::size_t points = 0;
};

// Σ over the points of JᵀJ, Jᵀr and r² over the free parameters (r and J
// weighted by 1/σ), and the first point where anything was not finite.
struct Sums {
  std::vector<DD> jtj;  // row-major, free x free
  std::vector<DD> jtr;
  DD sse;
  std::size_t bad = kNone;

  void init(std::size_t m) {
    if (jtr.size() != m) {
      jtj.assign(m * m, DD{});
      jtr.assign(m, DD{});
    }
  }

  void merge(const Sums& other) {
    if (other.jtr.size() != jtr.size()) {
      if (jtr.empty()) {
        *this = other;
      }
      return;
    }
    for (std::size_t i = 0; i < jtj.size(); ++i) {
      jtj[i] += other.jtj[i];
    }
    for (std::size_t i = 0; i < jtr.size(); ++i) {
      jtr[i] += other.jtr[i];
    }
    sse += other.sse;
    bad = std::min(bad, other.bad);
  }
};

// Σ a b over n values, in four lanes merged in a fixed order.
double dot(const double* a, const double* b, std::size_t n) {
  double lane[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (std::size_t l = 0; l < 4; ++l) {
      lane[l] += a[i + l] * b[i + l];
    }
  }
  for (; i < n; ++i) {
    lane[0] += a[i] * b[i];
  }
  return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

class Pass {
 public:
  Pass(const Problem& problem, std::span<const double> parameters)
      : p_(problem),
        parameters_(parameters),
        m_(problem.free.size()),
        evaluator_(problem.model, problem.wanted),
        columns_(m_, nullptr),
        predictor_(problem.data.predictors.size(), nullptr) {
    evaluator_.set_parameters(parameters);
  }

  // The block [at, at + count): the model in doubles, its residuals and the
  // Jacobian's columns weighted.
  void evaluate(std::size_t at, std::size_t count) {
    for (std::size_t j = 0; j < predictor_.size(); ++j) {
      predictor_[j] = p_.data.predictors[j].data() + at;
    }
    evaluator_.evaluate(predictor_, count);
    for (std::size_t k = 0; k < m_; ++k) {
      const double* d = evaluator_.derivative(static_cast<int>(p_.free[k]));
      columns_[k] = d != nullptr ? d : zeros().data();
    }
    if (!p_.sigma.empty()) {
      weigh(at, count);
    }
  }

  [[nodiscard]] const double* values() const { return evaluator_.values(); }
  [[nodiscard]] const double* column(std::size_t k) const { return columns_[k]; }
  [[nodiscard]] const double* weights() const { return weight_.data(); }

 private:
  static const std::vector<double>& zeros() {
    static const std::vector<double> none(kModelBlock, 0.0);
    return none;
  }

  void weigh(std::size_t at, std::size_t count) {
    weight_.resize(kModelBlock);
    weighted_.resize(m_ * kModelBlock);
    const double* sigma = p_.sigma.data() + at;
    for (std::size_t i = 0; i < count; ++i) {
      weight_[i] = 1.0 / sigma[i];
    }
    for (std::size_t k = 0; k < m_; ++k) {
      double* w = weighted_.data() + k * kModelBlock;
      const double* d = columns_[k];
      for (std::size_t i = 0; i < count; ++i) {
        w[i] = d[i] * weight_[i];
      }
      columns_[k] = w;
    }
  }

  const Problem& p_;
  std::span<const double> parameters_;
  std::size_t m_;
  ModelEvaluator evaluator_;
  std::vector<const double*> columns_;
  std::vector<const double*> predictor_;
  std::vector<double> weight_;
  std::vector<double> weighted_;
};

// The residual, the Jacobian's row and their squares are finite.
bool finite_row(const Pass& pass, std::size_t m, std::size_t i, double r) {
  if (!std::isfinite(r * r)) {
    return false;
  }
  for (std::size_t k = 0; k < m; ++k) {
    const double d = pass.column(k)[i];
    if (!std::isfinite(d * d)) {
      return false;
    }
  }
  return true;
}

// Sums that overflowed with every point finite: the chunk's first point
// stands for them.
void mark_overflow(Sums& sums, std::size_t begin) {
  bool finite = std::isfinite(sums.sse.hi);
  for (const DD& v : sums.jtj) {
    finite = finite && std::isfinite(v.hi);
  }
  for (const DD& v : sums.jtr) {
    finite = finite && std::isfinite(v.hi);
  }
  if (!finite) {
    sums.bad = std::min(sums.bad, begin);
  }
}

void fast_chunk(const Problem& p, std::span<const double> b, Sums& sums, std::size_t begin,
                std::size_t end) {
  const std::size_t m = p.free.size();
  sums.init(m);
  Pass pass(p, b);
  std::vector<double> r(kModelBlock);
  std::vector<double> block(m * m + m);
  for (std::size_t at = begin; at < end; at += kModelBlock) {
    const std::size_t count = std::min(kModelBlock, end - at);
    pass.evaluate(at, count);
    const double* f = pass.values();
    const double* t = p.target.data() + at;
    for (std::size_t i = 0; i < count; ++i) {
      r[i] = t[i] - f[i];
    }
    if (!p.sigma.empty()) {
      const double* w = pass.weights();
      for (std::size_t i = 0; i < count; ++i) {
        r[i] *= w[i];
      }
    }
    double check = dot(r.data(), r.data(), count);
    const DD block_sse{check, 0.0};
    for (std::size_t a = 0; a < m; ++a) {
      block[m * m + a] = dot(pass.column(a), r.data(), count);
      for (std::size_t c = 0; c <= a; ++c) {
        block[a * m + c] = dot(pass.column(a), pass.column(c), count);
      }
      check += block[a * m + a];
    }
    if (!std::isfinite(check)) {
      for (std::size_t i = 0; i < count; ++i) {
        if (!finite_row(pass, m, i, r[i])) {
          sums.bad = std::min(sums.bad, at + i);
          return;
        }
      }
      sums.bad = std::min(sums.bad, at);
      return;
    }
    sums.sse += block_sse;
    for (std::size_t a = 0; a < m; ++a) {
      sums.jtr[a] += block[m * m + a];
      for (std::size_t c = 0; c <= a; ++c) {
        sums.jtj[a * m + c] += block[a * m + c];
      }
    }
  }
  mark_overflow(sums, begin);
}

// The residual in double-double at each point, with the Jacobian in
// double-double too (kExact) or in doubles (kResidual): the gradient Jᵀr
// exact to far below a double's rounding, the normal matrix from the
// Jacobian rounded to doubles (each product exact).
// The sums of a block's points from their residuals r and their weighted
// Jacobian (rows of m: in double-double, and rounded to doubles).
template <bool kFma>
[[gnu::always_inline]] inline void accumulate_block(Sums& sums, const DD* r, const DD* column,
                                                    const double* rounded, std::size_t m,
                                                    std::size_t count, bool dd_jacobian) {
  for (std::size_t i = 0; i < count; ++i) {
    const DD* c_row = column + i * m;
    const double* row = rounded + i * m;
    sums.sse += dd_mul<kFma>(r[i], r[i]);
    for (std::size_t a = 0; a < m; ++a) {
      sums.jtr[a] += dd_jacobian ? dd_mul<kFma>(r[i], c_row[a]) : dd_mul<kFma>(r[i], row[a]);
      for (std::size_t c = 0; c <= a; ++c) {
        sums.jtj[a * m + c] += exact_product<kFma>(row[a], row[c]);
      }
    }
  }
}

__attribute__((target("fma"))) void accumulate_with_fma(Sums& sums, const DD* r, const DD* column,
                                                        const double* rounded, std::size_t m,
                                                        std::size_t count, bool dd_jacobian) {
  accumulate_block<true>(sums, r, column, rounded, m, count, dd_jacobian);
}

void accumulate_without_fma(Sums& sums, const DD* r, const DD* column, const double* rounded,
                            std::size_t m, std::size_t count, bool dd_jacobian) {
  accumulate_block<false>(sums, r, column, rounded, m, count, dd_jacobian);
}

void exact_chunk(const Problem& p, std::span<const double> b, Sums& sums, std::size_t begin,
                 std::size_t end, Mode mode) {
  const std::size_t m = p.free.size();
  sums.init(m);
  const bool dd_jacobian = mode == Mode::kExact;
  const bool fma = fused_multiply_add_unit();
  ModelEvaluatorDD model(p.model, dd_jacobian ? p.wanted : 0);
  model.set_parameters(b);
  ModelEvaluatorDD response(p.response_at);
  response.set_parameters({});
  Pass pass(p, b);
  std::vector<const double*> x(p.data.predictors.size());
  std::vector<DD> r(kModelBlockDD);
  std::vector<DD> column(kModelBlockDD * m);
  std::vector<double> rounded(kModelBlockDD * m);
  for (std::size_t at = begin; at < end; at += kModelBlockDD) {
    const std::size_t count = std::min(kModelBlockDD, end - at);
    if (!dd_jacobian) {
      pass.evaluate(at, count);
    }
    for (std::size_t j = 0; j < x.size(); ++j) {
      x[j] = p.data.predictors[j].data() + at;
    }
    model.evaluate(x, count);
    const double* y = p.data.response.data() + at;
    if (!p.plain_response) {
      response.evaluate(std::span<const double* const>(&y, 1), count);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t point = at + i;
      const DD target = p.plain_response ? DD{y[i], 0.0} : response.value(i);
      r[i] = target - model.value(i);
      bool finite = std::isfinite(r[i].hi * r[i].hi);
      if (!p.sigma.empty()) {
        r[i] = r[i] / DD{p.sigma[point], 0.0};
      }
      for (std::size_t k = 0; k < m; ++k) {
        DD& c = column[i * m + k];
        if (dd_jacobian) {
          c = model.derivative(static_cast<int>(p.free[k]), i);
          if (!p.sigma.empty()) {
            c = c / DD{p.sigma[point], 0.0};
          }
        } else {
          c = DD{pass.column(k)[i], 0.0};
        }
        rounded[i * m + k] = to_double(c);
        finite = finite && std::isfinite(rounded[i * m + k] * rounded[i * m + k]);
      }
      if (!finite) {
        sums.bad = std::min(sums.bad, point);
        return;
      }
    }
    if (fma) {
      accumulate_with_fma(sums, r.data(), column.data(), rounded.data(), m, count, dd_jacobian);
    } else {
      accumulate_without_fma(sums, r.data(), column.data(), rounded.data(), m, count, dd_jacobian);
    }
  }
  mark_overflow(sums, begin);
}

Sums sum_pass(const Problem& p, std::span<const double> b, Mode mode) {
  Sums sums = stats::sum_chunks<Sums>(p.points, [&](Sums& s, std::size_t begin, std::size_t end) {
    if (mode == Mode::kFast) {
      fast_chunk(p, b, s, begin, end);
    } else {
      exact_chunk(p, b, s, begin, end, mode);
    }
  });
  const std::size_t m = p.free.size();
  sums.init(m);
  for (std::size_t a = 0; a < m; ++a) {
    for (std::size_t c = 0; c < a; ++c) {
      sums.jtj[c * m + a] = sums.jtj[a * m + c];
    }
  }
  mark_overflow(sums, 0);
  return sums;
}

// 2^k nearest to v (v > 0); 1 for 0 and what is not finite.
double power_of_two(double v) {
  if (!(v > 0.0) || !std::isfinite(v)) {
    return 1.0;
  }
  int exponent = 0;
  const double mantissa = std::frexp(v, &exponent);  // v = mantissa 2^exponent, 0.5 <= m < 1
  return std::ldexp(1.0, mantissa < 0.70710678118654752 ? exponent - 1 : exponent);
}

class Solver {
 public:
  Solver(const Problem& problem, const ModelFitOptions& options, ModelFit& fit)
      : p_(problem), options_(options), fit_(fit), m_(problem.free.size()) {
    for (const std::size_t k : p_.free) {
      lower_.push_back(options.parameters[k].lower);
      upper_.push_back(options.parameters[k].upper);
    }
  }

  void run() {
    sums_ = sum_pass(p_, fit_.parameters, Mode::kFast);
    if (sums_.bad != kNone) {
      fit_.stop = FitStop::kNotFinite;
      fit_.point = sums_.bad;
      return;
    }
    scale_.assign(m_, 0.0);
    update_scale();
    double start_norm = 0.0;
    for (std::size_t k = 0; k < m_; ++k) {
      start_norm = std::hypot(start_norm, scale_[k] * fit_.parameters[p_.free[k]]);
    }
    radius_ = start_norm > 0.0 ? 1.0 * start_norm : 1.0;

    const Outcome fast = loop(Mode::kFast);
    Outcome exact = Outcome::kLimit;
    if (fast == Outcome::kLimit) {
      fit_.stop = FitStop::kIterationLimit;
    } else {
      mode_ = Mode::kExact;
      sums_ = exact_sums(fit_.parameters);
      if (sums_.bad == kNone) {
        // The fast mode may have shrunk the trust region to its rounding:
        // the refinement starts from a region that holds its first step.
        if (const auto step = gauss_newton(held_at(sums_))) {
          radius_ = std::max(radius_, 2.0 * scaled_norm(*step));
        }
        exact = loop(Mode::kExact);
      } else {
        exact = Outcome::kStalled;
      }
      fit_.settled = exact == Outcome::kSettled || exact == Outcome::kConverged;
      fit_.stop =
          fit_.settled || fast == Outcome::kConverged ? FitStop::kConverged : FitStop::kNoProgress;
    }
    if (mode_ != Mode::kExact || sums_.bad != kNone) {
      mode_ = Mode::kExact;
      sums_ = exact_sums(fit_.parameters);
    }
    if (sums_.bad != kNone) {
      // The fast mode's sums were finite there; double-double ones should be.
      fit_.stop = FitStop::kNotFinite;
      fit_.point = sums_.bad;
    }
  }

  [[nodiscard]] const Sums& sums() const { return sums_; }
  [[nodiscard]] const std::vector<double>& scale() const { return scale_; }
  [[nodiscard]] std::vector<bool> held() const { return held_at(sums_); }

 private:
  enum class Outcome { kConverged, kSettled, kStalled, kLimit };

  // The refinement takes the Jacobian in doubles while its steps at least
  // halve from pass to pass (with many points its rounding averages out far
  // below a unit in the last place); once they stop doing so, or a step
  // from it fails, the Jacobian in double-double from there on.
  Sums exact_sums(std::span<const double> b) {
    ++fit_.refinements;
    jacobian_in_doubles_ = rough_;
    return sum_pass(p_, b, rough_ ? Mode::kResidual : Mode::kExact);
  }

  void update_scale() {
    for (std::size_t k = 0; k < m_; ++k) {
      const double norm = std::sqrt(std::max(0.0, sums_.jtj[k * m_ + k].hi));
      scale_[k] = std::max(scale_[k], power_of_two(norm));
    }
  }

  // A free parameter at a bound that the descent direction presses against.
  [[nodiscard]] std::vector<bool> held_at(const Sums& s) const {
    std::vector<bool> held(m_, false);
    for (std::size_t k = 0; k < m_; ++k) {
      const double b = fit_.parameters[p_.free[k]];
      const double g = s.jtr[k].hi;
      held[k] = (b <= lower_[k] && g < 0.0) || (b >= upper_[k] && g > 0.0);
    }
    return held;
  }

  Outcome loop(Mode mode) {
    previous_.clear();
    for (;;) {
      std::vector<double> plain;  // the Gauss-Newton step before any extrapolation
      if (mode == Mode::kFast && fit_.iterations >= options_.max_iterations) {
        return Outcome::kLimit;
      }
      if (mode == Mode::kExact && fit_.refinements >= options_.max_refinements) {
        return Outcome::kLimit;
      }
      const std::vector<bool> held = held_at(sums_);
      if (std::all_of(held.begin(), held.end(), [](bool h) { return h; })) {
        return Outcome::kConverged;
      }
      std::optional<std::vector<double>> step;
      bool rough = false;
      if (mode == Mode::kExact) {
        step = gauss_newton(held);
        rough = jacobian_in_doubles_;
        jacobian_in_doubles_ = false;
        // Settled when the Gauss-Newton step changes no parameter by more
        // than a unit in its last place, or when rounding its target to
        // doubles would cost more than the step gains (the minimum lies
        // between neighbouring doubles).
        if (step.has_value() && (largest_move_in_ulps(*step) <= 1.0 ||
                                 !(predicted_reduction(rounded_move(*step)) > 0.0))) {
          return Outcome::kSettled;
        }
        if (rough) {
          const double ulps = step.has_value() ? largest_move_in_ulps(*step) : 0.0;
          if (!step.has_value() || (rough_ulps_ > 0.0 && ulps > 0.5 * rough_ulps_)) {
            rough_ = false;
            sums_ = exact_sums(fit_.parameters);
            if (sums_.bad != kNone) {
              return Outcome::kStalled;
            }
            continue;
          }
          rough_ulps_ = ulps;
        }
        if (step.has_value() && scaled_norm(*step) > radius_) {
          step.reset();
        }
        if (step.has_value()) {
          plain = *step;
          extrapolate(*step);
          if (extrapolated_ && !(predicted_reduction(rounded_move(*step)) > 0.0)) {
            *step = plain;  // the rest of the series lies between doubles
            extrapolated_ = false;
          }
        }
      }
      if (!step.has_value()) {
        step = trust_region_step(held);
        previous_.clear();
      }
      const std::vector<double> moved = rounded_move(*step);
      if (std::all_of(moved.begin(), moved.end(), [](double d) { return d == 0.0; })) {
        return Outcome::kStalled;
      }
      std::vector<double> trial = fit_.parameters;
      for (std::size_t k = 0; k < m_; ++k) {
        trial[p_.free[k]] += moved[k];
      }
      const double predicted = predicted_reduction(moved);
      // A fall of the sum of squares below its rounding in doubles cannot
      // be judged there: the step is taken as it is (it changes only the
      // last digits) and the refinement takes over from it.
      if (mode == Mode::kFast && predicted <= kFastTolerance * to_double(sums_.sse)) {
        fit_.parameters = trial;
        return Outcome::kConverged;
      }
      ++fit_.iterations;
      Sums at_trial = mode == Mode::kFast ? sum_pass(p_, trial, mode) : exact_sums(trial);
      const double sse = to_double(sums_.sse);
      const double actual =
          at_trial.bad != kNone ? -kInfinity : to_double(sums_.sse - at_trial.sse);
      const double ratio = predicted > 0.0 ? actual / predicted : (actual > 0.0 ? 1.0 : -1.0);
      const bool accept = ratio > 1e-4 || (mode == Mode::kExact && actual > 0.0);
      if (!accept && rough) {
        // A step from the Jacobian in doubles that does not hold: the same
        // point again with the Jacobian in double-double, the region kept.
        rough_ = false;
        sums_ = exact_sums(fit_.parameters);
        if (sums_.bad != kNone) {
          return Outcome::kStalled;
        }
        continue;
      }
      const double length = scaled_norm(moved);
      if (ratio < 0.25) {
        radius_ = shrink_factor(actual, moved, at_trial, sse) * std::min(radius_, 10.0 * length);
      } else if (ratio > 0.75) {
        radius_ = std::max(radius_, 2.0 * length);
      }
      // A step after an extrapolation starts the sequence afresh; a refused
      // one leaves nothing to extrapolate from.
      previous_ = accept && !extrapolated_ ? plain : std::vector<double>{};
      if (accept) {
        fit_.parameters = trial;
        sums_ = std::move(at_trial);
        update_scale();
      }
      if (mode == Mode::kFast) {
        if (to_double(sums_.sse) == 0.0) {
          return Outcome::kConverged;
        }
        if (accept && std::abs(actual) <= kFastTolerance * sse &&
            predicted <= kFastTolerance * sse && ratio <= 2.0) {
          return Outcome::kConverged;
        }
      }
      if (!(radius_ > 0.0)) {
        return Outcome::kStalled;
      }
    }
  }

  // MINPACK's factor for a region that failed: a half when the sum of
  // squares fell, else where the quadratic through the slope along the step
  // and the rise would have its least, and a tenth at the least (or when the
  // sum rose a hundredfold).
  [[nodiscard]] double shrink_factor(double actual, const std::vector<double>& step,
                                     const Sums& at_trial, double sse) const {
    if (at_trial.bad != kNone || !(sse > 0.0) || to_double(at_trial.sse) >= 100.0 * sse) {
      return 0.1;
    }
    if (actual >= 0.0) {
      return 0.5;
    }
    double slope = 0.0;  // d(Σr²)/dt along the step, over Σr², negative
    for (std::size_t k = 0; k < m_; ++k) {
      slope -= 2.0 * step[k] * sums_.jtr[k].hi;
    }
    slope /= sse;
    const double rise = -actual / sse;
    const double factor = 0.5 * slope / (slope - 0.5 * rise);
    return std::isfinite(factor) && factor >= 0.1 ? std::min(factor, 0.5) : 0.1;
  }

  [[nodiscard]] double scaled_norm(const std::vector<double>& step) const {
    double norm = 0.0;
    for (std::size_t k = 0; k < m_; ++k) {
      norm = std::hypot(norm, scale_[k] * step[k]);
    }
    return norm;
  }

  // Gauss-Newton converges linearly where the residuals are large: each
  // step is about ρ times the one before (ρ negative where it overshoots).
  // When two steps line up so, the rest of that geometric series is taken
  // at once: the step becomes δ / (1 - ρ). The sum of squares still has to
  // fall for it to be kept.
  void extrapolate(std::vector<double>& step) {
    extrapolated_ = false;
    if (previous_.size() != m_) {
      return;
    }
    double cross = 0.0;
    double before = 0.0;
    double now = 0.0;
    for (std::size_t k = 0; k < m_; ++k) {
      const double a = scale_[k] * step[k];
      const double b = scale_[k] * previous_[k];
      cross += a * b;
      before += b * b;
      now += a * a;
    }
    if (!(before > 0.0) || !(now > 0.0)) {
      return;
    }
    const double rho = cross / before;
    const double aligned = std::abs(cross) / std::sqrt(before * now);
    if (aligned > 0.99 && std::abs(rho) < 0.95) {
      for (double& d : step) {
        d /= 1.0 - rho;
      }
      extrapolated_ = true;
    }
  }

  // What the step changes in each parameter once the parameter is rounded
  // to a double and kept within its bounds.
  [[nodiscard]] std::vector<double> rounded_move(const std::vector<double>& step) const {
    std::vector<double> moved(m_);
    for (std::size_t k = 0; k < m_; ++k) {
      const double b = fit_.parameters[p_.free[k]];
      moved[k] = std::clamp(b + step[k], lower_[k], upper_[k]) - b;
    }
    return moved;
  }

  // The largest change that the step makes to a parameter, in units in the
  // last place of that parameter.
  [[nodiscard]] double largest_move_in_ulps(const std::vector<double>& step) const {
    double largest = 0.0;
    for (std::size_t k = 0; k < m_; ++k) {
      const double b = fit_.parameters[p_.free[k]];
      const double moved = std::clamp(b + step[k], lower_[k], upper_[k]);
      const double ulp = std::nextafter(std::abs(b), kInfinity) - std::abs(b);
      largest = std::max(largest, std::abs(moved - b) / ulp);
    }
    return largest;
  }

  // 2 δᵀJᵀr - δᵀJᵀJδ: the fall of Σ r² that the linear model promises.
  [[nodiscard]] double predicted_reduction(const std::vector<double>& step) const {
    double linear = 0.0;
    double quadratic = 0.0;
    for (std::size_t a = 0; a < m_; ++a) {
      linear += step[a] * sums_.jtr[a].hi;
      double row = 0.0;
      for (std::size_t c = 0; c < m_; ++c) {
        row += sums_.jtj[a * m_ + c].hi * step[c];
      }
      quadratic += step[a] * row;
    }
    return 2.0 * linear - quadratic;
  }

  [[nodiscard]] std::vector<std::size_t> estimated(const std::vector<bool>& held) const {
    std::vector<std::size_t> e;
    for (std::size_t k = 0; k < m_; ++k) {
      if (!held[k]) {
        e.push_back(k);
      }
    }
    return e;
  }

  // The Gauss-Newton step in double-double over the parameters not held;
  // none when the scaled normal matrix is singular.
  [[nodiscard]] std::optional<std::vector<double>> gauss_newton(
      const std::vector<bool>& held) const {
    const std::vector<std::size_t> e = estimated(held);
    const std::size_t n = e.size();
    std::vector<DD> h(n * n);
    std::vector<DD> g(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double si = scale_[e[i]];
      g[i] = sums_.jtr[e[i]] * (1.0 / si);
      for (std::size_t j = 0; j < n; ++j) {
        h[i * n + j] = sums_.jtj[e[i] * m_ + e[j]] * (1.0 / (si * scale_[e[j]]));
      }
    }
    const CholeskyDD factor = cholesky_dd(h, n, kStepLimit);
    if (!factor.ok) {
      return std::nullopt;
    }
    const std::vector<DD> z = cholesky_solve(factor, g);
    std::vector<double> step(m_, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      step[e[i]] = to_double(z[i]) / scale_[e[i]];
      if (!std::isfinite(step[e[i]])) {
        return std::nullopt;
      }
    }
    return step;
  }

  // The step that minimises the linear model within ||D δ|| <= radius, from
  // the eigenvectors of the scaled normal matrix: δ(λ) = D⁻¹ Q (Λ + λ)⁻¹ Qᵀ
  // D⁻¹ g with λ >= 0 the least that keeps it inside.
  [[nodiscard]] std::vector<double> trust_region_step(const std::vector<bool>& held) const {
    const std::vector<std::size_t> e = estimated(held);
    const auto n = static_cast<Eigen::Index>(e.size());
    Eigen::MatrixXd h(n, n);
    Eigen::VectorXd g(n);
    for (Eigen::Index i = 0; i < n; ++i) {
      const std::size_t a = e[static_cast<std::size_t>(i)];
      g(i) = sums_.jtr[a].hi / scale_[a];
      for (Eigen::Index j = 0; j < n; ++j) {
        const std::size_t c = e[static_cast<std::size_t>(j)];
        h(i, j) = sums_.jtj[a * m_ + c].hi / (scale_[a] * scale_[c]);
      }
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(h);
    Eigen::VectorXd values = eigen.eigenvalues().cwiseMax(0.0);
    const Eigen::VectorXd c = eigen.eigenvectors().transpose() * g;
    const double largest = values.maxCoeff();
    const auto length = [&](double lambda) {
      double sum = 0.0;
      for (Eigen::Index i = 0; i < n; ++i) {
        const double z = c(i) / (values(i) + lambda);
        sum += z * z;
      }
      return std::sqrt(sum);
    };
    double lambda = 0.0;
    const bool regular = values.minCoeff() > 1e-15 * largest && largest > 0.0;
    if (!regular || length(0.0) > radius_) {
      lambda = solve_lambda(values, c, length);
    }
    const Eigen::VectorXd z =
        eigen.eigenvectors() * (c.array() / (values.array() + lambda)).matrix();
    std::vector<double> step(m_, 0.0);
    for (Eigen::Index i = 0; i < n; ++i) {
      const std::size_t a = e[static_cast<std::size_t>(i)];
      step[a] = std::isfinite(z(i)) ? z(i) / scale_[a] : 0.0;
    }
    return step;
  }

  // λ > 0 with ||z(λ)|| within a tenth of the radius: Newton's method on
  // 1/||z|| (nearly linear in λ), kept inside a bracket that halves when a
  // step would leave it.
  template <typename Length>
  double solve_lambda(const Eigen::VectorXd& values, const Eigen::VectorXd& c,
                      const Length& length) const {
    double low = 0.0;
    double high = c.norm() / radius_;
    if (!(high > 0.0) || !std::isfinite(high)) {
      return std::max(high, 1.0);
    }
    double lambda = high;
    for (int i = 0; i < 60; ++i) {
      const double norm = length(lambda);
      if (std::abs(norm - radius_) <= 0.1 * radius_) {
        break;
      }
      if (norm > radius_) {
        low = lambda;
      } else {
        high = lambda;
      }
      double slope = 0.0;  // d||z||/dλ
      for (Eigen::Index k = 0; k < values.size(); ++k) {
        const double d = values(k) + lambda;
        slope -= c(k) * c(k) / (d * d * d);
      }
      slope /= norm;
      double next = lambda - norm * (norm - radius_) / (radius_ * slope);
      if (!(next > low && next < high)) {
        next = low > 0.0 ? std::sqrt(low * high) : 0.5 * high;
      }
      lambda = next;
    }
    return lambda;
  }

  const Problem& p_;
  const ModelFitOptions& options_;
  ModelFit& fit_;
  std::size_t m_;
  std::vector<double> lower_;
  std::vector<double> upper_;
  std::vector<double> scale_;
  double radius_ = 0.0;
  Sums sums_;
  Mode mode_ = Mode::kFast;
  std::vector<double> previous_;      // the last Gauss-Newton step taken, when plain
  bool jacobian_in_doubles_ = false;  // the sums at hand took the Jacobian in doubles
  bool rough_ = true;                 // the next pass of the refinement will
  double rough_ulps_ = 0.0;           // the last step from such a pass, in ulps
  bool extrapolated_ = false;
};

}  // namespace

const char* fit_stop_text(FitStop stop) {
  switch (stop) {
    case FitStop::kConverged:
      return "converged";
    case FitStop::kNoProgress:
      return "no further progress";
    case FitStop::kIterationLimit:
      return "iteration limit";
    case FitStop::kSingular:
      return "singular Jacobian at the solution";
    case FitStop::kNotFinite:
      return "model not finite";
    case FitStop::kBadData:
      return "unusable data";
    case FitStop::kBadSetup:
      return "bad setup";
  }
  return "";
}

namespace {

std::string number_text(double v) {
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, written.ptr);
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) {
    text += part;
  }
  return text;
}

// "(x = 2)" or "(x1 = 1, x2 = 180)", with y when asked.
std::string point_values(const Formula& formula, const ModelColumns& data, std::size_t i,
                         bool with_y) {
  std::string text = "(";
  for (std::size_t j = 0; j < static_cast<std::size_t>(formula.predictors); ++j) {
    text += j > 0 ? ", " : "";
    text += predictor_name(formula, static_cast<int>(j));
    text += " = ";
    text += number_text(data.predictors[j][i]);
  }
  if (with_y) {
    text += formula.predictors > 0 ? ", y = " : "y = ";
    text += number_text(data.response[i]);
  }
  text += ")";
  return text;
}

std::string point_text(std::size_t i) { return joined({"point ", std::to_string(i + 1)}); }

struct DataSums {
  DD weight;
  DD weighted;         // Σ w t
  DD weighted_square;  // Σ w t²
  std::size_t bad = kNone;

  void merge(const DataSums& other) {
    weight += other.weight;
    weighted += other.weighted;
    weighted_square += other.weighted_square;
    bad = std::min(bad, other.bad);
  }
};

// g(y) and g'(y) of the left side.
struct Target {
  double value = 0.0;
  double slope = 1.0;
};

class DataPass {
 public:
  DataPass(const Formula& formula, const ModelProgram& response, const ModelColumns& data)
      : formula_(formula), response_(response), data_(data) {}

  bool plain() const {
    return response_.code.size() == 1 && response_.code[0].op == ModelOp::kParameter;
  }

  // Checks every point, computes g(y) and its σ where they differ from y
  // and σ, and the weighted sums of g(y). False with `message` naming the
  // first point that cannot be used.
  bool run(std::vector<double>& target, std::vector<double>& sigma, DataSums& sums,
           std::string& message, std::size_t& point) {
    const std::size_t n = data_.response.size();
    const bool transformed = !plain();
    const bool weighted = !data_.sigma.empty();
    if (transformed) {
      target.resize(n);
      if (weighted) {
        sigma.resize(n);
      }
    }
    sums = stats::sum_chunks<DataSums>(n, [&](DataSums& s, std::size_t begin, std::size_t end) {
      ModelEvaluator g(response_, 1);
      for (std::size_t i = begin; i < end; ++i) {
        double t = 0.0;
        double sigma_t = 1.0;
        if (!usable(g, i, t, sigma_t).empty()) {
          s.bad = std::min(s.bad, i);
          return;
        }
        if (transformed) {
          target[i] = t;
          if (weighted) {
            sigma[i] = sigma_t;
          }
        }
        DD w{1.0, 0.0};
        if (weighted) {
          const DD root = DD{1.0, 0.0} / DD{sigma_t, 0.0};
          w = root * root;
        }
        const DD wt = w * t;
        s.weight += w;
        s.weighted += wt;
        s.weighted_square += wt * t;
      }
    });
    if (sums.bad == kNone) {
      return true;
    }
    point = sums.bad;
    ModelEvaluator g(response_, 1);
    double t = 0.0;
    double sigma_t = 0.0;
    message = joined({point_text(point), ": ", usable(g, point, t, sigma_t)});
    return false;
  }

 private:
  // What makes point i unusable; empty when it is usable.
  std::string usable(ModelEvaluator& g, std::size_t i, double& t, double& sigma_t) const {
    for (std::size_t j = 0; j < static_cast<std::size_t>(formula_.predictors); ++j) {
      if (!std::isfinite(data_.predictors[j][i])) {
        return joined({predictor_name(formula_, static_cast<int>(j)), " is not a finite number ",
                       point_values(formula_, data_, i, true)});
      }
    }
    const double y = data_.response[i];
    if (!std::isfinite(y)) {
      return joined({"y is not a finite number ", point_values(formula_, data_, i, true)});
    }
    Target target{y, 1.0};
    if (!plain()) {
      g.set_parameters(std::span<const double>(&y, 1), false);
      target = {g.uniform_value(), g.uniform_derivative(0)};
      if (!std::isfinite(target.value)) {
        return joined(
            {formula_.response_text, " is not finite ", point_values(formula_, data_, i, true)});
      }
    }
    t = target.value;
    if (!data_.sigma.empty()) {
      const double sigma = data_.sigma[i];
      if (!(sigma > 0.0) || !std::isfinite(sigma)) {
        return joined(
            {"the standard deviation ", number_text(sigma), " is not a finite number above 0"});
      }
      sigma_t = std::abs(target.slope) * sigma;
      if (!(sigma_t > 0.0) || !std::isfinite(sigma_t)) {
        return joined({"the standard deviation of ", formula_.response_text,
                       ", |d/dy| σ, is 0 or not finite ", point_values(formula_, data_, i, true)});
      }
    }
    return {};
  }

  const Formula& formula_;
  const ModelProgram& response_;
  const ModelColumns& data_;
};

std::string setup_problem(const Formula& formula, const ModelProgram& model,
                          const ModelColumns& data, const ModelFitOptions& options) {
  const auto count = static_cast<std::size_t>(model.parameters);
  if (options.parameters.size() != count) {
    return joined({"the options set ", std::to_string(options.parameters.size()),
                   " parameters for a model of ", std::to_string(count)});
  }
  for (std::size_t k = 0; k < count; ++k) {
    const ParameterSetup& setup = options.parameters[k];
    const std::string& name = formula.parameters[k];
    if (!std::isfinite(setup.start)) {
      return joined({"the start of ", name, " is not a finite number"});
    }
    if (!setup.fixed &&
        (std::isnan(setup.lower) || std::isnan(setup.upper) || setup.lower > setup.upper)) {
      return joined({"the bounds of ", name, " leave no value (", number_text(setup.lower), ":",
                     number_text(setup.upper), ")"});
    }
  }
  if (data.predictors.size() < static_cast<std::size_t>(model.predictors)) {
    return joined({"the model uses ", std::to_string(model.predictors),
                   " predictors, the data hold ", std::to_string(data.predictors.size())});
  }
  const std::size_t n = data.response.size();
  for (std::size_t j = 0; j < static_cast<std::size_t>(model.predictors); ++j) {
    if (data.predictors[j].size() != n) {
      return "the predictors and the response differ in length";
    }
  }
  if (!data.sigma.empty() && data.sigma.size() != n) {
    return "the standard deviations and the response differ in length";
  }
  return {};
}

std::string not_finite_message(const Formula& formula, const ModelProgram& model,
                               const ModelColumns& data, std::span<const double> b,
                               std::size_t point, bool at_start) {
  std::vector<double> x;
  for (std::size_t j = 0; j < static_cast<std::size_t>(model.predictors); ++j) {
    x.push_back(data.predictors[j][point]);
  }
  const ModelValue v = evaluate_model(model, b, x);
  const std::string where =
      joined({point_text(point), " ", point_values(formula, data, point, false),
              at_start ? " with the start values" : " at the solution"});
  if (!std::isfinite(v.value)) {
    return joined({"the model is not finite at ", where});
  }
  for (std::size_t k = 0; k < v.gradient.size(); ++k) {
    if (!std::isfinite(v.gradient[k])) {
      return joined({"the derivative of the model with respect to ", formula.parameters[k],
                     " is not finite at ", where});
    }
  }
  return joined({"the sum of squares overflows at ", where});
}

// λmax of a symmetric matrix in doubles.
double largest_eigenvalue(const Eigen::MatrixXd& a) {
  if (a.rows() == 0) {
    return 0.0;
  }
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(a, Eigen::EigenvaluesOnly);
  return eigen.eigenvalues().maxCoeff();
}

// The covariance and the figures that come with it, from the double-double
// sums at the solution over the parameters not held.
void summarise(ModelFit& fit, const Problem& p, const Sums& sums, const std::vector<double>& scale,
               const std::vector<bool>& held, bool absolute_sigma, const DataSums& data) {
  const std::size_t m = p.free.size();
  const auto count = fit.parameters.size();
  std::vector<std::size_t> e;
  for (std::size_t k = 0; k < m; ++k) {
    fit.held[p.free[k]] = held[k];
    if (!held[k]) {
      e.push_back(k);
    }
  }
  const std::size_t n = e.size();
  fit.estimated = static_cast<int>(n);
  fit.points = p.points;
  fit.freedom = static_cast<double>(p.points) - static_cast<double>(n);
  fit.sse = to_double(sums.sse);
  const DD sst = data.weighted_square - data.weighted * data.weighted / data.weight;
  fit.sst = std::max(0.0, to_double(sst));
  fit.r_squared = fit.sst > 0.0 ? 1.0 - fit.sse / fit.sst : kNaN;
  fit.residual_sd = fit.freedom > 0.0 ? std::sqrt(fit.sse / fit.freedom) : kNaN;
  fit.unscaled_covariance.assign(count * count, 0.0);
  fit.covariance.assign(count * count, 0.0);
  fit.standard_errors.assign(count, kNaN);
  fit.condition_number = kInfinity;

  std::vector<DD> h(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      h[i * n + j] = sums.jtj[e[i] * m + e[j]] * (1.0 / (scale[e[i]] * scale[e[j]]));
    }
  }
  const CholeskyDD factor = cholesky_dd(h, n, kRankLimit);
  if (!factor.ok) {
    if (fit.stop != FitStop::kIterationLimit) {
      fit.stop = FitStop::kSingular;
    }
    fit.covariance.assign(count * count, kNaN);
    fit.unscaled_covariance.assign(count * count, kNaN);
    return;
  }
  const std::vector<DD> inverse = cholesky_inverse(factor);
  const double variance = absolute_sigma ? 1.0 : (fit.freedom > 0.0 ? fit.sse / fit.freedom : kNaN);
  Eigen::MatrixXd unit(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
  Eigen::MatrixXd unit_inverse(unit.rows(), unit.cols());
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const double c = to_double(inverse[i * n + j]) / (scale[e[i]] * scale[e[j]]);
      const std::size_t a = p.free[e[i]];
      const std::size_t b = p.free[e[j]];
      fit.unscaled_covariance[a * count + b] = c;
      fit.covariance[a * count + b] = c * variance;
      const double di = std::sqrt(sums.jtj[e[i] * m + e[i]].hi);
      const double dj = std::sqrt(sums.jtj[e[j] * m + e[j]].hi);
      unit(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) =
          sums.jtj[e[i] * m + e[j]].hi / (di * dj);
      unit_inverse(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = c * di * dj;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t a = p.free[e[i]];
    fit.standard_errors[a] = std::sqrt(fit.covariance[a * count + a]);
  }
  fit.condition_number = std::sqrt(largest_eigenvalue(unit) * largest_eigenvalue(unit_inverse));
}

}  // namespace

ModelFit fit_model(const Formula& formula, const ModelColumns& data,
                   const ModelFitOptions& options) {
  ModelFit fit;
  const ModelProgram model = compile_model(formula);
  const ModelProgram response = compile_response(formula);
  const ModelProgram response_at = compile_response(formula, true);
  fit.message = setup_problem(formula, model, data, options);
  if (!fit.message.empty()) {
    fit.stop = FitStop::kBadSetup;
    return fit;
  }
  const auto count = static_cast<std::size_t>(model.parameters);
  fit.held.assign(count, false);
  Problem p{model,         response,   response_at, true, data,
            data.response, data.sigma, {},          0,    data.response.size()};
  for (std::size_t k = 0; k < count; ++k) {
    const ParameterSetup& setup = options.parameters[k];
    fit.parameters.push_back(setup.fixed ? setup.start
                                         : std::clamp(setup.start, setup.lower, setup.upper));
    if (!setup.fixed) {
      p.free.push_back(k);
      p.wanted |= std::uint64_t{1} << k;
    }
  }
  if (p.free.empty()) {
    fit.stop = FitStop::kBadSetup;
    fit.message = "every parameter is fixed: there is nothing to fit";
    return fit;
  }
  if (p.points == 0) {
    fit.stop = FitStop::kBadData;
    fit.message = "there are no points to fit";
    return fit;
  }
  DataPass data_pass(formula, response, data);
  p.plain_response = data_pass.plain();
  std::vector<double> target;
  std::vector<double> sigma;
  DataSums data_sums;
  if (!data_pass.run(target, sigma, data_sums, fit.message, fit.point)) {
    fit.stop = FitStop::kBadData;
    return fit;
  }
  if (!p.plain_response) {
    p.target = target;
    if (!data.sigma.empty()) {
      p.sigma = sigma;
    }
  }
  Solver solver(p, options, fit);
  solver.run();
  if (fit.stop == FitStop::kNotFinite) {
    fit.message =
        not_finite_message(formula, model, data, fit.parameters, fit.point, fit.iterations == 0);
    return fit;
  }
  summarise(fit, p, solver.sums(), solver.scale(), solver.held(), options.absolute_sigma,
            data_sums);
  return fit;
}

std::vector<double> interval_half_widths(const ModelFit& fit, double level, bool absolute_sigma) {
  const double factor = stats::interval_factor(level, fit.freedom, absolute_sigma);
  std::vector<double> widths;
  for (const double se : fit.standard_errors) {
    widths.push_back(factor * se);
  }
  return widths;
}

ModelValue evaluate_model(const ModelProgram& program, std::span<const double> parameters,
                          std::span<const double> predictors) {
  const auto count = static_cast<std::size_t>(program.parameters);
  const std::uint64_t all = count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  ModelEvaluator evaluator(program, all);
  evaluator.set_parameters(parameters);
  std::vector<const double*> columns;
  for (std::size_t j = 0; j < static_cast<std::size_t>(program.predictors); ++j) {
    columns.push_back(&predictors[j]);
  }
  evaluator.evaluate(columns, 1);
  ModelValue v;
  v.value = evaluator.values()[0];
  for (std::size_t k = 0; k < count; ++k) {
    const double* d = evaluator.derivative(static_cast<int>(k));
    v.gradient.push_back(d != nullptr ? d[0] : 0.0);
  }
  return v;
}

double mean_variance(const ModelFit& fit, std::span<const double> gradient) {
  const std::size_t count = fit.parameters.size();
  double sum = 0.0;
  for (std::size_t a = 0; a < count; ++a) {
    for (std::size_t b = 0; b < count; ++b) {
      sum += gradient[a] * fit.covariance[a * count + b] * gradient[b];
    }
  }
  return sum;
}

}  // namespace numerics
