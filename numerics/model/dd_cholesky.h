// A symmetric positive definite system in double-double: Cholesky with
// diagonal pivoting, for the steps of a fit's refinement and its covariance.
// The matrices are small (one row a parameter).
#pragma once

#include <cstddef>
#include <vector>

#include "numerics/model/dd_math.h"

namespace numerics {

struct CholeskyDD {
  std::size_t size = 0;
  std::vector<DD> lower;           // L, row-major size x size, of the pivoted matrix
  std::vector<std::size_t> order;  // pivoted row k is row order[k] of the matrix
  double smallest_pivot = 0.0;     // the least diagonal of L squared, over the greatest
  bool ok = false;                 // false when a pivot is not above the limit given
};

// Factors the symmetric matrix a (size x size, row-major; only its lower
// triangle is read). The factorisation fails when a pivot falls to
// `limit` times the greatest diagonal entry of a or below.
CholeskyDD cholesky_dd(const std::vector<DD>& a, std::size_t size, double limit);

// x with A x = b, after a successful factorisation.
std::vector<DD> cholesky_solve(const CholeskyDD& factor, const std::vector<DD>& b);

// A⁻¹, row-major.
std::vector<DD> cholesky_inverse(const CholeskyDD& factor);

}  // namespace numerics
