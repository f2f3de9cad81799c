// The sums of least squares for many models of the model table
// (core/fit_models.h) over one data set, in few passes over the points: one
// pass sums the normal equations N c = r of every model prepared together,
// one more scores every model given together. Each sum adds the same
// products, in the order of the points, as a plain point-by-point loop
// starting from 0.0 (fit/least_squares.h), so the doubles are the same to
// the bit. The data must not change while the sampler is in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/fit_models.h"
#include "numerics/point_pass.h"
#include "numerics/value_layout.h"

// Terms actually fitted: term_count, but never more than there are points.
std::int16_t effective_term_count(std::size_t count, std::int16_t term_count);

// Whether `bytes` more can be taken from the caller's memory now.
using AllocationCheck = bool (*)(std::size_t bytes);

class FitSampler {
 public:
  // The basis and target values of each point are computed once and kept in
  // tables for every pass. `check`, when given, is asked before each table
  // is taken: without room for one, the models it serves get no sums.
  FitSampler(const float* x, const float* y, std::size_t count, AllocationCheck check = nullptr);
  // Nothing is kept a point: each pass computes the values afresh (the
  // memory a pass takes does not grow with the points), and `loop` runs it.
  FitSampler(const float* x, const float* y, std::size_t count, PassLoop loop);

  [[nodiscard]] const float* x() const { return x_; }
  [[nodiscard]] const float* y() const { return y_; }
  [[nodiscard]] std::size_t count() const { return count_; }

  // One pass: the normal equations of all these models not summed yet.
  void prepare(std::span<const FitModel> models);
  void prepare(const FitModel& model) { prepare(std::span(&model, 1)); }
  // Whether a pass has summed the normal equations of `model`.
  [[nodiscard]] bool has_normal_equations(const FitModel& model) const;
  // N (m x m, row by row) and r (m doubles) for the effective term count m
  // of `model`, when a pass has summed them; false otherwise.
  bool normal_equations(const FitModel& model, double* matrix, double* rhs) const;

  // One pass: R² of models[k] with coefficients[k] for every k not scored
  // yet, kept for r_squared.
  void score(std::span<const FitModel> models, std::span<const double* const> coefficients);
  // R² of the coefficients in the transformed space, 1 - SSE / (SS - S^2 /
  // count) or 0.0 without points or when the targets do not vary; scored
  // now when not kept. Empty when the pass could not be run.
  std::optional<double> r_squared(const double* coefficients, const FitModel& model);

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

  bool run(const PointPass& pass, double* sums) const;
  const ValueTable* value_table(const ValueLayout& wanted);
  const NormalSums* normal_sums(const FitModel& model) const;
  const Score* kept_score(const double* coefficients, const FitModel& model) const;

  const float* x_;
  const float* y_;
  std::size_t count_;
  AllocationCheck check_ = nullptr;
  PassLoop loop_;  // empty: values kept, passes on this thread
  std::vector<ValueTable> tables_;
  std::vector<NormalSums> normal_sums_;
  std::vector<Score> scores_;
};
