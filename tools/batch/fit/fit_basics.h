// What the two solvers of `fit`, their warnings and the reports share: the
// texts made as printf makes them, the parts of the warnings that both
// solvers give, a model's abscissa as the numerics library names it, and
// the condition number past which a fit is said to be ill-conditioned.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/fit_models.h"
#include "numerics/linear_least_squares.h"

namespace batch {

// Past this condition number of what a solver solves (the menu's normal
// matrix, the precise solver's scaled design), the rounding of a double in
// it (about 1e-16) may reach the sixth digit of a coefficient.
inline constexpr double kIllConditioned = 1e10;

// The text that printf would write for `pattern` and `values`, however long.
template <typename... Values>
std::string format(const char* pattern, Values... values) {
  const int length = std::snprintf(nullptr, 0, pattern, values...);
  if (length <= 0) {
    return {};
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern, values...);
  text.pop_back();
  return text;
}

// "1 point with WHAT", "3 points with WHAT".
std::string points_with(std::size_t count, std::string_view what);

// "degree D needs at least N distinct x; there are M" (ln x for a model of
// ln x): a polynomial of degree D in the abscissa with N terms to fit.
std::string too_few_distinct(int degree, int needed, const FitModelRow& row, std::size_t distinct);

// u = x or ln x of a model's basis.
stats::Abscissa abscissa_of(const FitModelRow& row);

}  // namespace batch
