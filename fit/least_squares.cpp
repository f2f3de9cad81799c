// Least squares through the normal equations N c = r with N[i][j] = sum of
// phi_j(x_p) * phi_i(x_p) and r[i] = sum of g(y_p) * phi_i(x_p), solved as
// c = N^-1 r. Three ways of building N and r produce the same doubles: per
// entry from the callbacks (the reference), point by point from the
// callbacks, and point by point from tables of the callbacks' values. All of
// them add the same products to each entry in the same order of points.
#include "fit/least_squares.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <utility>

#include "fit/matrix.h"
#include "fit/work_memory.h"

namespace {

struct NormalEquations {
  std::int16_t terms = 0;
  std::vector<double> matrix;  // terms x terms
  std::vector<double> rhs;     // terms, then `spare` doubles of scratch
};

// N first, then r: with no room for r, N is released again.
bool allocate_equations(NormalEquations& equations, std::int16_t terms, std::size_t spare) {
  const auto m = static_cast<std::size_t>(terms);
  equations.terms = terms;
  if (!allocate_work(equations.matrix, m * m)) {
    return false;
  }
  if (!allocate_work(equations.rhs, m + spare)) {
    equations.matrix = {};
    return false;
  }
  return true;
}

double& entry(NormalEquations& equations, int i, int j) {
  return equations.matrix[static_cast<std::size_t>(i) * static_cast<std::size_t>(equations.terms) +
                          static_cast<std::size_t>(j)];
}

// Adds each point's products to the lower triangle of N and to r.
// point_values(p, target) returns the basis values at point p and stores the
// target value.
template <typename PointValues>
void add_products(NormalEquations& equations, std::size_t count, PointValues&& point_values) {
  const int m = equations.terms;
  double* rhs = equations.rhs.data();
  for (std::size_t p = 0; p < count; ++p) {
    double target = 0.0;
    const double* basis = point_values(p, target);
    for (int i = 0; i < m; ++i) {
      const double basis_i = basis[i];
      double* row = &entry(equations, i, 0);
      for (int j = 0; j <= i; ++j) {
        row[j] = row[j] + basis[j] * basis_i;
      }
      rhs[i] = rhs[i] + target * basis_i;
    }
  }
}

// The same from tables of the basis values (row p at p * stride) and the
// target values. Each sum takes four points at a time in a register, still
// adding the products in the order of the points.
void add_products_from_tables(NormalEquations& equations, const double* rows, std::size_t stride,
                              const double* targets, std::size_t count) {
  const int m = equations.terms;
  double* rhs = equations.rhs.data();
  std::size_t p = 0;
  for (; p + 4 <= count; p += 4) {
    const double* b0 = rows + p * stride;
    const double* b1 = b0 + stride;
    const double* b2 = b1 + stride;
    const double* b3 = b2 + stride;
    for (int i = 0; i < m; ++i) {
      const double c0 = b0[i];
      const double c1 = b1[i];
      const double c2 = b2[i];
      const double c3 = b3[i];
      double* row = &entry(equations, i, 0);
      for (int j = 0; j <= i; ++j) {
        double sum = row[j];
        sum = sum + b0[j] * c0;
        sum = sum + b1[j] * c1;
        sum = sum + b2[j] * c2;
        sum = sum + b3[j] * c3;
        row[j] = sum;
      }
      double sum = rhs[i];
      sum = sum + targets[p] * c0;
      sum = sum + targets[p + 1] * c1;
      sum = sum + targets[p + 2] * c2;
      sum = sum + targets[p + 3] * c3;
      rhs[i] = sum;
    }
  }
  for (; p < count; ++p) {
    const double* basis = rows + p * stride;
    for (int i = 0; i < m; ++i) {
      const double basis_i = basis[i];
      double* row = &entry(equations, i, 0);
      for (int j = 0; j <= i; ++j) {
        row[j] = row[j] + basis[j] * basis_i;
      }
      rhs[i] = rhs[i] + targets[p] * basis_i;
    }
  }
}

void mirror_lower_triangle(NormalEquations& equations) {
  const int m = equations.terms;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < i; ++j) {
      entry(equations, j, i) = entry(equations, i, j);
    }
  }
}

std::int16_t solve(double* coefficients, NormalEquations& equations, std::int16_t term_count) {
  std::fill_n(coefficients, std::max<int>(term_count, 0), 0.0);
  const std::int16_t m = equations.terms;
  const std::int16_t result = matrix_invert(equations.matrix.data(), m);
  if (result != FIT_OK) {
    return result;
  }
  matrix_multiply(equations.matrix.data(), equations.rhs.data(), coefficients, m, m, 1);
  return FIT_OK;
}

