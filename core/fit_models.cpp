// The model table and the functions its rows name. A new model is a new row
// here (with its FitType code in codes.h).
#include "core/fit_models.h"

#include <array>
#include <cmath>

namespace {

// --- Curves through the stored coefficients: B is entry 0, A is entry 1,
// A_k is entry k.

bool linear_curve(const double* c, int /*degree*/, double u, double& y) {
  y = c[1] * u + c[0];
  return true;
}

bool exponential_curve(const double* c, int /*degree*/, double u, double& y) {
  // c[0] is already e^c0, because exp_of_constant has run on the solution, so it multiplies here.
  // Passing the raw solution would give a wrong curve: a raw c0 of ln 2 must arrive as 2, which is
  // then y at u = 0.
  y = c[0] * std::exp(c[1] * u);
  return true;
}

bool logarithmic_curve(const double* c, int /*degree*/, double u, double& y) {
  // Written as a negation so that a NaN is refused along with zero and negative u. On false, y
  // keeps whatever the caller had in it.
  if (!(u > 0.0)) {
    return false;
  }
  y = c[1] * std::log(u) + c[0];
  return true;
}

bool power_curve(const double* c, int /*degree*/, double u, double& y) {
  if (!(u > 0.0)) {
    return false;
  }
  y = c[0] * std::pow(u, c[1]);
  return true;
}

#ifdef QUORVEX_TEST_SIXTH_MODEL
// ln y quadratic in x: A_0 e^(A_1 u + A_2 u²), defined for every u.
bool gaussian_curve(const double* c, int /*degree*/, double u, double& y) {
  y = c[0] * std::exp(c[1] * u + c[2] * u * u);
  return true;
}
#endif

// Summed from k = 0 upward, each term by the general power function; defined
// for every u (at 0 the power 0^0 is 1, so the value is A_0).
bool polynomial_curve(const double* c, int degree, double u, double& y) {
  double sum = 0.0;
  // The bound is inclusive, so c must hold degree + 1 entries. With c = {1, 2, 3}, degree 2 and u
  // = 2 the sum goes 1, 5, 17. Another order of summation can change the last digits.
  for (int k = 0; k <= degree; ++k) {
    sum = c[k] * std::pow(u, static_cast<double>(k)) + sum;
  }
  y = sum;
  return true;
}

// --- Back-transforms.

void exp_of_constant(double* coefficients) { coefficients[0] = std::exp(coefficients[0]); }

// The standard error of B = e^c0 is B times that of c0.
void exp_of_constant_errors(const double* coefficients, double* errors) {
  // First-order propagation: a small change d in c0 changes e^c0 by about e^c0 times d. It needs
  // the stored B, so exp_of_constant has to run first; B = 2 with a raw error of 0.1 gives 0.2.
  // The error of A stays, since A is stored as solved.
  errors[0] *= coefficients[0];
}

// Code page 437: 0xF9 is the dot operator, 0xE4 sigma, 0xFC superscript n,
// 0xFD superscript 2.
constexpr auto kModels = std::to_array<FitModelRow>({
    {.fit_state = FIT_LINEAR,
     .name = "linear",
     .basis = basis_power,
     .transform = transform_identity,
     .fixed_terms = 2,
     .back_transform = nullptr,
     .back_transform_errors = nullptr,
     .curve = linear_curve,
     .straight_line = true,
     .abscissa = FitAbscissa::kX,
     .target = FitTarget::kY,
     .equation_box = "\ny = A\xF9x + B",
     .equation = "y = A∙x + B",
     .coefficient_names = CoefficientNames::kAThenB},
    {.fit_state = FIT_EXPONENTIAL,
     .name = "exponential",
     .basis = basis_power,
     .transform = transform_log,
     .fixed_terms = 2,
     .back_transform = exp_of_constant,
     .back_transform_errors = exp_of_constant_errors,
     .curve = exponential_curve,
     .straight_line = false,
     .abscissa = FitAbscissa::kX,
     .target = FitTarget::kLogY,
     .equation_box = "       Ax\ny = B\xF9"
                     "e",
     .equation = "y = B∙e^(A∙x)",
     .coefficient_names = CoefficientNames::kAThenB},
    {.fit_state = FIT_LOGARITHMIC,
     .name = "logarithmic",
     .basis = basis_log,
     .transform = transform_identity,
     .fixed_terms = 2,
     .back_transform = nullptr,
     .back_transform_errors = nullptr,
     .curve = logarithmic_curve,
     .straight_line = false,
     .abscissa = FitAbscissa::kLogX,
     .target = FitTarget::kY,
     .equation_box = "\ny = A\xF9ln(x) + B",
     .equation = "y = A∙ln(x) + B",
     .coefficient_names = CoefficientNames::kAThenB},
    {.fit_state = FIT_POWER,
     .name = "power",
     .basis = basis_log,
     .transform = transform_log,
     .fixed_terms = 2,
     .back_transform = exp_of_constant,
     .back_transform_errors = exp_of_constant_errors,
     .curve = power_curve,
     .straight_line = false,
     .abscissa = FitAbscissa::kLogX,
     .target = FitTarget::kLogY,
     .equation_box = "       A\ny = B\xF9x",
     .equation = "y = B∙x^A",
     .coefficient_names = CoefficientNames::kAThenB},
    {.fit_state = FIT_POLYNOMIAL,
     .name = "polynomial",
     .basis = basis_power,
     .transform = transform_identity,
     .fixed_terms = 0,
     .back_transform = nullptr,
     .back_transform_errors = nullptr,
     .curve = polynomial_curve,
     .straight_line = false,
     .abscissa = FitAbscissa::kX,
     .target = FitTarget::kY,
     .equation_box = "\ny = \xE4 A\xF9x\xFC\n    \xFC  \xFC",
     .equation = "y = Σ A_n∙x^n",
     .coefficient_names = CoefficientNames::kIndexed},
#ifdef QUORVEX_TEST_SIXTH_MODEL
    // A sixth row for the build with the CMake option QUORVEX_TEST_SIXTH_MODEL
    // alone: its tests hold that the fits, the precise solver and the batch
    // tool's reports take a new row of the table and nothing else. The main
    // menu's plot-type column has no room for it.
    {.fit_state = 6,
     .name = "gaussian",
     .basis = basis_power,
     .transform = transform_log,
     .fixed_terms = 3,
     .back_transform = exp_of_constant,
     .back_transform_errors = exp_of_constant_errors,
     .curve = gaussian_curve,
     .straight_line = false,
     .abscissa = FitAbscissa::kX,
     .target = FitTarget::kLogY,
     .equation_box = "         A\xF9x + A\xF9x\xFD\ny = A\xF9"
                     "e",
     .equation = "y = A_0∙e^(A_1∙x + A_2∙x²)",
     .coefficient_names = CoefficientNames::kIndexed},
#endif
});

}  // namespace

