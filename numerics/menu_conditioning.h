// What the batch tool tells about a fit of the menu's solver (normal
// equations of the float points, Gauss-Jordan): the condition of the normal
// matrix it inverts, and whether the points have enough distinct abscissas
// for the terms.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "numerics/linear_kernels.h"
#include "numerics/linear_least_squares.h"

namespace stats {

// The 2-norm condition number of N = Σ φ_i φ_j for the basis 1, b, ..., b^(terms-1)
// of b = x or ln x (0 where x <= 0), each x a float widened to double, with
// its rows and columns scaled to a unit diagonal (so that the units of x do
// not count), from its sums in double-double: infinity when N is singular to
// that precision (a condition beyond about 1e28) or its sums overflow. terms
// is 1 to kMaxTerms.
double normal_matrix_condition(std::span<const float> x, Abscissa abscissa, int terms);
// The same from the power sums of b (sums[0 .. 2 terms - 2] used).
double normal_matrix_condition(const kernels::PowerSums& sums, int terms);

// The number of distinct values of b (as above) among the points, counted
// up to `limit` (a larger count is given as limit).
std::size_t distinct_abscissas(std::span<const float> x, Abscissa abscissa, std::size_t limit);
// The same over doubles.
std::size_t distinct_abscissas(std::span<const double> x, Abscissa abscissa, std::size_t limit);

// Up to `limit` distinct values; one chunk's and the merge of chunks.
struct DistinctValues {
  std::vector<double> values;
  std::size_t limit = 0;

  void add(double value);
  void merge(const DistinctValues& other);
};

// What is wanted of each abscissa (indexed by Abscissa): its distinct
// values up to a limit, and its power sums for normal matrices of up to
// `terms` terms (0: none).
struct AbscissaWants {
  std::size_t distinct[2] = {};
  int terms[2] = {};
};

// Those figures of one chunk of points, or of several merged in chunk order:
// the same to the bit as the functions above give, for every matrix of
// fewer terms and every lower limit too (min(distinct, limit)).
struct AbscissaSums {
  DistinctValues distinct[2];
  kernels::PowerSums powers[2];

  void merge(const AbscissaSums& other);
};

// Adds the points begin .. end - 1 of x to a default-constructed `sums`.
void sum_abscissas(const float* x, const AbscissaWants& wants, std::size_t begin, std::size_t end,
                   AbscissaSums& sums);

}  // namespace stats