// basis_at(p, j) and target_at(p) give phi_j(x_p) and g(y_p).
template <typename BasisAt, typename TargetAt>
double r_squared_over_points(const double* coefficients, std::size_t count, int m,
                             BasisAt&& basis_at, TargetAt&& target_at) {
  double sse = 0.0;
  double sum = 0.0;
  double sum_of_squares = 0.0;
  for (std::size_t p = 0; p < count; ++p) {
    double predicted = 0.0;
    for (int j = 0; j < m; ++j) {
      predicted = predicted + coefficients[j] * basis_at(p, j);
    }
    const double target = target_at(p);
    const double error = target - predicted;
    sse = sse + error * error;
    sum = sum + target;
    sum_of_squares = sum_of_squares + target * target;
  }
  if (count == 0) {
    return 0.0;
  }
  const double spread = sum_of_squares - sum * sum / static_cast<double>(count);
  if (spread == 0.0) {
    return 0.0;
  }
  return 1.0 - sse / spread;
}

}  // namespace

std::int16_t effective_term_count(std::size_t count, std::int16_t term_count) {
  if (term_count <= 0) {
    return 0;
  }
  return count < static_cast<std::size_t>(term_count) ? static_cast<std::int16_t>(count)
                                                      : term_count;
}

std::int16_t least_squares_fit(double* coefficients, const float* x, const float* y,
                               std::uint16_t count, std::int16_t term_count, BasisFunction basis,
                               TargetTransform transform) {
  return least_squares_fit_points(coefficients, x, y, count, term_count, basis, transform);
}

std::int16_t least_squares_fit_points(double* coefficients, const float* x, const float* y,
                                      std::size_t count, std::int16_t term_count,
                                      BasisFunction basis, TargetTransform transform) {
  const std::int16_t m = effective_term_count(count, term_count);
  NormalEquations equations;
  // r is followed by room for the basis values of one point.
  if (!allocate_equations(equations, m, static_cast<std::size_t>(m))) {
    return FIT_ERR_NO_MEMORY;
  }
  double* values = equations.rhs.data() + m;
  add_products(equations, count, [&](std::size_t p, double& target) -> const double* {
    const auto xp = static_cast<double>(x[p]);
    for (std::int16_t k = 0; k < m; ++k) {
      values[k] = basis(xp, k);
    }
    target = transform(static_cast<double>(y[p]));
    return values;
  });
  mirror_lower_triangle(equations);
  return solve(coefficients, equations, term_count);
}

std::int16_t least_squares_fit_reference(double* coefficients, const float* x, const float* y,
                                         std::uint16_t count, std::int16_t term_count,
                                         BasisFunction basis, TargetTransform transform) {
  const std::int16_t m = effective_term_count(count, term_count);
  NormalEquations equations;
  if (!allocate_equations(equations, m, 0)) {
    return FIT_ERR_NO_MEMORY;
  }
  for (std::int16_t i = 0; i < m; ++i) {
    for (std::int16_t j = 0; j <= i; ++j) {
      double sum = 0.0;
      for (int p = 0; p < count; ++p) {
        const auto xp = static_cast<double>(x[p]);
        sum = sum + basis(xp, j) * basis(xp, i);
      }
      entry(equations, i, j) = sum;
      entry(equations, j, i) = sum;
    }
  }
  for (std::int16_t i = 0; i < m; ++i) {
    double sum = 0.0;
    for (int p = 0; p < count; ++p) {
      sum = sum + transform(static_cast<double>(y[p])) * basis(static_cast<double>(x[p]), i);
    }
    equations.rhs[static_cast<std::size_t>(i)] = sum;
  }
  return solve(coefficients, equations, term_count);
}

double fit_r_squared(const double* coefficients, const float* x, const float* y,
                     std::uint16_t count, std::int16_t term_count, BasisFunction basis,
                     TargetTransform transform) {
  return fit_r_squared_points(coefficients, x, y, count, term_count, basis, transform);
}

double fit_r_squared_points(const double* coefficients, const float* x, const float* y,
                            std::size_t count, std::int16_t term_count, BasisFunction basis,
                            TargetTransform transform) {
  return r_squared_over_points(
      coefficients, count, effective_term_count(count, term_count),
      [&](std::size_t p, int j) {
        return basis(static_cast<double>(x[p]), static_cast<std::int16_t>(j));
      },
      [&](std::size_t p) { return transform(static_cast<double>(y[p])); });
}

FitSampler::FitSampler(const float* x, const float* y, std::size_t count, RowLoop row_loop)
    : x_(x), y_(y), count_(count), row_loop_(row_loop) {}

void FitSampler::for_rows(const std::function<void(std::size_t, std::size_t)>& fill) const {
  if (row_loop_ != nullptr) {
    row_loop_(count_, fill);
  } else {
    fill(0, count_);
  }
}

