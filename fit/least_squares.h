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
#include <span>
#include <vector>

#include "core/codes.h"
#include "core/fit_models.h"
#include "core/limits.h"
#include "numerics/fit_sampler.h"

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

// least_squares_fit and fit_r_squared of several models over one data set
// (the trials of a best fit), from the sums of a FitSampler's passes
// (numerics/fit_sampler.h): N and r from the heap as least_squares_fit takes
// them, solved as it solves them, so the results are its own to the bit.
// Where the sampler has no sums (no room for its tables, or its pass could
// not run) the plain routines run instead. A model fitted again gets its
// kept coefficients.
class SampledFits {
 public:
  explicit SampledFits(FitSampler& sampler) : sampler_(sampler) {}

  void prepare(std::span<const FitModel> models) { sampler_.prepare(models); }
  void prepare(const FitModel& model) { sampler_.prepare(model); }
  std::int16_t fit(double* coefficients, const FitModel& model);
  void score(std::span<const FitModel> models, std::span<const double* const> coefficients) {
    sampler_.score(models, coefficients);
  }
  double r_squared(const double* coefficients, const FitModel& model);

 private:
  struct KeptFit {
    FitModel model{};
    std::array<double, kMaxCoefficients> coefficients{};
  };

  FitSampler& sampler_;
  std::vector<KeptFit> kept_fits_;
};
