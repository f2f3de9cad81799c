// What the batch tool tells about a fit of the menu's solver (normal
// equations of the float points, Gauss-Jordan): the condition of the normal
// matrix it inverts, and whether the points have enough distinct abscissas
// for the terms.
#pragma once

#include <cstddef>
#include <span>

#include "tools/stats/linear_least_squares.h"

namespace stats {

// The 2-norm condition number of N = Σ φ_i φ_j for the basis 1, b, ..., b^(terms-1)
// of b = x or ln x (0 where x <= 0), each x a float widened to double, with
// its rows and columns scaled to a unit diagonal (so that the units of x do
// not count), from its sums in double-double: infinity when N is singular to
// that precision (a condition beyond about 1e28) or its sums overflow. terms
// is 1 to kMaxTerms.
double normal_matrix_condition(std::span<const float> x, Abscissa abscissa, int terms);

// The number of distinct values of b (as above) among the points, counted
// up to `limit` (a larger count is given as limit).
std::size_t distinct_abscissas(std::span<const float> x, Abscissa abscissa, std::size_t limit);
// The same over doubles.
std::size_t distinct_abscissas(std::span<const double> x, Abscissa abscissa, std::size_t limit);

}  // namespace stats