double basis_power(double x, std::int16_t k) {
  if (k == 0) {
    return 1.0;
  }
  return std::pow(x, static_cast<double>(k));
}

double basis_log(double x, std::int16_t k) {
  if (k == 0) {
    return 1.0;
  }
  // Every k above 0 gives the same ln x, so a model on this basis can have only two terms; a third
  // would repeat the second and leave the system singular. The 0.0 avoids infinity or NaN but
  // equals ln 1, so such a point counts as if x were 1.
  return x > 0.0 ? std::log(x) : 0.0;
}

double transform_identity(double y) { return y; }

double transform_log(double y) { return y > 0.0 ? std::log(y) : 0.0; }

std::span<const FitModelRow> fit_models() { return kModels; }

const FitModelRow* fit_model_row(std::int16_t fit_state) {
  for (const FitModelRow& row : kModels) {
    if (row.fit_state == fit_state) {
      // Points into the constant static table, so it stays valid for the whole run.
      return &row;
    }
  }
  return nullptr;
}

bool is_fit_kind(int code) {
  // The range is tested before the cast because narrowing wraps: 65537 would become 1 and pass for
  // a model.
  return code == FIT_BEST || code == FIT_NONE ||
         (code >= INT16_MIN && code <= INT16_MAX &&
          fit_model_row(static_cast<std::int16_t>(code)) != nullptr);
}

FitModel fit_model(const FitModelRow& row, std::uint8_t poly_degree) {
  // Degree 2 gives 3 terms, and degree 9 gives 10, which is kMaxCoefficients. The cast keeps the
  // result 16 bits wide, as the braces below do not accept a narrowing from int.
  const auto terms =
      row.fixed_terms != 0 ? row.fixed_terms : static_cast<std::int16_t>(poly_degree + 1);
  return {row.basis, row.transform, terms};
}

FitModel fit_model(std::int16_t fit_state, std::uint8_t poly_degree) {
  const FitModelRow* row = fit_model_row(fit_state);
  // FIT_NONE and FIT_BEST have no row and end here too, so a caller must rule them out before
  // calling through the callbacks.
  return row != nullptr ? fit_model(*row, poly_degree) : FitModel{nullptr, nullptr, 0};
}
