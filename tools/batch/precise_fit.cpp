// Least squares by orthogonal factorisation instead of normal equations: the
// design matrix A (one row per point, one column per basis function) has its
// columns scaled to unit length and is factored as A S^-1 P = Q R with column
// pivoting. The solution is then refined once through the augmented system
// of the problem, its residuals computed in long double from basis values
// computed in long double. The power basis is built by repeated
// multiplication in long double, so x^k carries far less rounding than the
// double power function.
#include "tools/batch/precise_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "core/fit_models.h"
#include "fit/least_squares.h"

namespace batch {

namespace {

using Matrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<double, Eigen::Dynamic, 1>;
using Factorization = Eigen::ColPivHouseholderQR<Matrix>;

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();
constexpr int kRefinementSteps = 1;

struct Problem {
  std::span<const double> x;
  std::span<const double> y;
};

// A factored design matrix for one basis and number of terms, with the
// scale of each column (its length before scaling).
struct FactoredBasis {
  PreciseBasis basis = nullptr;
  int terms = 0;
  Vector scale;
  std::unique_ptr<Factorization> factorization;
  bool full_rank = false;
};

struct ModelFit {
  std::int16_t code = FIT_OK;
  Vector coefficients;  // the raw solution, `terms` entries
  double r_squared = 0.0;
  long double sse = 0.0L;
  Vector variance_factors;  // diagonal of (A^T A)^-1
};

FactoredBasis factor(const Problem& problem, PreciseBasis basis, int terms) {
  const auto n = static_cast<Eigen::Index>(problem.x.size());
  FactoredBasis result;
  result.basis = basis;
  result.terms = terms;
  Matrix design(n, terms);
  std::array<long double, kMaxPreciseDegree + 1> row{};
  for (Eigen::Index p = 0; p < n; ++p) {
    basis(problem.x[static_cast<std::size_t>(p)], terms, row.data());
    for (int k = 0; k < terms; ++k) {
      design(p, k) = static_cast<double>(row[static_cast<std::size_t>(k)]);
    }
  }
  result.scale = Vector::Ones(terms);
  for (int k = 0; k < terms; ++k) {
    const double length = design.col(k).stableNorm();
    if (length > 0.0 && std::isfinite(length)) {
      result.scale(k) = length;
      design.col(k) /= length;
    }
  }
  result.factorization = std::make_unique<Factorization>(design);
  result.full_rank = result.factorization->rank() == terms;
  return result;
}

Vector solve_scaled(const FactoredBasis& basis, const Vector& rhs) {
  return basis.factorization->solve(rhs).cwiseQuotient(basis.scale);
}

// One step of refinement of the least-squares solution c and its residual r
// through the augmented system [I A; A^T 0] [r; c] = [t; 0]: its residuals
//   f = t - r - A c and g = -A^T r
// are computed in long double, and the correction solves
//   dr + A dc = f, A^T dr = g
// with the factorisation B = A S^-1 P = Q R:
//   a = R^-T P^T S^-1 g, w = Q^T f, dy = R^-1 (w_top - a), w_top = a,
//   dr = Q w, dc = S^-1 P dy.
// Unlike a refinement of c alone, this also removes the error that grows
// with the square of the condition number times the size of the residual.
void refine(const Problem& problem, const FactoredBasis& basis, const std::vector<long double>& t,
            Vector& c, Vector& r) {
  const int m = basis.terms;
  const auto n = static_cast<Eigen::Index>(problem.x.size());
  const Factorization& qr = *basis.factorization;
  const auto& permutation = qr.colsPermutation().indices();

  Vector f(n);
  std::vector<long double> g(static_cast<std::size_t>(m), 0.0L);
  std::array<long double, kMaxPreciseDegree + 1> row{};
  for (Eigen::Index p = 0; p < n; ++p) {
    basis.basis(problem.x[static_cast<std::size_t>(p)], m, row.data());
    const auto residual = static_cast<long double>(r(p));
    long double predicted = 0.0L;
    for (int k = 0; k < m; ++k) {
      const long double a = row[static_cast<std::size_t>(k)];
      predicted += a * static_cast<long double>(c(k));
      g[static_cast<std::size_t>(k)] -= a * residual;
    }
    f(p) = static_cast<double>(t[static_cast<std::size_t>(p)] - residual - predicted);
  }
  Vector a(m);
  for (int i = 0; i < m; ++i) {
    const Eigen::Index column = permutation(i);
    a(i) = static_cast<double>(g[static_cast<std::size_t>(column)] /
                               static_cast<long double>(basis.scale(column)));
  }
  const auto r_upper = qr.matrixR().topLeftCorner(m, m).triangularView<Eigen::Upper>();
  a = r_upper.transpose().solve(a);
  Vector w = f;
  w.applyOnTheLeft(qr.householderQ().setLength(m).adjoint());
  const Vector dy = r_upper.solve(w.head(m) - a);
  w.head(m) = a;
  w.applyOnTheLeft(qr.householderQ().setLength(m));
  r += w;
  for (int i = 0; i < m; ++i) {
    const Eigen::Index column = permutation(i);
    c(column) += dy(i) / basis.scale(column);
  }
}

// t - A c at every point, in long double.
template <typename Each>
void for_each_residual(const Problem& problem, const FactoredBasis& basis,
                       const std::vector<long double>& t, const Vector& c, Each&& each) {
  std::array<long double, kMaxPreciseDegree + 1> row{};
  for (std::size_t p = 0; p < problem.x.size(); ++p) {
    basis.basis(problem.x[p], basis.terms, row.data());
    long double predicted = 0.0L;
    for (int k = 0; k < basis.terms; ++k) {
      predicted += row[static_cast<std::size_t>(k)] * static_cast<long double>(c(k));
    }
    each(p, t[p] - predicted);
  }
}

// Diagonal of (A^T A)^-1 from R: (A^T A)^-1 = S^-1 P R^-1 R^-T P^T S^-1.
Vector variance_factors(const FactoredBasis& basis) {
  const int m = basis.terms;
  const Factorization& qr = *basis.factorization;
  const Matrix r = qr.matrixR().topLeftCorner(m, m).triangularView<Eigen::Upper>();
  const Matrix r_inverse = r.triangularView<Eigen::Upper>().solve(Matrix::Identity(m, m));
  Vector factors(m);
  const auto& permutation = qr.colsPermutation().indices();
  for (int i = 0; i < m; ++i) {
    const Eigen::Index column = permutation(i);
    const double s = basis.scale(column);
    factors(column) = r_inverse.row(i).squaredNorm() / (s * s);
  }
  return factors;
}

ModelFit solve_model(const Problem& problem, const FactoredBasis& basis, PreciseTarget target_of) {
  const std::size_t n = problem.x.size();
  ModelFit fit;
  fit.coefficients = Vector::Zero(basis.terms);
  if (!basis.full_rank) {
    fit.code = FIT_ERR_SINGULAR;
    return fit;
  }
  std::vector<long double> t(n);
  Vector target(static_cast<Eigen::Index>(n));
  long double sum = 0.0L;
  for (std::size_t p = 0; p < n; ++p) {
    t[p] = target_of(problem.y[p]);
    target(static_cast<Eigen::Index>(p)) = static_cast<double>(t[p]);
    sum += t[p];
  }
  fit.coefficients = solve_scaled(basis, target);
  Vector residual(static_cast<Eigen::Index>(n));
  for_each_residual(problem, basis, t, fit.coefficients, [&](std::size_t p, long double e) {
    residual(static_cast<Eigen::Index>(p)) = static_cast<double>(e);
  });
  for (int step = 0; step < kRefinementSteps; ++step) {
    refine(problem, basis, t, fit.coefficients, residual);
  }
  for_each_residual(problem, basis, t, fit.coefficients,
                    [&](std::size_t /*p*/, long double e) { fit.sse += e * e; });

  const long double mean = sum / static_cast<long double>(n);
  long double spread = 0.0L;
  for (const long double value : t) {
    spread += (value - mean) * (value - mean);
  }
  fit.r_squared = spread == 0.0L ? 0.0 : static_cast<double>(1.0L - fit.sse / spread);
  fit.variance_factors = variance_factors(basis);
  return fit;
}

// Keeps the factored design matrices of one run, so that models sharing a
// basis (linear and exponential, logarithmic and power) factor it once.
class Solver {
 public:
  explicit Solver(const Problem& problem) : problem_(problem) {}

