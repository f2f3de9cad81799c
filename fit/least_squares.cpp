// Least squares through the normal equations N c = r with N[i][j] = sum of
// phi_j(x_p) * phi_i(x_p) and r[i] = sum of g(y_p) * phi_i(x_p), solved as
// c = N^-1 r. Three ways of building N and r produce the same doubles: per
// entry from the callbacks (the reference), point by point from the
// callbacks, and FitSampler's passes (numerics/fit_sampler.h), which sum the
// products of many models side by side from the callbacks' values. All of
// them add the same products to each entry in the same order of points.
#include "fit/least_squares.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "fit/matrix.h"
#include "fit/work_memory.h"

namespace {

// The matrix is stored row by row. solve() inverts it in place, so N is gone afterwards and a set
// of equations can be solved only once.
struct NormalEquations {
  std::int16_t terms = 0;
  std::vector<double> matrix;  // terms x terms
  std::vector<double> rhs;     // terms, then `spare` doubles of scratch
};

// N first, then r: with no room for r, N is released again.
bool allocate_equations(NormalEquations& equations, std::int16_t terms, std::size_t spare) {
  const auto m = static_cast<std::size_t>(terms);
  equations.terms = terms;
  // The storage has to start at zero, because add_point_products adds onto whatever is there.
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
  // Row-major index: with terms = 3, entry (2, 1) is element 2 * 3 + 1 = 7.
  return equations.matrix[static_cast<std::size_t>(i) * static_cast<std::size_t>(equations.terms) +
                          static_cast<std::size_t>(j)];
}

// Adds each point's products to the lower triangle of N and to r.
// point_values(p, target) returns the basis values at point p and stores the
// target value.
template <typename PointValues>
void add_point_products(NormalEquations& equations, std::size_t count, PointValues&& point_values) {
  const int m = equations.terms;
  double* rhs = equations.rhs.data();
  for (std::size_t p = 0; p < count; ++p) {
    double target = 0.0;
    // The returned pointer may refer to a buffer that the next call overwrites, so the values are
    // used up within this iteration. The call also sets target, which the loop below needs.
    const double* basis = point_values(p, target);
    for (int i = 0; i < m; ++i) {
      const double basis_i = basis[i];
      // Row i is contiguous, so row[0] to row[i] are its entries up to the diagonal. Entries above
      // the diagonal stay untouched until mirror_lower_triangle fills them.
      double* row = &entry(equations, i, 0);
      for (int j = 0; j <= i; ++j) {
        // Points are the outer loop, yet each entry still receives its products in point order.
        // Floating-point sums depend on that order, so regrouping the additions would break the
        // bit-for-bit match with the reference.
        row[j] = row[j] + basis[j] * basis_i;
      }
      rhs[i] = rhs[i] + target * basis_i;
    }
  }
}

// Completes N before the inversion, which works on the full square. With three terms it copies (1,
// 0), (2, 0) and (2, 1) to (0, 1), (0, 2) and (1, 2); the diagonal is already in place.
void mirror_lower_triangle(NormalEquations& equations) {
  const int m = equations.terms;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < i; ++j) {
      entry(equations, j, i) = entry(equations, i, j);
    }
  }
}

std::int16_t solve(double* coefficients, NormalEquations& equations, std::int16_t term_count) {
  // Clears all term_count coefficients, not just the m being solved for, so that any beyond m read
  // as 0. They also stay 0 when the inversion fails, whereas a failed allocation returns before
  // this point and leaves the caller's values alone.
  std::fill_n(coefficients, std::max<int>(term_count, 0), 0.0);
  const std::int16_t m = equations.terms;
  const std::int16_t result = matrix_invert(equations.matrix.data(), m);
  if (result != FIT_OK) {
    return result;
  }
  // The matrix now holds the inverse: m x m times the m x 1 right-hand side. Any scratch after the
  // first m doubles of rhs is not part of the product.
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
  // Has to come before the division by count below.
  if (count == 0) {
    return 0.0;
  }
  // Sum of squares about the mean, from running totals in one pass. Targets 1, 2, 3 give 14 - 36 /
  // 3 = 2; with sse = 0.5 the result is 0.75. An sse above the spread makes the result negative.
  const double spread = sum_of_squares - sum * sum / static_cast<double>(count);
  // Equal targets leave nothing to explain: 2, 2, 2 give 12 - 36 / 3 = 0, and the score is 0 even
  // for an exact fit.
  if (spread == 0.0) {
    return 0.0;
  }
  return 1.0 - sse / spread;
}

}  // namespace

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
  // The scratch starts just past r, so writing basis values cannot disturb the sums in rhs[0] to
  // rhs[m - 1]. Each point overwrites the values of the one before.
  double* values = equations.rhs.data() + m;
  add_point_products(equations, count, [&](std::size_t p, double& target) -> const double* {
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
  // Each entry takes its own pass over the points and calls the basis twice per product: three
  // terms need six passes for N and three more for r.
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
  // Uses the same effective term count as the fit, so the prediction covers just the terms that
  // were solved for.
  return r_squared_over_points(
      coefficients, count, effective_term_count(count, term_count),
      [&](std::size_t p, int j) {
        return basis(static_cast<double>(x[p]), static_cast<std::int16_t>(j));
      },
      [&](std::size_t p) { return transform(static_cast<double>(y[p])); });
}

std::int16_t SampledFits::fit(double* coefficients, const FitModel& model) {
  const auto terms = static_cast<std::size_t>(std::max<int>(model.term_count, 0));
  // A best fit asks for the winning model a second time for its final fit, and that call is
  // answered here. The kept values predate any back-transform, which fit_kind applies only to its
  // own result.
  for (const KeptFit& kept : kept_fits_) {
    // The term count is part of the key because models may share a basis and transform and differ
    // only in length.
    if (kept.model.basis == model.basis && kept.model.transform == model.transform &&
        kept.model.term_count == model.term_count) {
      std::copy_n(kept.coefficients.begin(), terms, coefficients);
      return FIT_OK;
    }
  }
  const std::int16_t m = effective_term_count(sampler_.count(), model.term_count);
  if (m > 0 && !sampler_.has_normal_equations(model)) {
    sampler_.prepare(model);
  }
  // Asked again because prepare may not have produced the equations. The point-by-point route then
  // gives the same doubles, but its result is not kept.
  if (!sampler_.has_normal_equations(model)) {
    return least_squares_fit_points(coefficients, sampler_.x(), sampler_.y(), sampler_.count(),
                                    model.term_count, model.basis, model.transform);
  }
  NormalEquations equations;
  if (!allocate_equations(equations, m, 0)) {
    return FIT_ERR_NO_MEMORY;
  }
  sampler_.normal_equations(model, equations.matrix.data(), equations.rhs.data());
  const std::int16_t result = solve(coefficients, equations, model.term_count);
  // Only successful fits are kept, so a failed one is attempted anew on the next call.
  if (result == FIT_OK && terms <= kMaxCoefficients) {
    KeptFit& kept = kept_fits_.emplace_back();
    kept.model = model;
    std::copy_n(coefficients, terms, kept.coefficients.begin());
  }
  return result;
}

double SampledFits::r_squared(const double* coefficients, const FitModel& model) {
  // An empty result means the sampler cannot score this model, and the callbacks then do it over
  // the same points.
  const std::optional<double> sampled = sampler_.r_squared(coefficients, model);
  if (sampled) {
    return *sampled;
  }
  return fit_r_squared_points(coefficients, sampler_.x(), sampler_.y(), sampler_.count(),
                              model.term_count, model.basis, model.transform);
}
