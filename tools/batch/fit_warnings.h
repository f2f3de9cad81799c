// What the menu's fit does not say by itself: the warnings of a plain `fit`.
// The numbers it prints stay the menu's; these go beside them (notes on
// standard error, "warnings" in JSON).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tools/batch/fit_report.h"

namespace batch {

struct MenuPoints {
  std::span<const double> x_read;  // as the input writes them
  std::span<const double> y_read;
  std::span<const float> x;  // as the menu's solver holds them
  std::span<const float> y;
  // Values a float could not hold, counted already where the points were
  // read as floats only (x_read and y_read empty).
  std::size_t beyond_floats = 0;
  std::size_t below_floats = 0;
};

// For the final fit of `report` (its fit_state, result, R², coefficients and
// degree): values that a float cannot hold, points whose logarithm is taken
// as 0, fewer distinct abscissas than terms, an ill-conditioned normal
// matrix (with the estimate of its condition number), a result that is not
// finite, an R² outside 0 to 1, and a target that does not vary. After a
// best fit (`best_fit`) also the other models whose normal matrix is
// ill-conditioned: their R² may be wrong, and so the choice.
std::vector<std::string> menu_fit_warnings(const MenuPoints& points, const FitReport& report,
                                           bool best_fit);

}  // namespace batch
