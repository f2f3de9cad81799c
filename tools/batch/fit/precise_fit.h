// The precise solver: the program's fit models (the core's model table) over
// the points as doubles, solved to the limit of the data by numerics/
// (double-double sums in a Chebyshev basis, on every core). Beyond the
// menu's fit it weights the points by 1/σ², leaves out the constant term of
// the linear and polynomial models, fits the exponential and power models
// by least squares in y, gives the statistics, covariance and intervals of
// the coefficients, ranks a best fit by R², adjusted R² or AICc, and says
// what a reader of the numbers should know (warnings). Without those options
// the models, targets and R² mean what they mean in the menu's fit (ln y is
// the target of the exponential and power models, ln 0 taken as 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/codes.h"
#include "numerics/linear_least_squares.h"
#include "numerics/refined_fit.h"
#include "tools/batch/fit/fit_figures.h"

namespace batch {

inline constexpr int kMaxPreciseDegree = 20;

// How a best fit chooses: the highest R² above 0 in each model's own space
// (the menu's rule), or the highest adjusted R², or the lowest AICc, both of
// the residuals in y of every model over the same points.
enum class Rank : std::uint8_t { kRSquared, kAdjusted, kAicc };

struct PreciseOptions {
  FitType kind = FIT_BEST;  // a model of the table, FIT_BEST or FIT_NONE
  int degree = 2;           // of the polynomial, 0 to kMaxPreciseDegree
  // False: the linear and polynomial models without their constant term
  // (R² then uncentred, and a best fit ranked by the residuals in y).
  bool intercept = true;
  // The exponential and power models fitted by least squares in y.
  bool refine = false;
  Rank rank = Rank::kRSquared;
  // The standard deviation of each y (positive); empty: unweighted.
  std::span<const double> sigma;
  // σ known: the covariance is not scaled by the residual variance.
  bool absolute_sigma = false;
  // The level of the intervals and of the band, in (0, 1); 0: none.
  double interval_level = 0.0;
};

// The figures of the fit (fit_figures.h; its fit_state 0 or a model, its
// code FIT_OK, -1, -2 or -3), and what its band needs.
struct PreciseFit : FitFigures {
  std::size_t points = 0;  // that the final fit used

  // What the band of the mean curve needs.
  stats::LinearFit linear;
  stats::RefinedFit refined;
  bool log_abscissa = false;
  bool log_target = false;
  double band_factor = 0.0;  // t (or z) at the interval level
  double variance = 0.0;     // of unit weight: s², or 1 with absolute σ
};

// The fit of options.kind over the points (x, y and sigma of one length).
PreciseFit precise_fit(std::span<const double> x, std::span<const double> y,
                       const PreciseOptions& options);

// The confidence band of the mean curve of `fit` at x, at its interval
// level; false where the curve is undefined or there is no band.
bool band_at(const PreciseFit& fit, double x, double& low, double& high);

}  // namespace batch
