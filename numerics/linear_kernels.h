// The per-chunk sums of the least-squares passes (linear_least_squares.cpp),
// computed four points at a time in double-double. Each entry point exists
// twice, for processors with AVX2 and FMA and for any other, and
// vector_units.h chooses between them; both give the same results to the
// bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "numerics/double_double.h"
#include "numerics/linear_least_squares.h"

namespace stats::kernels {

inline constexpr int kMaxMoments = 2 * kMaxTerms - 1;
inline constexpr int kTargets = 2;  // index 0: t = y, 1: t = ln y

enum class Weight : std::uint8_t {
  kOne,
  kInverseSigmaSquared,  // 1/σ²
  kYOverSigmaSquared,    // (y/σ)², for ln y; 0 where y <= 0
};

// A set of points sharing their weights, their selection and their basis.
struct PointClass {
  const double* x = nullptr;
  const double* y = nullptr;
  const double* sigma = nullptr;
  bool log_abscissa = false;
  bool intercept = true;
  Weight weight = Weight::kOne;
  bool need_positive_x = false;  // points with x <= 0 left out
  bool need_positive_y = false;  // points with y <= 0 left out
  // The basis: z = (u - shift) inverse_half, v = u 2^-exponent.
  double shift = 0.0;
  double inverse_half = 1.0;
  int exponent = 0;
};

struct MomentJob {
  PointClass points;
  int last_moment = 0;           // moments 0 .. last_moment
  int rhs_terms[kTargets] = {};  // right-hand sides wanted per target (0: none)
};

struct MomentSums {
  DoubleDouble moments[kMaxMoments] = {};
  DoubleDouble rhs[kTargets][kMaxTerms] = {};
  DoubleDouble weight;                      // Σ w
  DoubleDouble weighted_t[kTargets] = {};   // Σ w t
  DoubleDouble weighted_tt[kTargets] = {};  // Σ w t²
  double powers[kMaxMoments] = {};          // Σ w v^(i + 2o), in doubles

  void merge(const MomentSums& other);
};

// One model of a residual pass: its target, terms and solution.
struct ResidualModel {
  int target = 0;
  int terms = 0;
  DoubleDouble a[kMaxTerms] = {};
  DoubleDouble mean_t;  // for the sum of squares about the mean
};

inline constexpr int kMaxResidualModels = 4;

struct ResidualJob {
  PointClass points;
  int models = 0;
  ResidualModel model[kMaxResidualModels];
};

struct ResidualSums {
  DoubleDouble sse[kMaxResidualModels] = {};
  DoubleDouble sst[kMaxResidualModels] = {};
  DoubleDouble gradient[kMaxResidualModels][kMaxTerms] = {};

  void merge(const ResidualSums& other);
};

// Σ b^i for i = 0 .. last over the points begin .. end - 1 of b = x, or of
// b = ln x (0 where x <= 0), each x a float widened to double: the sums of
// the menu's normal matrix.
struct PowerSums {
  DoubleDouble sums[kMaxMoments] = {};

  void merge(const PowerSums& other);
};
void sum_powers(const float* x, bool log_abscissa, int last, std::size_t begin, std::size_t end,
                PowerSums& sums);

void sum_moments(const MomentJob& job, std::size_t begin, std::size_t end, MomentSums& sums);
void sum_residuals(const ResidualJob& job, std::size_t begin, std::size_t end, ResidualSums& sums);

}  // namespace stats::kernels
