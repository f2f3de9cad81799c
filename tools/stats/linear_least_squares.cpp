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
#include "tools/stats/linear_least_squares.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "tools/stats/double_double.h"
#include "tools/stats/parallel_chunks.h"

namespace stats {

namespace {

using DD = DoubleDouble;

constexpr int kMaxMoments = 2 * kMaxTerms - 1;
// A Cholesky pivot below this share of its diagonal entry means that the
// columns are dependent to the precision of the sums.
constexpr double kSingularPivot = 1e-28;
// A correction smaller than this share of the solution changes nothing.
constexpr double kConverged = 1e-27;
constexpr int kMaxRefinements = 4;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Sample {
  double u;
  double t;
  double w;
};

template <Abscissa A, Target T, bool Weighted>
Sample sample(const Points& points, bool defined_only, std::size_t p) {
  const double x = points.x[p];
  const double y = points.y[p];
  Sample s{};
  const bool undefined = (A == Abscissa::kLogX && !(x > 0.0)) || (T == Target::kLogY && !(y > 0.0));
  if (defined_only && undefined) {
    return Sample{0.0, 0.0, 0.0};
  }
  if constexpr (A == Abscissa::kX) {
    s.u = x;
  } else {
    s.u = x > 0.0 ? std::log(x) : 0.0;
  }
  if constexpr (T == Target::kY) {
    s.t = y;
  } else {
    s.t = y > 0.0 ? std::log(y) : 0.0;
  }
  if constexpr (!Weighted) {
    s.w = 1.0;
  } else if constexpr (T == Target::kY) {
    const double root = 1.0 / points.sigma[p];
    s.w = root * root;
  } else {
    const double root = y > 0.0 ? y / points.sigma[p] : 0.0;
    s.w = root * root;
  }
  return s;
}

bool finite(const Sample& s) {
  return std::isfinite(s.u) && std::isfinite(s.t) && std::isfinite(s.w);
}

struct RangeSums {
  std::size_t points = 0;
  std::size_t nonfinite = 0;
  std::size_t nonpositive_x = 0;
  std::size_t nonpositive_y = 0;
  double u_min = kInfinity;
  double u_max = -kInfinity;
  double t_min = kInfinity;
  double t_max = -kInfinity;
  DD weight;
  DD weighted_t;

  void merge(const RangeSums& other) {
    points += other.points;
    nonfinite += other.nonfinite;
    nonpositive_x += other.nonpositive_x;
    nonpositive_y += other.nonpositive_y;
    u_min = std::min(u_min, other.u_min);
    u_max = std::max(u_max, other.u_max);
    t_min = std::min(t_min, other.t_min);
    t_max = std::max(t_max, other.t_max);
    weight += other.weight;
    weighted_t += other.weighted_t;
  }
};

struct MomentSums {
  std::array<DD, kMaxMoments> moments{};
  std::array<DD, kMaxTerms> rhs{};
  // Σ w v^(i + 2o) in doubles, for the condition number only.
  std::array<double, kMaxMoments> powers{};
  DD weighted_tt;

  void merge(const MomentSums& other) {
    for (int i = 0; i < kMaxMoments; ++i) {
      moments[i] += other.moments[i];
      powers[i] += other.powers[i];
    }
    for (int k = 0; k < kMaxTerms; ++k) {
      rhs[k] += other.rhs[k];
    }
    weighted_tt += other.weighted_tt;
  }
};

struct ResidualSums {
  std::array<DD, kMaxTerms> gradient{};
  DD sse;
  DD sst;

  void merge(const ResidualSums& other) {
    for (int k = 0; k < kMaxTerms; ++k) {
      gradient[k] += other.gradient[k];
    }
    sse += other.sse;
    sst += other.sst;
  }
};

// How u maps onto the basis.
struct Mapping {
  double shift = 0.0;
  double inverse_half = 1.0;
  int exponent = 0;  // E: v = u 2^-E
  int offset = 0;    // o
  int terms = 0;     // m

