// Weighted linear least squares of the fit models: a target t (y or ln y)
// fitted as a polynomial in an abscissa u (x or ln x), t ≈ Σ c_j u^j, with
// or without the constant term, each point weighted by w (1, or 1/σ²).
//
// The polynomial is solved in the basis of the Chebyshev polynomials of u
// mapped onto [-1, 1], whose columns are nearly orthogonal for any data, so
// that the solve itself is well conditioned. Every sum over the points (the
// normal matrix in that basis, from the modified moments Σ w T_i, the
// right-hand side, the residuals) is kept in double-double arithmetic, and
// the solution is refined from its residuals until a correction no longer
// changes it; the change to powers of u is made in double-double too. The
// result is the exact least-squares solution of the points as given (their
// doubles) to about 2^-104 times the condition of the problem, and the
// statistics (sums of squares, covariance) likewise. The sums run on every
// core, in chunks merged in a fixed order, so the result does not depend on
// the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace stats {

inline constexpr int kMaxDegree = 20;
inline constexpr int kMaxTerms = kMaxDegree + 1;

// u = x, or ln x (0 where x <= 0, as in the menu's models).
enum class Abscissa : std::uint8_t { kX, kLogX };
// t = y, or ln y (0 where y <= 0, as in the menu's models).
enum class Target : std::uint8_t { kY, kLogY };

struct Points {
  std::span<const double> x;
  std::span<const double> y;
  // Empty: every point has weight 1. Else the standard deviation of each y,
  // positive; the weight is 1/σ², or (y/σ)² for the ln y target (σ/y is the
  // standard deviation of ln y), and 0 for a point whose y <= 0 there.
  std::span<const double> sigma;
};

struct LinearModel {
  Abscissa abscissa = Abscissa::kX;
  Target target = Target::kY;
  int degree = 1;  // 0 to kMaxDegree; at least 1 without the constant term
  bool intercept = true;
  // Leaves out the points where a logarithm of the model is undefined
  // (x <= 0 for ln x, y <= 0 for ln y) instead of taking it as 0.
  bool defined_only = false;
};

enum class LinearOutcome : std::uint8_t {
  kOk,
  kNoPoints,   // no point with a positive weight, or no term to fit
  kSingular,   // the columns are linearly dependent on the points
  kNotFinite,  // a value of u, t or w is not finite
};

struct LinearFit {
  LinearOutcome outcome = LinearOutcome::kNoPoints;
  // Terms fitted: those of the model, but never more than the points.
  int terms = 0;
  // Entry j multiplies u^j, or u^(j+1) without the constant term; `terms`
  // entries.
  std::vector<double> coefficients;
  // (AᵀWA)⁻¹ of the design A (one column per term), terms x terms, row by
  // row: the covariance of the coefficients for unit weights' variance.
  std::vector<double> covariance;
  double sse = 0.0;  // Σ w r²
  // Σ w (t - t̄)² with the constant term (t̄ the weighted mean), Σ w t²
  // without it; 0 exactly when every t is the same (or 0).
  double sst = 0.0;
  bool constant_target = false;
  // 1 - sse / sst, from the double-double sums; NaN when sst is 0.
  double r_squared = 0.0;
  double weight_sum = 0.0;
  std::size_t points = 0;  // with a positive weight
  // Points whose x <= 0 (ln x taken as 0) and whose y <= 0 (ln y taken as 0,
  // or left out by a zero weight), for the models that take logarithms.
  std::size_t nonpositive_x = 0;
  std::size_t nonpositive_y = 0;
  // The 2-norm condition number of the design with its columns scaled to
  // unit length (in the weighted norm); NaN when the fit failed.
  double condition = 0.0;
  // The refinement passes made after the first solve.
  int refinements = 0;

  // The solution in the Chebyshev basis, for evaluating the fitted value and
  // its variance at any u without the cancellation of the power form.
  double shift = 0.0;
  double inverse_half_width = 1.0;
  int scale_exponent = 0;
  bool intercept = true;
  std::vector<double> chebyshev;         // terms entries
  std::vector<double> cholesky_inverse;  // L⁻¹ of the basis's normal matrix L Lᵀ, row by row
};

// Fits `model` to the points (x and y of the same length; sigma empty or of
// that length).
LinearFit fit_linear(const Points& points, const LinearModel& model);
// Fits several models at once, one result per model in their order: models
// with the same abscissa, weights and points (a best fit's linear,
// exponential and polynomial models, say) share their passes over the
// points. The results are those of fit_linear to the bit.
std::vector<LinearFit> fit_linear_models(const Points& points, std::span<const LinearModel> models);

// The fitted t at u.
double fitted_value(const LinearFit& fit, double u);
// ψ(u)ᵀ (AᵀWA)⁻¹ ψ(u) for the basis values ψ(u) at u: the variance of the
// fitted t at u for unit weights' variance.
double mean_variance_factor(const LinearFit& fit, double u);

}  // namespace stats