  ModelFit fit(const FitModelRow& model, int term_count) {
    const int terms =
        effective_term_count(problem_.x.size(), static_cast<std::int16_t>(term_count));
    if (terms == 0) {
      ModelFit none;
      none.code = FIT_ERR_SHAPE;
      return none;
    }
    return solve_model(problem_, basis(model.precise_basis, terms), model.precise_target);
  }

 private:
  const FactoredBasis& basis(PreciseBasis function, int terms) {
    for (const FactoredBasis& known : factored_) {
      if (known.basis == function && known.terms == terms) {
        return known;
      }
    }
    factored_.push_back(factor(problem_, function, terms));
    return factored_.back();
  }

  const Problem& problem_;
  std::vector<FactoredBasis> factored_;
};

// The number of terms of a model at a degree of up to kMaxPreciseDegree.
int terms_of(const FitModelRow& model, int poly_degree) {
  return fit_model(model, static_cast<std::uint8_t>(poly_degree)).term_count;
}

PreciseFit failed_fit(const FitModelRow* model, std::int16_t code, int term_count) {
  PreciseFit result;
  result.fit_state = model != nullptr ? model->fit_state : FIT_NONE;
  result.code = code;
  result.adjusted_r_squared = kUndefined;
  result.residual_sd = kUndefined;
  result.coefficients.assign(static_cast<std::size_t>(term_count), 0.0);
  result.standard_errors.assign(static_cast<std::size_t>(term_count), kUndefined);
  // As in the menu's fit, the back-transform applies to the zeros of a
  // failed fit too (B = e^0 = 1).
  if (model != nullptr && model->back_transform != nullptr && term_count > 0) {
    model->back_transform(result.coefficients.data());
  }
  return result;
}

PreciseFit store(const Problem& problem, const FitModelRow& model, int term_count,
                 const ModelFit& fit) {
  if (fit.code != FIT_OK) {
    return failed_fit(&model, fit.code == FIT_ERR_SHAPE ? FIT_ERR_SINGULAR : fit.code, term_count);
  }
  PreciseFit result;
  result.fit_state = model.fit_state;
  result.r_squared = fit.r_squared;
  const auto n = static_cast<double>(problem.x.size());
  const auto m = static_cast<double>(fit.coefficients.size());
  const bool has_freedom = n > m;
  const double variance =
      has_freedom ? static_cast<double>(fit.sse / static_cast<long double>(n - m)) : kUndefined;
  result.residual_sd = std::sqrt(variance);
  result.adjusted_r_squared =
      has_freedom ? 1.0 - (1.0 - fit.r_squared) * (n - 1.0) / (n - m) : kUndefined;
  result.coefficients.assign(static_cast<std::size_t>(term_count), 0.0);
  result.standard_errors.assign(static_cast<std::size_t>(term_count), kUndefined);
  for (Eigen::Index k = 0; k < fit.coefficients.size(); ++k) {
    result.coefficients[static_cast<std::size_t>(k)] = fit.coefficients(k);
    result.standard_errors[static_cast<std::size_t>(k)] =
        std::sqrt(variance * fit.variance_factors(k));
  }
  if (model.back_transform != nullptr) {
    model.back_transform(result.coefficients.data());
  }
  if (model.back_transform_errors != nullptr) {
    model.back_transform_errors(result.coefficients.data(), result.standard_errors.data());
  }
  return result;
}

PreciseFit fit_kind(const Problem& problem, FitType kind, int poly_degree) {
  Solver solver(problem);
  const FitModelRow* model = fit_model_row(kind);
  std::optional<ModelFit> kept;
  if (kind == FIT_BEST) {
    double best = 0.0;
    for (const FitModelRow& candidate : fit_models()) {
      ModelFit trial = solver.fit(candidate, terms_of(candidate, poly_degree));
      const double score = trial.code == FIT_OK ? trial.r_squared : 0.0;
      if (score > best) {
        best = score;
        model = &candidate;
        kept = std::move(trial);
      }
    }
  }
  if (model == nullptr) {
    return PreciseFit{};
  }
  const int term_count = terms_of(*model, poly_degree);
  if (!kept) {
    kept = solver.fit(*model, term_count);
  }
  return store(problem, *model, term_count, *kept);
}

}  // namespace

PreciseFit precise_fit(std::span<const double> x, std::span<const double> y, FitType kind,
                       int poly_degree) {
  poly_degree = std::clamp(poly_degree, 0, kMaxPreciseDegree);
  if (fit_model_row(kind) == nullptr && kind != FIT_BEST) {
    return PreciseFit{};
  }
  if (x.empty()) {
    PreciseFit none;
    none.fit_state = kind == FIT_BEST ? FIT_NONE : kind;
    return none;
  }
  const Problem problem{x, y};
  try {
    return fit_kind(problem, kind, poly_degree);
  } catch (const std::bad_alloc&) {
    const FitModelRow* model = fit_model_row(kind);
    return failed_fit(model, FIT_ERR_NO_MEMORY,
                      model != nullptr ? terms_of(*model, poly_degree) : 0);
  }
}

}  // namespace batch
