// The basis: z = (u - shift) / half maps the points' range of u onto
// [-1, 1], and the columns are ψ_k = v^o T_k(z) for k < m, with v = u 2^-E
// (2^E at least max |u|) and o = 0 with the constant term, 1 without it.
// Since T_i T_j = (T_(i+j) + T_|i-j|) / 2, the normal matrix of this basis,
// G_jk = Σ w v^2o T_j T_k, comes from the 2m - 1 modified moments
// μ_i = Σ w v^2o T_i, so one pass over the points gives G and the right-hand
// side b_k = Σ w t ψ_k, all in double-double. G = L Lᵀ (Cholesky, in
// double-double) gives the solution a; each further pass computes the
// residuals r = t - Σ a_k ψ_k and g = Σ w r ψ_k, and a moves by G⁻¹ g until
// that no longer changes it (one pass for an ordinary problem). Then
// S(z) = Σ a_k T_k(z) is rewritten in powers of v and so of u, and
// (AᵀWA)⁻¹ = M G⁻¹ Mᵀ = (M L⁻ᵀ)(M L⁻ᵀ)ᵀ, M the change of basis, whose
// diagonal is a sum of squares and so keeps its digits.
//
// The first pass looks at the raw points only (no logarithms): counts,
// ranges of x and y for the four selections of points a model can make, and
// whether every value and weight is finite.
#include "numerics/linear_least_squares.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "numerics/double_double.h"
#include "numerics/linear_kernels.h"
#include "numerics/parallel_pass.h"

namespace stats {

namespace {

using DD = DoubleDouble;
using kernels::PointClass;
using kernels::Weight;

// A Cholesky pivot below this share of its diagonal entry means that the
// columns are dependent to the precision of the sums.
constexpr double kSingularPivot = 1e-28;
// A correction smaller than this share of the solution changes nothing.
constexpr double kConverged = 1e-27;
constexpr int kMaxRefinements = 4;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Selections of points: every point, x > 0, y > 0, both.
constexpr int kSelections = 4;
constexpr int kPositiveX = 1;
constexpr int kPositiveY = 2;

struct Extent {
  double low = kInfinity;
  double high = -kInfinity;

  void add(double value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
  void merge(const Extent& other) {
    low = std::min(low, other.low);
    high = std::max(high, other.high);
  }
  [[nodiscard]] bool empty() const { return low > high; }
};

struct Selection {
  std::size_t points = 0;
  Extent x;
  Extent positive_x;
  std::size_t nonpositive_x = 0;
  Extent y;
  Extent positive_y;
  std::size_t nonpositive_y = 0;

  void add(double xv, double yv) {
    ++points;
    x.add(xv);
    y.add(yv);
    if (xv > 0.0) {
      positive_x.add(xv);
    } else {
      ++nonpositive_x;
    }
    if (yv > 0.0) {
      positive_y.add(yv);
    } else {
      ++nonpositive_y;
    }
  }
  void merge(const Selection& other) {
    points += other.points;
    x.merge(other.x);
    positive_x.merge(other.positive_x);
    nonpositive_x += other.nonpositive_x;
    y.merge(other.y);
    positive_y.merge(other.positive_y);
    nonpositive_y += other.nonpositive_y;
  }
};

struct RangeSums {
  std::array<Selection, kSelections> selection{};
  std::size_t nonfinite = 0;