  [[nodiscard]] DD z(double u) const { return two_sum(u, -shift) * inverse_half; }
  [[nodiscard]] double v(double u) const { return std::ldexp(u, -exponent); }
};

Mapping mapping_of(const RangeSums& range, bool intercept, int terms) {
  Mapping map;
  map.shift = 0.5 * range.u_min + 0.5 * range.u_max;
  const double half = 0.5 * range.u_max - 0.5 * range.u_min;
  map.inverse_half = half > 0.0 ? 1.0 / half : 1.0;
  const double largest = std::max(std::abs(range.u_min), std::abs(range.u_max));
  map.exponent = largest > 0.0 ? std::ilogb(largest) + 1 : 0;
  map.offset = intercept ? 0 : 1;
  map.terms = terms;
  return map;
}

// T_0(z) .. T_last(z) in double-double.
void chebyshev_values(DD z, int last, DD* values) {
  values[0] = DD{1.0, 0.0};
  if (last >= 1) {
    values[1] = z;
  }
  const DD twice_z{2.0 * z.hi, 2.0 * z.lo};
  for (int k = 1; k < last; ++k) {
    values[k + 1] = twice_z * values[k] - values[k - 1];
  }
}

template <Abscissa A, Target T, bool Weighted>
class Kernel {
 public:
  Kernel(const Points& points, const LinearModel& model)
      : points_(points), intercept_(model.intercept), defined_only_(model.defined_only) {}

  [[nodiscard]] RangeSums range() const {
    return sum_chunks<RangeSums>(points_.x.size(),
                                 [this](RangeSums& sums, std::size_t begin, std::size_t end) {
                                   for (std::size_t p = begin; p < end; ++p) {
                                     add_range(sums, p);
                                   }
                                 });
  }

  [[nodiscard]] MomentSums moments(const Mapping& map) const {
    return sum_chunks<MomentSums>(points_.x.size(),
                                  [&](MomentSums& sums, std::size_t begin, std::size_t end) {
                                    for (std::size_t p = begin; p < end; ++p) {
                                      add_moments(sums, map, p);
                                    }
                                  });
  }

  [[nodiscard]] ResidualSums residuals(const Mapping& map, const DD* a, DD mean_t) const {
    return sum_chunks<ResidualSums>(points_.x.size(),
                                    [&](ResidualSums& sums, std::size_t begin, std::size_t end) {
                                      for (std::size_t p = begin; p < end; ++p) {
                                        add_residual(sums, map, a, mean_t, p);
                                      }
                                    });
  }

 private:
  void add_range(RangeSums& sums, std::size_t p) const {
    if constexpr (A == Abscissa::kLogX) {
      sums.nonpositive_x += points_.x[p] > 0.0 ? 0 : 1;
    }
    if constexpr (T == Target::kLogY) {
      sums.nonpositive_y += points_.y[p] > 0.0 ? 0 : 1;
    }
    const Sample s = sample<A, T, Weighted>(points_, defined_only_, p);
    if (!finite(s)) {
      ++sums.nonfinite;
      return;
    }
    if (s.w <= 0.0) {
      return;
    }
    ++sums.points;
    sums.u_min = std::min(sums.u_min, s.u);
    sums.u_max = std::max(sums.u_max, s.u);
    sums.t_min = std::min(sums.t_min, s.t);
    sums.t_max = std::max(sums.t_max, s.t);
    sums.weight += s.w;
    sums.weighted_t += weighted(s.t, s.w);
  }

  // w a, exactly.
  static DD weighted(double a, double w) {
    if constexpr (Weighted) {
      return two_prod(a, w);
    } else {
      return DD{a, 0.0};
    }
  }
  static DD weighted(DD a, double w) {
    if constexpr (Weighted) {
      return a * w;
    } else {
      return a;
    }
  }

  void add_moments(MomentSums& sums, const Mapping& map, std::size_t p) const {
    const Sample s = sample<A, T, Weighted>(points_, defined_only_, p);
    if (!(s.w > 0.0)) {
      return;
    }
    std::array<DD, kMaxMoments> values;
    const int last = 2 * (map.terms - 1);
    chebyshev_values(map.z(s.u), last, values.data());
    const double v = map.v(s.u);
    // The weight of the moments, w v^2o, and of the right-hand side, w t v^o.
    DD moment_weight = weighted(DD{1.0, 0.0}, s.w);
    DD rhs_weight = weighted(s.t, s.w);
    if (!intercept_) {
      moment_weight = weighted(two_prod(v, v), s.w);
      rhs_weight = rhs_weight * v;
    }
    for (int i = 0; i <= last; ++i) {
      sums.moments[i] += intercept_ && !Weighted ? values[i] : values[i] * moment_weight;
    }
    for (int k = 0; k < map.terms; ++k) {
      sums.rhs[k] += values[k] * rhs_weight;
    }
    sums.weighted_tt += weighted(two_prod(s.t, s.t), s.w);
    const double power_weight = intercept_ ? s.w : s.w * v * v;
    double power = power_weight;
    for (int i = 0; i <= last; ++i) {
      sums.powers[i] += power;
      power *= v;
    }
  }

