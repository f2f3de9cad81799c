// Gauss-Jordan inversion and the matrix helpers of the least-squares fit.
// Every step stores its result as a double before the next one uses it, and
// only an exactly zero pivot column counts as singular.
#include "fit/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/codes.h"
#include "fit/work_memory.h"

namespace {

double* row_of(double* matrix, int row, int row_length) {
  return matrix + static_cast<std::ptrdiff_t>(row) * row_length;
}

// Row of the largest magnitude in column i on and below the diagonal (the
// first of equals), and that magnitude; 0.0 when the column is all zero.
double find_pivot(const double* w, int rows, int cols, int i, int& pivot_row) {
  double best = 0.0;
  pivot_row = i;
  for (int j = i; j < rows; ++j) {
    const double magnitude = std::fabs(w[static_cast<std::ptrdiff_t>(j) * cols + i]);
    if (magnitude > best) {
      best = magnitude;
      pivot_row = j;
    }
  }
  return best;
}

// Scales every row from i on by its own entry in column i and subtracts the
// scaled pivot row from those below it.
void eliminate_below(double* w, int rows, int cols, int i) {
  const double* pivot = row_of(w, i, cols);
  for (int j = i; j < rows; ++j) {
    double* row = row_of(w, j, cols);
    const double f = row[i];
    if (f == 0.0) {
      continue;
    }
    row[i] = 1.0;
    for (int k = i + 1; k < cols; ++k) {
      row[k] = row[k] / f;
    }
    if (j != i) {
      row[i] = 0.0;
      for (int k = i + 1; k < cols; ++k) {
        row[k] = row[k] - pivot[k];
      }
    }
  }
}

// Clears the entries above the diagonal of the reduced left block, carrying
// the operations into the augmented columns.
void eliminate_above(double* w, int rows, int cols) {
  for (int c = rows - 1; c >= 1; --c) {
    const double* pivot = row_of(w, c, cols);
    for (int r = c - 1; r >= 0; --r) {
      double* row = row_of(w, r, cols);
      const double f = row[c];
      if (f != 0.0) {
        for (int k = cols - 1; k >= rows; --k) {
          row[k] = row[k] - pivot[k] * f;
        }
        row[c] = 0.0;
      }
    }
  }
}

}  // namespace

std::int16_t matrix_invert(double* a, std::int16_t n) {
  if (n > INT16_MAX / 2) {
    return FIT_ERR_NO_MEMORY;  // a work matrix this wide cannot be addressed
  }
  const auto cols = static_cast<std::int16_t>(2 * n);
  std::vector<double> work;
  if (!allocate_work(work, static_cast<std::size_t>(std::max<int>(n, 0)) *
                               static_cast<std::size_t>(std::max<int>(cols, 0)))) {
    return FIT_ERR_NO_MEMORY;
  }
  double* w = work.data();
  matrix_copy_block(w, cols, 0, 0, static_cast<std::int16_t>(n - 1),
                    static_cast<std::int16_t>(n - 1), a, n, 0, 0);
  for (int i = 0; i < n; ++i) {
    row_of(w, i, cols)[n + i] = 1.0;
  }
  const std::int16_t result = gauss_jordan_reduce(w, n, cols);
  if (result != FIT_OK) {
    return result;
  }
  matrix_copy_block(a, n, 0, 0, static_cast<std::int16_t>(n - 1), static_cast<std::int16_t>(n - 1),
                    w, cols, 0, n);
  return FIT_OK;
}

std::int16_t gauss_jordan_reduce(double* w, std::int16_t rows, std::int16_t cols) {
  if (rows >= cols) {
    return FIT_ERR_SHAPE;
  }
  for (int i = 0; i < rows; ++i) {
    int pivot_row = i;
    const double best = find_pivot(w, rows, cols, i, pivot_row);
    if (best == 0.0) {
      return FIT_ERR_SINGULAR;
    }
    if (std::fabs(row_of(w, i, cols)[i]) < best) {
      std::swap_ranges(row_of(w, i, cols) + i, row_of(w, i, cols) + cols,
                       row_of(w, pivot_row, cols) + i);
    }
    eliminate_below(w, rows, cols, i);
  }
  eliminate_above(w, rows, cols);
  return FIT_OK;
}

double* matrix_multiply(const double* a, const double* b, double* p, std::int16_t rows,
                        std::int16_t inner, std::int16_t cols) {
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      double& sum = p[static_cast<std::ptrdiff_t>(i) * cols + j];
      sum = 0.0;
      for (int k = 0; k < inner; ++k) {
        sum = sum + a[static_cast<std::ptrdiff_t>(i) * inner + k] *
                        b[static_cast<std::ptrdiff_t>(k) * cols + j];
      }
    }
  }
  return p;
}

void matrix_copy_block(double* destination, std::int16_t destination_row_length,
                       std::int16_t first_row, std::int16_t first_column, std::int16_t last_row,
                       std::int16_t last_column, const double* source,
                       std::int16_t source_row_length, std::int16_t source_first_row,
                       std::int16_t source_first_column) {
  const int width = last_column - first_column + 1;
  if (width <= 0) {
    return;
  }
  const auto bytes = static_cast<std::size_t>(width) * sizeof(double);
  for (int row = 0; row <= last_row - first_row; ++row) {
    std::memmove(destination +
                     static_cast<std::ptrdiff_t>(first_row + row) * destination_row_length +
                     first_column,
                 source + static_cast<std::ptrdiff_t>(source_first_row + row) * source_row_length +
                     source_first_column,
                 bytes);
  }
}