  void merge(const RangeSums& other) {
    for (int s = 0; s < kSelections; ++s) {
      selection[static_cast<std::size_t>(s)].merge(other.selection[static_cast<std::size_t>(s)]);
    }
    nonfinite += other.nonfinite;
  }
};

RangeSums range_of(const Points& points) {
  const bool weighted = !points.sigma.empty();
  return sum_chunks<RangeSums>(
      points.x.size(), [&](RangeSums& sums, std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) {
          const double x = points.x[p];
          const double y = points.y[p];
          bool finite = std::isfinite(x) && std::isfinite(y);
          if (weighted) {
            const double root = 1.0 / points.sigma[p];
            const double y_root = y / points.sigma[p];
            finite = finite && points.sigma[p] > 0.0 && std::isfinite(root * root) &&
                     std::isfinite(y_root * y_root);
          }
          if (!finite) {
            ++sums.nonfinite;
            continue;
          }
          const int selected = (x > 0.0 ? kPositiveX : 0) | (y > 0.0 ? kPositiveY : 0);
          for (int s = 0; s < kSelections; ++s) {
            if ((s & selected) == s) {
              sums.selection[static_cast<std::size_t>(s)].add(x, y);
            }
          }
        }
      });
}

// The values of ln v over a selection, ln taken as 0 where v <= 0.
Extent log_extent(const Extent& positive, std::size_t nonpositive) {
  Extent extent;
  if (!positive.empty()) {
    extent.add(std::log(positive.low));
    extent.add(std::log(positive.high));
  }
  if (nonpositive > 0) {
    extent.add(0.0);
  }
  return extent;
}

// Models fitted together: the same abscissa, weights and selection.
struct ClassKey {
  Abscissa abscissa = Abscissa::kX;
  bool intercept = true;
  Weight weight = Weight::kOne;
  int selection = 0;