  void add_residual(ResidualSums& sums, const Mapping& map, const DD* a, DD mean_t,
                    std::size_t p) const {
    const Sample s = sample<A, T, Weighted>(points_, defined_only_, p);
    if (!(s.w > 0.0)) {
      return;
    }
    std::array<DD, kMaxTerms> values;
    chebyshev_values(map.z(s.u), map.terms - 1, values.data());
    DD fitted;
    for (int k = 0; k < map.terms; ++k) {
      fitted += a[k] * values[k];
    }
    const double v = map.v(s.u);
    if (!intercept_) {
      fitted = fitted * v;
    }
    const DD r = DD{s.t, 0.0} - fitted;
    DD weighted_r = weighted(r, s.w);
    sums.sse += weighted_r * r;
    if (!intercept_) {
      weighted_r = weighted_r * v;
    }
    for (int k = 0; k < map.terms; ++k) {
      sums.gradient[k] += values[k] * weighted_r;
    }
    if (intercept_) {
      const DD deviation = DD{s.t, 0.0} - mean_t;
      sums.sst += weighted(deviation * deviation, s.w);
    }
  }

  const Points& points_;
  bool intercept_;
  bool defined_only_;
};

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

// Row j holds the coefficients of v^0 .. v^(m-1) of T_k(αv + β) in column
// k, with z = αv + β; m x m row by row.
std::vector<DD> power_form(const Mapping& map) {
  const int m = map.terms;
  const double alpha = std::ldexp(map.inverse_half, map.exponent);
  const DD beta = two_prod(-map.shift, map.inverse_half);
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
double scaled_condition(const MomentSums& sums, const std::vector<DD>& inverse, int m) {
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

template <Abscissa A, Target T, bool Weighted>
LinearFit fit_with(const Points& points, const LinearModel& model) {
  const Kernel<A, T, Weighted> kernel(points, model);
  LinearFit fit;
  const RangeSums range = kernel.range();
  fit.points = range.points;
  fit.nonpositive_x = range.nonpositive_x;
  fit.nonpositive_y = range.nonpositive_y;
  fit.weight_sum = to_double(range.weight);
  const int model_terms = model.intercept ? model.degree + 1 : model.degree;
  const int m = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(std::max(model_terms, 0)), range.points));
  if (range.nonfinite > 0) {
    fit.outcome = LinearOutcome::kNotFinite;
    return fit;
  }
  if (m <= 0) {
    fit.outcome = LinearOutcome::kNoPoints;
    return fit;
  }
  const Mapping map = mapping_of(range, model.intercept, m);
  const MomentSums sums = kernel.moments(map);
  const auto size = static_cast<std::size_t>(m);
  std::vector<DD> g(size * size);
  for (int j = 0; j < m; ++j) {
    for (int k = 0; k < m; ++k) {
      const DD sum = sums.moments[j + k] + sums.moments[std::abs(j - k)];
      g[static_cast<std::size_t>(j * m + k)] = DD{0.5 * sum.hi, 0.5 * sum.lo};
    }
  }
  fit.terms = m;
  fit.constant_target =
      model.intercept ? range.t_min == range.t_max : range.t_min == 0.0 && range.t_max == 0.0;
  std::vector<DD> l;
  if (!cholesky(g, m, l)) {
    fit.outcome = LinearOutcome::kSingular;
    fit.condition = kNaN;
    return fit;
  }
  std::array<DD, kMaxTerms> a{};
  std::copy(sums.rhs.begin(), sums.rhs.begin() + m, a.begin());
  solve(l, m, a.data());

  const DD mean_t = range.weighted_t / range.weight;
  DD sse;
  DD sst = model.intercept ? DD{} : sums.weighted_tt;
  for (int pass = 0; pass < kMaxRefinements; ++pass) {
    const ResidualSums residual = kernel.residuals(map, a.data(), mean_t);
    std::array<DD, kMaxTerms> step = residual.gradient;
    solve(l, m, step.data());
    DD decrease;
    double largest_step = 0.0;
    double largest = 0.0;
    for (int k = 0; k < m; ++k) {
      a[k] += step[k];
      decrease += step[k] * residual.gradient[k];
      largest_step = std::max(largest_step, std::abs(step[k].hi));
      largest = std::max(largest, std::abs(a[k].hi));
    }
    sse = residual.sse - decrease;
    if (model.intercept) {
      sst = residual.sst;
    }
    fit.refinements = pass + 1;
    if (largest_step <= kConverged * largest) {
      break;
    }
  }
  if (sse.hi < 0.0) {
    sse = DD{};
  }
  fit.sse = to_double(sse);
  fit.sst = fit.constant_target ? 0.0 : to_double(sst);
  fit.r_squared = fit.sst > 0.0 ? to_double(DD{1.0, 0.0} - sse / sst) : kNaN;

  // The power form: c'_j = Σ_k M_jk a_k, c_j = c'_j 2^(-E (j + o)).
  const std::vector<DD> change = power_form(map);
  fit.coefficients.assign(size, 0.0);
  for (int j = 0; j < m; ++j) {
    DD c;
    for (int k = j; k < m; ++k) {
      c += change[static_cast<std::size_t>(j * m + k)] * a[k];
    }
    fit.coefficients[static_cast<std::size_t>(j)] =
        to_double(ldexp(c, -map.exponent * (j + map.offset)));
  }
  // W = M L⁻ᵀ row by row (L wⱼ = row j of M), then (AᵀWA)⁻¹ = W Wᵀ.
  std::vector<DD> w(change);
  for (int j = 0; j < m; ++j) {
    forward_substitute(l, m, &w[static_cast<std::size_t>(j * m)]);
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
          to_double(ldexp(dot, -map.exponent * (j + k + 2 * map.offset)));
    }
  }
  fit.condition = scaled_condition(sums, inverse, m);

