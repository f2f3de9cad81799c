/*
 * Factors a symmetric matrix in double-double as L times its transpose, taking the largest
 * remaining diagonal entry as each pivot, then solves and inverts through that factor. The factor
 * carries its row order: the solve applies it to the right side on the way in and undoes it on the
 * way out, so callers keep the matrix's own numbering. The solve divides by the diagonal of L, so
 * it needs a factor whose ok is true. The inverse is one solve per unit vector.
 */
#include "numerics/model/dd_cholesky.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace numerics {

CholeskyDD cholesky_dd(const std::vector<DD>& a, std::size_t size, double limit) {
  CholeskyDD f;
  f.size = size;
  f.order.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    f.order[i] = i;
  }
  // The working copy, full and symmetric.
  std::vector<DD> w(size * size);
  double largest = 0.0;
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      w[i * size + j] = a[i * size + j];
      w[j * size + i] = a[i * size + j];
    }
    largest = std::max(largest, a[i * size + i].hi);
  }
  f.lower.assign(size * size, DD{});
  f.smallest_pivot = size == 0 ? 1.0 : std::numeric_limits<double>::infinity();
  // A matrix with no positive diagonal entry fails here, before anything is divided by `largest`;
  // an empty one counts as factored.
  f.ok = largest > 0.0 || size == 0;
  for (std::size_t k = 0; k < size && f.ok; ++k) {
    std::size_t pivot = k;
    for (std::size_t i = k + 1; i < size; ++i) {
      if (w[i * size + i].hi > w[pivot * size + pivot].hi) {
        pivot = i;
      }
    }
    if (pivot != k) {
      for (std::size_t j = 0; j < size; ++j) {
        std::swap(w[k * size + j], w[pivot * size + j]);
      }
      for (std::size_t i = 0; i < size; ++i) {
        std::swap(w[i * size + k], w[i * size + pivot]);
      }
      // The rows of L move with their pivot; only the columns before k are filled so far.
      for (std::size_t j = 0; j < k; ++j) {
        std::swap(f.lower[k * size + j], f.lower[pivot * size + j]);
      }
      std::swap(f.order[k], f.order[pivot]);
    }
    const DD d = w[k * size + k];
    f.smallest_pivot = std::min(f.smallest_pivot, d.hi / largest);
    // Written as a negation so that a NaN pivot fails too.
    if (!(d.hi > limit * largest)) {
      f.ok = false;
      break;
    }
    const DD root = sqrt(d);
    f.lower[k * size + k] = root;
    for (std::size_t i = k + 1; i < size; ++i) {
      f.lower[i * size + k] = w[i * size + k] / root;
    }
    for (std::size_t i = k + 1; i < size; ++i) {
      for (std::size_t j = k + 1; j <= i; ++j) {
        w[i * size + j] -= f.lower[i * size + k] * f.lower[j * size + k];
        w[j * size + i] = w[i * size + j];
      }
    }
  }
  return f;
}

std::vector<DD> cholesky_solve(const CholeskyDD& f, const std::vector<DD>& b) {
  const std::size_t n = f.size;
  std::vector<DD> y(n);
  for (std::size_t i = 0; i < n; ++i) {
    DD s = b[f.order[i]];
    for (std::size_t j = 0; j < i; ++j) {
      s -= f.lower[i * n + j] * y[j];
    }
    y[i] = s / f.lower[i * n + i];
  }
  // Back substitution with the transpose of L, in place: each y[j] with j > i is already final.
  for (std::size_t i = n; i-- > 0;) {
    DD s = y[i];
    for (std::size_t j = i + 1; j < n; ++j) {
      s -= f.lower[j * n + i] * y[j];
    }
    y[i] = s / f.lower[i * n + i];
  }
  std::vector<DD> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[f.order[i]] = y[i];
  }
  return x;
}

std::vector<DD> cholesky_inverse(const CholeskyDD& f) {
  const std::size_t n = f.size;
  std::vector<DD> inverse(n * n);
  std::vector<DD> unit(n);
  for (std::size_t j = 0; j < n; ++j) {
    std::fill(unit.begin(), unit.end(), DD{});
    unit[j] = DD{1.0, 0.0};
    const std::vector<DD> column = cholesky_solve(f, unit);
    for (std::size_t i = 0; i < n; ++i) {
      inverse[i * n + j] = column[i];
    }
  }
  return inverse;
}

}  // namespace numerics
