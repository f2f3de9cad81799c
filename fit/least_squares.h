// The one least-squares routine that fits every model of the model table
// (core/fit_models.h): a transform of y (the target) is fitted as a linear
// combination of basis functions of x through the normal equations, solved
// by Gauss-Jordan inversion. The basis and the transform come as callbacks.
// All arithmetic is in doubles; every sum runs over the points in order,
// starting from 0.0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/codes.h"
#include "core/fit_models.h"
#include "core/limits.h"

// Terms actually fitted: term_count, but never more than there are points.
std::int16_t effective_term_count(std::size_t count, std::int16_t term_count);

// Fits `count` points with `term_count` terms into coefficients[0 ..
// term_count - 1]; the terms beyond the effective term count are 0. Returns
// FIT_OK, FIT_ERR_NO_MEMORY (coefficients unchanged when the normal matrix or
// the right-hand side cannot be had, all 0 when the inversion's work matrix
// cannot), FIT_ERR_SINGULAR (all 0), or FIT_ERR_SHAPE when there is nothing
// to fit (no points or no terms; all 0). The normal equations are built point
// by point, each callback called once per point and term.
std::int16_t least_squares_fit(double* coefficients, const float* x, const float* y,
                               std::uint16_t count, std::int16_t term_count, BasisFunction basis,
                               TargetTransform transform);
// least_squares_fit over any number of points (the menu holds at most 1500;
// the batch tool fits more).
std::int16_t least_squares_fit_points(double* coefficients, const float* x, const float* y,
                                      std::size_t count, std::int16_t term_count,
                                      BasisFunction basis, TargetTransform transform);
// The same fit with every normal-matrix entry summed afresh from the
// callbacks: the straightforward form, kept to check the others against and
// to measure them by. Same results to the bit, same memory use.
std::int16_t least_squares_fit_reference(double* coefficients, const float* x, const float* y,
                                         std::uint16_t count, std::int16_t term_count,
                                         BasisFunction basis, TargetTransform transform);

// Coefficient of determination of the coefficients in the transformed space:
// 1 - SSE / (SS - S^2 / count), or 0.0 without points or when the targets
// do not vary.
double fit_r_squared(const double* coefficients, const float* x, const float* y,
                     std::uint16_t count, std::int16_t term_count, BasisFunction basis,
                     TargetTransform transform);
// fit_r_squared over any number of points.
double fit_r_squared_points(const double* coefficients, const float* x, const float* y,
                            std::size_t count, std::int16_t term_count, BasisFunction basis,
                            TargetTransform transform);

// Fits and scores several models over one data set (the trials of a best
// fit) from basis and target values computed once per point and term and
// kept for every fit and score that uses them; a model fitted a second time
// gets its first fit back. The results are those of least_squares_fit and
// fit_r_squared to the bit. The value tables come from the heap; without room
// for them the plain routines run instead. The data must not change while
// the sampler is in use.
class FitSampler {
 public:
  // Calls fill(begin, end) over parts that together cover the rows 0 to
  // rows - 1 once each, in any order or at the same time. Each row of a
  // value table depends on its own point only, so a row loop may spread the
  // rows over several threads; every sum over the points still runs in order.
  using RowLoop = void (*)(std::size_t rows,
                           const std::function<void(std::size_t begin, std::size_t end)>& fill);

  // Without a row loop the tables are filled in one pass.
  FitSampler(const float* x, const float* y, std::size_t count, RowLoop row_loop = nullptr);

  [[nodiscard]] std::size_t count() const { return count_; }

  // Computes the values a fit of this model needs, so that later fits with
  // fewer terms of the same basis reuse them.
  void prepare(const FitModel& model);
  std::int16_t fit(double* coefficients, const FitModel& model);
  double r_squared(const double* coefficients, const FitModel& model);

 private:
  struct BasisTable {
    BasisFunction basis = nullptr;
    std::int16_t terms = 0;      // columns held: basis(x_p, k) for k < terms
    std::vector<double> values;  // row p holds the values at point p
  };
  struct TargetTable {
    TargetTransform transform = nullptr;
    std::vector<double> values;  // transform(y_p)
  };

  // A successful fit of a model (at most kMaxCoefficients terms) and, once
  // computed, the R² of exactly those coefficients.
  struct KeptFit {
    FitModel model{};
    std::array<double, kMaxCoefficients> coefficients{};
    bool scored = false;
    double r_squared = 0.0;
  };

  const BasisTable* basis_table(BasisFunction basis, std::int16_t terms);
  const TargetTable* target_table(TargetTransform transform);
  std::int16_t compute_fit(double* coefficients, const FitModel& model);
  double compute_r_squared(const double* coefficients, const FitModel& model);
  KeptFit* kept_fit(const FitModel& model);
  void for_rows(const std::function<void(std::size_t, std::size_t)>& fill) const;

  const float* x_;
  const float* y_;
  std::size_t count_;
  RowLoop row_loop_;
  std::array<BasisTable, 4> basis_tables_{};
  std::array<TargetTable, 4> target_tables_{};
  std::array<KeptFit, 5> kept_fits_{};
  std::size_t kept_count_ = 0;
};