  fit.shift = map.shift;
  fit.inverse_half_width = map.inverse_half;
  fit.scale_exponent = map.exponent;
  fit.intercept = model.intercept;
  fit.chebyshev.resize(size);
  for (int k = 0; k < m; ++k) {
    fit.chebyshev[static_cast<std::size_t>(k)] = to_double(a[k]);
  }
  // L⁻¹, column by column.
  fit.cholesky_inverse.assign(size * size, 0.0);
  for (int k = 0; k < m; ++k) {
    std::array<DD, kMaxTerms> column{};
    column[k] = DD{1.0, 0.0};
    forward_substitute(l, m, column.data());
    for (int i = 0; i < m; ++i) {
      fit.cholesky_inverse[static_cast<std::size_t>(i * m + k)] = to_double(column[i]);
    }
  }
  fit.outcome = LinearOutcome::kOk;
  return fit;
}

template <Abscissa A, Target T>
LinearFit fit_target(const Points& points, const LinearModel& model) {
  return points.sigma.empty() ? fit_with<A, T, false>(points, model)
                              : fit_with<A, T, true>(points, model);
}

template <Abscissa A>
LinearFit fit_abscissa(const Points& points, const LinearModel& model) {
  return model.target == Target::kY ? fit_target<A, Target::kY>(points, model)
                                    : fit_target<A, Target::kLogY>(points, model);
}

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

LinearFit fit_linear(const Points& points, const LinearModel& model) {
  return model.abscissa == Abscissa::kX ? fit_abscissa<Abscissa::kX>(points, model)
                                        : fit_abscissa<Abscissa::kLogX>(points, model);
}

double fitted_value(const LinearFit& fit, double u) {
  if (fit.outcome != LinearOutcome::kOk) {
    return kNaN;
  }
  std::array<double, kMaxTerms> values{};
  basis_values(fit, u, values.data());
  double sum = 0.0;
  for (int k = 0; k < fit.terms; ++k) {
    sum += fit.chebyshev[static_cast<std::size_t>(k)] * values[k];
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
      row += fit.cholesky_inverse[static_cast<std::size_t>(i * m + k)] * values[k];
    }
    sum += row * row;
  }
  return sum;
}

}  // namespace stats
