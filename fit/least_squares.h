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
#include <memory>
#include <span>
#include <vector>

#include "core/codes.h"
#include "core/fit_models.h"
#include "core/limits.h"
#include "fit/point_pass.h"
#include "fit/value_layout.h"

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
// fit) in few passes over the points: one pass sums the normal equations of
// every model prepared together, one more scores every model given
// together; a fit or score asked for alone makes its own pass. The results
// are those of least_squares_fit and fit_r_squared to the bit: every sum
// adds the same products in the order of the points. N and r of each fit
// come from the heap as least_squares_fit takes them. The data must not
// change while the sampler is in use.
class FitSampler {
 public:
  // Runs one pass: every row made once, the sums added in the order of the
  // points (run_pass, or the same spread over threads). False when it could
  // not be run (no memory); the plain routines run instead.
  using PassLoop = std::function<bool(const PointPass& pass, double* sums)>;

  // The basis and target values of each point are computed once and kept in
  // tables from the heap for every pass; without room for them the plain
  // routines run instead.
  FitSampler(const float* x, const float* y, std::size_t count);
  // Nothing is kept a point: each pass computes the values afresh (the
  // memory a pass takes does not grow with the points), and `loop` runs it.
  FitSampler(const float* x, const float* y, std::size_t count, PassLoop loop);

  [[nodiscard]] std::size_t count() const { return count_; }

  // One pass: the normal equations of all these models, for their fits.
  void prepare(std::span<const FitModel> models);
  void prepare(const FitModel& model) { prepare(std::span(&model, 1)); }
  std::int16_t fit(double* coefficients, const FitModel& model);
  // One pass: R² of models[k] with coefficients[k] for every k, kept for
  // r_squared.
  void score(std::span<const FitModel> models, std::span<const double* const> coefficients);
  double r_squared(const double* coefficients, const FitModel& model);

 private:
  // The rows of values of every point in one layout, kept for the passes
  // that read no other values.
  struct ValueTable {
    ValueLayout layout;
    std::unique_ptr<double[]> rows;
  };
  // The sums of the normal equations of a basis and target: the lower
  // triangle of N row by row, then r, for `terms` terms (and every fewer).
  struct NormalSums {
    BasisFunction basis = nullptr;
    TargetTransform transform = nullptr;
    std::int16_t terms = 0;
    std::vector<double> sums;
  };
  struct Score {
    FitModel model{};
    std::vector<double> coefficients;
    double r_squared = 0.0;
  };
  // A successful fit, returned again when the same model is fitted again.
  struct KeptFit {
    FitModel model{};
    std::array<double, kMaxCoefficients> coefficients{};
  };

  bool run(const PointPass& pass, double* sums) const;
  const ValueTable* value_table(const ValueLayout& wanted);
  const NormalSums* normal_sums(const FitModel& model) const;
  const Score* kept_score(const double* coefficients, const FitModel& model) const;

  const float* x_;
  const float* y_;
  std::size_t count_;
  PassLoop loop_;  // empty: values kept, passes on this thread
  std::vector<ValueTable> tables_;
  std::vector<NormalSums> normal_sums_;
  std::vector<Score> scores_;
  std::vector<KeptFit> kept_fits_;
};
