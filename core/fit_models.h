// The fit models: one table with a row per model (linear, exponential,
// logarithmic, power, polynomial), in the order in which a best fit tries
// them. A row holds everything the rest of the program knows of its model:
// the basis and target callbacks of the least-squares routine and its number
// of terms, the back-transform of the solved coefficients into the stored
// ones, the curve through the stored coefficients, its name and its equation.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/codes.h"

// phi_k(x), the basis function k of a model at x, and g(y), the target that
// the basis functions are fitted to.
using BasisFunction = double (*)(double x, std::int16_t k);
using TargetTransform = double (*)(double y);

// 1.0 for k = 0, otherwise x to the power k.
double basis_power(double x, std::int16_t k);
// 1.0 for k = 0, otherwise ln x, or 0.0 when x <= 0.
double basis_log(double x, std::int16_t k);
double transform_identity(double y);
// ln y, or 0.0 when y <= 0.
double transform_log(double y);

// The same basis and target as values that a solver can compute in its own
// arithmetic: the basis functions are 1, u, u², ... of the abscissa u, and
// the target is t, for the terms of the model.
enum class FitAbscissa : std::uint8_t {
  kX,     // u = x
  kLogX,  // u = ln x, 0 where x <= 0
};
enum class FitTarget : std::uint8_t {
  kY,     // t = y
  kLogY,  // t = ln y, 0 where y <= 0
};

// y(u) of the fitted curve from the stored coefficients (`degree` is the
// highest power of a polynomial, at most 9); false where u is outside the
// model's domain.
using CurveFunction = bool (*)(const double* coefficients, int degree, double u, double& y);

// How the result box and the reports name the stored coefficients.
enum class CoefficientNames : std::uint8_t {
  kAThenB,   // "A" (entry 1), then "B" (entry 0)
  kIndexed,  // "A_k" for entry k, for every term
};

struct FitModelRow {
  std::int16_t fit_state;  // its FitType code, from 1
  std::string_view name;   // "linear", ...
  BasisFunction basis;
  TargetTransform transform;
  std::int16_t fixed_terms;  // 0: poly_degree + 1 terms
  // Turns the raw solution into the stored coefficients in place (B = e^c0
  // of the exponential and power models); null when they are stored as
  // solved. Applied once, after R² has been computed from the raw solution.
  void (*back_transform)(double* coefficients);
  // The standard errors of the stored coefficients from those of the raw
  // solution, given the stored coefficients; null when they are the same.
  void (*back_transform_errors)(const double* coefficients, double* errors);
  CurveFunction curve;
  // The curve is a straight line in u, drawn as one line on linear axes.
  bool straight_line;
  FitAbscissa abscissa;
  FitTarget target;
  // The equation as the main menu's equation box writes it (code page 437,
  // "\n" before each row), and on one line in UTF-8 for the reports.
  std::string_view equation_box;
  std::string_view equation;
  CoefficientNames coefficient_names;
};

// Every model, in the order of their codes, which is the order of a best fit.
std::span<const FitModelRow> fit_models();
// The row of a fit_state, or null for none, best fit and any other code.
const FitModelRow* fit_model_row(std::int16_t fit_state);
// A kind of fit the program knows: a model, FIT_BEST or FIT_NONE.
bool is_fit_kind(int code);

// The basis, target transform and number of terms of one fit.
struct FitModel {
  BasisFunction basis;
  TargetTransform transform;
  std::int16_t term_count;
};
// The fit of a model's row: its fixed number of terms, or poly_degree + 1.
FitModel fit_model(const FitModelRow& row, std::uint8_t poly_degree);
// The fit of a model's fit_state; for any other value both callbacks are null
// and term_count is 0.
FitModel fit_model(std::int16_t fit_state, std::uint8_t poly_degree);