  bool operator==(const ClassKey&) const = default;
};

ClassKey key_of(const Points& points, const LinearModel& model) {
  ClassKey key;
  key.abscissa = model.abscissa;
  key.intercept = model.intercept;
  const bool log_target = model.target == Target::kLogY;
  if (!points.sigma.empty()) {
    key.weight = log_target ? Weight::kYOverSigmaSquared : Weight::kInverseSigmaSquared;
  }
  const bool positive_x = model.defined_only && model.abscissa == Abscissa::kLogX;
  const bool positive_y =
      (model.defined_only && log_target) || key.weight == Weight::kYOverSigmaSquared;
  key.selection = (positive_x ? kPositiveX : 0) | (positive_y ? kPositiveY : 0);
  return key;
}

PointClass point_class(const Points& points, const ClassKey& key, const Selection& selected) {
  PointClass c;
  c.x = points.x.data();
  c.y = points.y.data();
  c.sigma = points.sigma.empty() ? nullptr : points.sigma.data();
  c.log_abscissa = key.abscissa == Abscissa::kLogX;
  c.intercept = key.intercept;
  c.weight = key.weight;
  c.need_positive_x = (key.selection & kPositiveX) != 0;
  c.need_positive_y = (key.selection & kPositiveY) != 0;
  const Extent u =
      c.log_abscissa ? log_extent(selected.positive_x, selected.nonpositive_x) : selected.x;
  if (u.empty()) {
    return c;  // no point: nothing will be fitted
  }
  c.shift = 0.5 * u.low + 0.5 * u.high;
  const double half = 0.5 * u.high - 0.5 * u.low;
  c.inverse_half = half > 0.0 ? 1.0 / half : 1.0;
  const double largest = std::max(std::abs(u.low), std::abs(u.high));
  c.exponent = largest > 0.0 ? std::ilogb(largest) + 1 : 0;
  return c;
}

// Every t of the selection the same (all 0 without the constant term).
bool constant_target(const Selection& selected, Target target, bool intercept) {
  const Extent t =
      target == Target::kY ? selected.y : log_extent(selected.positive_y, selected.nonpositive_y);
  return intercept ? t.low == t.high : t.low == 0.0 && t.high == 0.0;
}

// Lower-triangular L with G = L Lᵀ, both m x m row by row; false when a
// pivot is too small (dependent columns).
bool cholesky(const std::vector<DD>& g, int m, std::vector<DD>& l) {
  l.assign(static_cast<std::size_t>(m * m), DD{});
  const auto at = [m](int i, int j) { return static_cast<std::size_t>(i * m + j); };
  for (int j = 0; j < m; ++j) {
    DD pivot = g[at(j, j)];
    for (int k = 0; k < j; ++k) {
      pivot -= l[at(j, k)] * l[at(j, k)];
    }
    if (!(pivot.hi > kSingularPivot * g[at(j, j)].hi)) {
      return false;
    }
    const DD root = sqrt(pivot);
    l[at(j, j)] = root;
    for (int i = j + 1; i < m; ++i) {
      DD s = g[at(i, j)];
      for (int k = 0; k < j; ++k) {
        s -= l[at(i, k)] * l[at(j, k)];
      }
      l[at(i, j)] = s / root;
    }
  }
  return true;
}

// L y = b in place.
void forward_substitute(const std::vector<DD>& l, int m, DD* b) {
  for (int i = 0; i < m; ++i) {
    DD s = b[i];
    for (int k = 0; k < i; ++k) {
      s -= l[static_cast<std::size_t>(i * m + k)] * b[k];
    }
    b[i] = s / l[static_cast<std::size_t>(i * m + i)];
  }
}

// Lᵀ x = y in place.
void back_substitute(const std::vector<DD>& l, int m, DD* y) {
  for (int i = m - 1; i >= 0; --i) {
    DD s = y[i];
    for (int k = i + 1; k < m; ++k) {
      s -= l[static_cast<std::size_t>(k * m + i)] * y[k];
    }
    y[i] = s / l[static_cast<std::size_t>(i * m + i)];
  }
}

// G⁻¹ b in place.
void solve(const std::vector<DD>& l, int m, DD* b) {
  forward_substitute(l, m, b);
  back_substitute(l, m, b);
}

// Row j holds the coefficients of v^j of T_k(αv + β) in column k, with
// z = αv + β; m x m row by row.
std::vector<DD> power_form(const PointClass& c, int m) {
  const double alpha = std::ldexp(c.inverse_half, c.exponent);
  const DD beta = two_prod(-c.shift, c.inverse_half);
  std::vector<std::vector<DD>> p(static_cast<std::size_t>(m),
                                 std::vector<DD>(static_cast<std::size_t>(m)));
  p[0][0] = DD{1.0, 0.0};
  if (m > 1) {
    p[1][0] = beta;
    p[1][1] = DD{alpha, 0.0};
  }
  for (int k = 1; k + 1 < m; ++k) {
    for (int j = 0; j <= k + 1; ++j) {
      DD next = j <= k ? p[k][j] * beta : DD{};
      if (j >= 1) {
        next += p[k][j - 1] * alpha;
      }
      next = DD{2.0 * next.hi, 2.0 * next.lo};
      if (j <= k - 1) {
        next -= p[k - 1][j];
      }
      p[k + 1][j] = next;
    }
  }
  std::vector<DD> matrix(static_cast<std::size_t>(m * m));
  for (int k = 0; k < m; ++k) {
    for (int j = 0; j <= k; ++j) {
      matrix[static_cast<std::size_t>(j * m + k)] = p[k][j];
    }
  }
  return matrix;
}

double largest_eigenvalue(const Eigen::MatrixXd& matrix) {
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(matrix, Eigen::EigenvaluesOnly);
  return solver.eigenvalues().maxCoeff();
}

// The condition of the column-scaled design from its normal matrix N (the
// power sums, in doubles) and N⁻¹ (from the double-double solve): with
// D = diag(N), κ² = λmax(D^-½ N D^-½) λmax(D^½ N⁻¹ D^½).
double scaled_condition(const kernels::MomentSums& sums, const std::vector<DD>& inverse, int m) {
  Eigen::MatrixXd scaled(m, m);
  Eigen::MatrixXd scaled_inverse(m, m);
  for (int j = 0; j < m; ++j) {
    for (int k = 0; k < m; ++k) {
      const double norm = std::sqrt(sums.powers[2 * j] * sums.powers[2 * k]);
      scaled(j, k) = sums.powers[j + k] / norm;
      scaled_inverse(j, k) = to_double(inverse[static_cast<std::size_t>(j * m + k)]) * norm;
    }
  }
  if (!scaled.allFinite() || !scaled_inverse.allFinite()) {
    return kInfinity;
  }
  return std::sqrt(largest_eigenvalue(scaled) * largest_eigenvalue(scaled_inverse));
}

// One model while it is being solved.
struct Work {
  std::size_t index = 0;  // in the caller's list
  int target = 0;         // 0 for y, 1 for ln y
  int terms = 0;
  std::vector<DD> cholesky;
  std::array<DD, kMaxTerms> a{};
  DD sse;
  DD sst;
  bool converged = false;
};

// The statistics and the power form of a solved model.
void finish(const PointClass& c, const kernels::MomentSums& sums, const Work& work, bool intercept,
            LinearFit& fit) {
  const int m = work.terms;
  const auto size = static_cast<std::size_t>(m);
  DD sse = work.sse;
  if (sse.hi < 0.0) {
    sse = DD{};
  }
  fit.sse = to_double(sse);
  fit.sst = fit.constant_target ? 0.0 : to_double(work.sst);
  fit.r_squared = fit.sst > 0.0 ? to_double(DD{1.0, 0.0} - sse / work.sst) : kNaN;
  const int offset = intercept ? 0 : 1;
  // c'_j = Σ_k M_jk a_k, c_j = c'_j 2^(-E (j + o)).
  const std::vector<DD> change = power_form(c, m);
  fit.coefficients.assign(size, 0.0);
  for (int j = 0; j < m; ++j) {
    DD sum;
    for (int k = j; k < m; ++k) {
      sum += change[static_cast<std::size_t>(j * m + k)] * work.a[static_cast<std::size_t>(k)];
    }
    fit.coefficients[static_cast<std::size_t>(j)] =
        to_double(ldexp(sum, -c.exponent * (j + offset)));
  }
  // W = M L⁻ᵀ row by row (L wⱼ = row j of M), then (AᵀWA)⁻¹ = W Wᵀ.
  std::vector<DD> w(change);
  for (int j = 0; j < m; ++j) {
    forward_substitute(work.cholesky, m, &w[static_cast<std::size_t>(j * m)]);
  }
  std::vector<DD> inverse(size * size);
  fit.covariance.assign(size * size, 0.0);
  for (int j = 0; j < m; ++j) {
    for (int k = 0; k < m; ++k) {
      DD dot;
      for (int i = 0; i < m; ++i) {
        dot += w[static_cast<std::size_t>(j * m + i)] * w[static_cast<std::size_t>(k * m + i)];
      }
      inverse[static_cast<std::size_t>(j * m + k)] = dot;
      fit.covariance[static_cast<std::size_t>(j * m + k)] =
          to_double(ldexp(dot, -c.exponent * (j + k + 2 * offset)));
    }
  }
  fit.condition = scaled_condition(sums, inverse, m);
  fit.shift = c.shift;
  fit.inverse_half_width = c.inverse_half;
  fit.scale_exponent = c.exponent;
  fit.intercept = intercept;
  fit.chebyshev.resize(size);
  for (int k = 0; k < m; ++k) {
    fit.chebyshev[static_cast<std::size_t>(k)] = to_double(work.a[static_cast<std::size_t>(k)]);
  }
  fit.cholesky_inverse.assign(size * size, 0.0);
  for (int k = 0; k < m; ++k) {
    std::array<DD, kMaxTerms> column{};
    column[static_cast<std::size_t>(k)] = DD{1.0, 0.0};
    forward_substitute(work.cholesky, m, column.data());
    for (int i = 0; i < m; ++i) {
      fit.cholesky_inverse[static_cast<std::size_t>(i * m + k)] =
          to_double(column[static_cast<std::size_t>(i)]);
    }
  }
  fit.outcome = LinearOutcome::kOk;
}

// Residual passes for the models of `work` that have not converged, until
// each has (at most kMaxRefinements passes, at most
// kernels::kMaxResidualModels models a pass).
void refine(const PointClass& c, std::size_t count_points, const kernels::MomentSums& sums,
            std::vector<Work*>& work, std::span<LinearFit> fits) {
  for (int pass = 0; pass < kMaxRefinements; ++pass) {
    std::vector<Work*> open;
    for (Work* w : work) {
      if (!w->converged) {
        open.push_back(w);
      }
    }
    for (std::size_t first = 0; first < open.size(); first += kernels::kMaxResidualModels) {
      const std::size_t count =
          std::min<std::size_t>(kernels::kMaxResidualModels, open.size() - first);
      kernels::ResidualJob job;
      job.points = c;
      job.models = static_cast<int>(count);
      for (std::size_t i = 0; i < count; ++i) {
        const Work& w = *open[first + i];
        kernels::ResidualModel& model = job.model[i];
        model.target = w.target;
        model.terms = w.terms;
        std::copy(w.a.begin(), w.a.begin() + w.terms, model.a);
        model.mean_t = sums.weighted_t[w.target] / sums.weight;
      }
      const kernels::ResidualSums residual = sum_chunks<kernels::ResidualSums>(
          count_points, [&job](kernels::ResidualSums& part, std::size_t begin, std::size_t end) {
            kernels::sum_residuals(job, begin, end, part);
          });
      for (std::size_t i = 0; i < count; ++i) {
        Work& w = *open[first + i];
        const int m = w.terms;
        std::array<DD, kMaxTerms> step{};
        std::copy(residual.gradient[i], residual.gradient[i] + m, step.begin());
        solve(w.cholesky, m, step.data());
        DD decrease;
        double largest_step = 0.0;
        double largest = 0.0;
        for (int k = 0; k < m; ++k) {
          const auto kk = static_cast<std::size_t>(k);
          w.a[kk] += step[kk];
          decrease += step[kk] * residual.gradient[i][k];
          largest_step = std::max(largest_step, std::abs(step[kk].hi));
          largest = std::max(largest, std::abs(w.a[kk].hi));
        }
        w.sse = residual.sse[i] - decrease;
        w.sst = c.intercept ? residual.sst[i] : sums.weighted_tt[w.target];
        fits[w.index].refinements = pass + 1;
        w.converged = largest_step <= kConverged * largest || pass + 1 == kMaxRefinements;
      }
    }
  }
}

}  // namespace

std::vector<LinearFit> fit_linear_models(const Points& points,
                                         std::span<const LinearModel> models) {
  std::vector<LinearFit> fits(models.size());
  const RangeSums range = range_of(points);
  std::vector<bool> done(models.size(), false);
  for (std::size_t first = 0; first < models.size(); ++first) {
    if (done[first]) {
      continue;
    }
    const ClassKey key = key_of(points, models[first]);
    const Selection& selected = range.selection[static_cast<std::size_t>(key.selection)];
    const Selection& all = range.selection[0];
    const PointClass c = point_class(points, key, selected);
    std::vector<Work> work;
    kernels::MomentJob job;
    job.points = c;
    for (std::size_t i = first; i < models.size(); ++i) {
      if (done[i] || !(key_of(points, models[i]) == key)) {
        continue;
      }
      done[i] = true;
      const LinearModel& model = models[i];
      LinearFit& fit = fits[i];
      fit.points = selected.points;
      fit.nonpositive_x = model.abscissa == Abscissa::kLogX ? all.nonpositive_x : 0;
      fit.nonpositive_y = model.target == Target::kLogY ? all.nonpositive_y : 0;
      fit.constant_target = constant_target(selected, model.target, model.intercept);
      const int model_terms = model.intercept ? model.degree + 1 : model.degree;
      const int m = static_cast<int>(std::min<std::size_t>(
          static_cast<std::size_t>(std::clamp(model_terms, 0, kMaxTerms)), selected.points));
      if (range.nonfinite > 0) {
        fit.outcome = LinearOutcome::kNotFinite;
        continue;
      }
      if (m <= 0) {
        fit.outcome = LinearOutcome::kNoPoints;
        continue;
      }
      fit.terms = m;
      Work w;
      w.index = i;
      w.target = model.target == Target::kY ? 0 : 1;
      w.terms = m;
      work.push_back(std::move(w));
      job.last_moment = std::max(job.last_moment, 2 * (m - 1));
      job.rhs_terms[work.back().target] = std::max(job.rhs_terms[work.back().target], m);
    }
    if (work.empty()) {
      continue;
    }
    const kernels::MomentSums sums = sum_chunks<kernels::MomentSums>(
        points.x.size(), [&job](kernels::MomentSums& part, std::size_t begin, std::size_t end) {
          kernels::sum_moments(job, begin, end, part);
        });
    std::vector<Work*> solvable;
    for (Work& w : work) {
      LinearFit& fit = fits[w.index];
      const int m = w.terms;
      std::vector<DD> g(static_cast<std::size_t>(m * m));
      for (int j = 0; j < m; ++j) {
        for (int k = 0; k < m; ++k) {
          const DD sum = sums.moments[j + k] + sums.moments[std::abs(j - k)];
          g[static_cast<std::size_t>(j * m + k)] = DD{0.5 * sum.hi, 0.5 * sum.lo};
        }
      }
      fit.weight_sum = to_double(sums.weight);
      if (!cholesky(g, m, w.cholesky)) {
        fit.outcome = LinearOutcome::kSingular;
        fit.condition = kNaN;
        continue;
      }
      std::copy(sums.rhs[w.target], sums.rhs[w.target] + m, w.a.begin());
      solve(w.cholesky, m, w.a.data());
      solvable.push_back(&w);
    }
    refine(c, points.x.size(), sums, solvable, fits);
    for (Work* w : solvable) {
      finish(c, sums, *w, key.intercept, fits[w->index]);
    }
  }
  return fits;
}

LinearFit fit_linear(const Points& points, const LinearModel& model) {
  return std::move(fit_linear_models(points, std::span<const LinearModel>(&model, 1)).front());
}

namespace {

// The basis values ψ_k(u) in doubles.
void basis_values(const LinearFit& fit, double u, double* values) {
  const double z = (u - fit.shift) * fit.inverse_half_width;
  values[0] = 1.0;
  if (fit.terms > 1) {
    values[1] = z;
  }
  for (int k = 1; k + 1 < fit.terms; ++k) {
    values[k + 1] = 2.0 * z * values[k] - values[k - 1];
  }
  if (!fit.intercept) {
    const double v = std::ldexp(u, -fit.scale_exponent);
    for (int k = 0; k < fit.terms; ++k) {
      values[k] *= v;
    }
  }
}

}  // namespace

double fitted_value(const LinearFit& fit, double u) {
  if (fit.outcome != LinearOutcome::kOk) {
    return kNaN;
  }
  std::array<double, kMaxTerms> values{};
  basis_values(fit, u, values.data());
  double sum = 0.0;
  for (int k = 0; k < fit.terms; ++k) {
    sum += fit.chebyshev[static_cast<std::size_t>(k)] * values[static_cast<std::size_t>(k)];
  }
  return sum;
}

double mean_variance_factor(const LinearFit& fit, double u) {
  if (fit.outcome != LinearOutcome::kOk) {
    return kNaN;
  }
  std::array<double, kMaxTerms> values{};
  basis_values(fit, u, values.data());
  double sum = 0.0;
  const int m = fit.terms;
  for (int i = 0; i < m; ++i) {
    double row = 0.0;
    for (int k = 0; k <= i; ++k) {
      row += fit.cholesky_inverse[static_cast<std::size_t>(i * m + k)] *
             values[static_cast<std::size_t>(k)];
    }
    sum += row * row;
  }
  return sum;
}

}  // namespace stats
