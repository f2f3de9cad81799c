// Least squares of the user's own model: a scaled trust-region
// Levenberg-Marquardt (Moré's scaling of the parameters, the step of the
// trust region solved exactly in the eigenvectors of the scaled normal
// matrix) with fixed parameters and bounds, on the model's exact
// derivatives; then a refinement in which the residuals, the products of
// the Jacobian and every sum are carried in double-double, until a step
// changes no parameter in its last double digit. Every pass over the points
// runs on all the cores allowed, in fixed chunks merged in order, so the
// result is the same to the bit at any number of threads.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "numerics/model/formula.h"
#include "numerics/model/model_program.h"

namespace numerics {

struct ModelColumns {
  std::vector<std::span<const double>> predictors;  // x1, x2, ... each as long as response
  std::span<const double> response;                 // y as read
  // The standard deviation of each y (empty: every point weighs 1). With a
  // left side g(y) it carries over as |g'(y)| σ.
  std::span<const double> sigma;
};

struct ParameterSetup {
  double start = 1.0;
  bool fixed = false;  // held at start
  double lower = -std::numeric_limits<double>::infinity();
  double upper = std::numeric_limits<double>::infinity();
};

struct ModelFitOptions {
  std::vector<ParameterSetup> parameters;  // one per parameter of the formula, in its order
  bool absolute_sigma = false;             // σ known: the covariance is not scaled by s²
  int max_iterations = 1000;               // steps of the trust region in doubles
  int max_refinements = 30;                // passes in double-double
};

enum class FitStop : std::uint8_t {
  kConverged,       // a stationary point: the last step changed no parameter (or the tests
                    // of relative change were met)
  kNoProgress,      // no step reduced the sum of squares, short of a stationary point
  kIterationLimit,  // max_iterations steps without converging
  kSingular,        // the Jacobian at the solution has not full rank over the free parameters
  kNotFinite,       // the model or a derivative is not finite at a point from the start
  kBadData,         // a response, predictor or σ that cannot be used (the point is named)
  kBadSetup,        // options that do not fit the formula (a bound, a start, a count)
};

// "converged", "no further progress", "iteration limit",
// "singular Jacobian at the solution", ...
const char* fit_stop_text(FitStop stop);

struct ModelFit {
  FitStop stop = FitStop::kBadSetup;
  std::string message;  // for the failures: what happened, at which point (counted from 1)
  std::size_t point = std::numeric_limits<std::size_t>::max();  // that point, from 0

  std::vector<double> parameters;
  std::vector<bool> held;  // at a bound that the solution presses against
  int iterations = 0;      // steps of the trust region tried
  int refinements = 0;     // passes in double-double
  bool settled = false;    // the last double-double step changed no parameter

  std::size_t points = 0;
  int estimated = 0;              // parameters neither fixed nor held
  double freedom = 0.0;           // points - estimated
  double sse = 0.0;               // Σ w (g(y) - f)²
  double sst = 0.0;               // Σ w (g(y) - its weighted mean)²
  double r_squared = 0.0;         // 1 - sse / sst, in the response's space; NaN when sst is 0
  double residual_sd = 0.0;       // √(sse / freedom); NaN without freedom
  double condition_number = 0.0;  // of the Jacobian with its columns scaled to unit length
  // (JᵀWJ)⁻¹ over the estimated parameters, and the covariance (scaled by
  // sse / freedom unless σ is absolute), row-major over all parameters with
  // zero rows and columns for the fixed and held ones.
  std::vector<double> unscaled_covariance;
  std::vector<double> covariance;
  std::vector<double> standard_errors;  // NaN for the fixed and held ones and when undefined

  [[nodiscard]] bool converged() const { return stop == FitStop::kConverged; }
  // The sums and the covariance describe the returned parameters.
  [[nodiscard]] bool has_statistics() const {
    return stop == FitStop::kConverged || stop == FitStop::kNoProgress ||
           stop == FitStop::kIterationLimit || stop == FitStop::kSingular;
  }
};

ModelFit fit_model(const Formula& formula, const ModelColumns& data,
                   const ModelFitOptions& options);

// The half-width of each parameter's confidence interval at `level`
// (0.95, say): t with the fit's degrees of freedom (the normal
// distribution with absolute σ) times its standard error; NaN where
// undefined.
std::vector<double> interval_half_widths(const ModelFit& fit, double level, bool absolute_sigma);

// The model and its gradient with respect to every parameter at one point
// (for curves, bands and predictions at new x).
struct ModelValue {
  double value = 0.0;
  std::vector<double> gradient;
};
ModelValue evaluate_model(const ModelProgram& program, std::span<const double> parameters,
                          std::span<const double> predictors);

// gᵀ C g: the variance of the fitted mean whose gradient is g, C the fit's
// covariance.
double mean_variance(const ModelFit& fit, std::span<const double> gradient);

}  // namespace numerics