const FitSampler::BasisTable* FitSampler::basis_table(BasisFunction basis, std::int16_t terms) {
  terms = effective_term_count(count_, terms);
  BasisTable* slot = nullptr;
  for (BasisTable& table : basis_tables_) {
    if (table.basis == basis) {
      if (table.terms >= terms) {
        return &table;
      }
      slot = &table;
      break;
    }
  }
  for (BasisTable& table : basis_tables_) {
    if (slot == nullptr && table.basis == nullptr) {
      slot = &table;
    }
  }
  std::vector<double> values;
  if (slot == nullptr ||
      !allocate_work(values, static_cast<std::size_t>(count_) * static_cast<std::size_t>(terms))) {
    return nullptr;
  }
  // A narrower table of the same basis gives its columns to the wider one.
  const std::size_t known = slot->basis == basis ? static_cast<std::size_t>(slot->terms) : 0;
  const auto width = static_cast<std::size_t>(terms);
  for_rows([&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      const auto xp = static_cast<double>(x_[p]);
      for (std::size_t k = 0; k < width; ++k) {
        values[p * width + k] =
            k < known ? slot->values[p * known + k] : basis(xp, static_cast<std::int16_t>(k));
      }
    }
  });
  *slot = BasisTable{basis, terms, std::move(values)};
  return slot;
}

const FitSampler::TargetTable* FitSampler::target_table(TargetTransform transform) {
  TargetTable* slot = nullptr;
  for (TargetTable& table : target_tables_) {
    if (table.transform == transform) {
      return &table;
    }
    if (slot == nullptr && table.transform == nullptr) {
      slot = &table;
    }
  }
  std::vector<double> values;
  if (slot == nullptr || !allocate_work(values, count_)) {
    return nullptr;
  }
  for_rows([&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      values[p] = transform(static_cast<double>(y_[p]));
    }
  });
  *slot = TargetTable{transform, std::move(values)};
  return slot;
}

void FitSampler::prepare(const FitModel& model) {
  basis_table(model.basis, model.term_count);
  target_table(model.transform);
}

FitSampler::KeptFit* FitSampler::kept_fit(const FitModel& model) {
  for (std::size_t k = 0; k < kept_count_; ++k) {
    KeptFit& kept = kept_fits_[k];
    if (kept.model.basis == model.basis && kept.model.transform == model.transform &&
        kept.model.term_count == model.term_count) {
      return &kept;
    }
  }
  return nullptr;
}

std::int16_t FitSampler::fit(double* coefficients, const FitModel& model) {
  const auto terms = static_cast<std::size_t>(std::max<int>(model.term_count, 0));
  if (const KeptFit* kept = kept_fit(model)) {
    std::copy_n(kept->coefficients.begin(), terms, coefficients);
    return FIT_OK;
  }
  const std::int16_t result = compute_fit(coefficients, model);
  if (result == FIT_OK && terms <= kMaxCoefficients && kept_count_ < kept_fits_.size()) {
    KeptFit& kept = kept_fits_[kept_count_++];
    kept = KeptFit{model, {}, false, 0.0};
    std::copy_n(coefficients, terms, kept.coefficients.begin());
  }
  return result;
}

std::int16_t FitSampler::compute_fit(double* coefficients, const FitModel& model) {
  const BasisTable* basis = basis_table(model.basis, model.term_count);
  const TargetTable* target = basis != nullptr ? target_table(model.transform) : nullptr;
  if (target == nullptr) {
    return least_squares_fit_points(coefficients, x_, y_, count_, model.term_count, model.basis,
                                    model.transform);
  }
  NormalEquations equations;
  if (!allocate_equations(equations, effective_term_count(count_, model.term_count), 0)) {
    return FIT_ERR_NO_MEMORY;
  }
  add_products_from_tables(equations, basis->values.data(), static_cast<std::size_t>(basis->terms),
                           target->values.data(), count_);
  mirror_lower_triangle(equations);
  return solve(coefficients, equations, model.term_count);
}

double FitSampler::r_squared(const double* coefficients, const FitModel& model) {
  KeptFit* kept = kept_fit(model);
  const bool kept_coefficients =
      kept != nullptr &&
      std::memcmp(coefficients, kept->coefficients.data(),
                  static_cast<std::size_t>(model.term_count) * sizeof(double)) == 0;
  if (kept_coefficients && kept->scored) {
    return kept->r_squared;
  }
  const double value = compute_r_squared(coefficients, model);
  if (kept_coefficients) {
    kept->scored = true;
    kept->r_squared = value;
  }
  return value;
}

double FitSampler::compute_r_squared(const double* coefficients, const FitModel& model) {
  const BasisTable* basis = basis_table(model.basis, model.term_count);
  const TargetTable* target = basis != nullptr ? target_table(model.transform) : nullptr;
  if (target == nullptr) {
    return fit_r_squared_points(coefficients, x_, y_, count_, model.term_count, model.basis,
                                model.transform);
  }
  const auto stride = static_cast<std::size_t>(basis->terms);
  return r_squared_over_points(
      coefficients, count_, effective_term_count(count_, model.term_count),
      [&](std::size_t p, int j) { return basis->values[p * stride + static_cast<std::size_t>(j)]; },
      [&](std::size_t p) { return target->values[p]; });
}
