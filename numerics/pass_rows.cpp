/*
 * Turns rows of basis and target values into rows of terms ready to be summed: a squared
 * prediction error for each trial, then the value and square of each target. The loop is written
 * once and built twice, and score_rows picks a build at run time by what wide_vector_units
 * reports. Points don't depend on one another, so a caller may split them into chunks freely.
 */
#include "numerics/pass_rows.h"

#include "numerics/vector_units.h"

namespace {

[[gnu::always_inline]] inline void score_rows_body(const double* values, std::size_t width,
                                                   std::span<const TrialBlock> trials,
                                                   std::span<const std::size_t> targets,
                                                   std::size_t count, std::size_t terms,
                                                   double* rows) {
  for (std::size_t p = 0; p < count; ++p) {
    const double* point = values + p * width;
    // The caller's `terms` has to equal trials.size() + 2 * targets.size(): 3 trials and 2 targets
    // fill 3 + 4 = 7 doubles a row. A smaller value would make each row overwrite the end of the
    // one before.
    double* out = rows + p * terms;
    for (const TrialBlock& trial : trials) {
      double predicted = 0.0;
      const double* phi = point + trial.basis;
      for (std::size_t j = 0; j < trial.terms; ++j) {
        // Rounding depends on the order of these additions, so regrouping them would change the
        // last bits of the error.
        predicted = predicted + trial.coefficients[j] * phi[j];
      }
      const double error = point[trial.target] - predicted;
      *out++ = error * error;
    }
    for (const std::size_t target : targets) {
      *out++ = point[target];
      *out++ = point[target] * point[target];
    }
  }
}

#if defined(__x86_64__)
// Flatten inlines the shared body here, which is what gets it compiled with avx2 instructions; a
// CPU without them cannot run this build.
[[gnu::target("avx2"), gnu::flatten]] void score_rows_wide(const double* values, std::size_t width,
                                                           std::span<const TrialBlock> trials,
                                                           std::span<const std::size_t> targets,
                                                           std::size_t count, std::size_t terms,
                                                           double* rows) {
  score_rows_body(values, width, trials, targets, count, terms, rows);
}

#else
void score_rows_wide(const double* values, std::size_t width, std::span<const TrialBlock> trials,
                     std::span<const std::size_t> targets, std::size_t count, std::size_t terms,
                     double* rows) {
  score_rows_body(values, width, trials, targets, count, terms, rows);
}

#endif

[[gnu::flatten]] void score_rows_narrow(const double* values, std::size_t width,
                                        std::span<const TrialBlock> trials,
                                        std::span<const std::size_t> targets, std::size_t count,
                                        std::size_t terms, double* rows) {
  score_rows_body(values, width, trials, targets, count, terms, rows);
}

}  // namespace

void score_rows(const double* values, std::size_t width, std::span<const TrialBlock> trials,
                std::span<const std::size_t> targets, std::size_t count, std::size_t terms,
                double* rows) {
  if (wide_vector_units()) {
    score_rows_wide(values, width, trials, targets, count, terms, rows);
  } else {
    score_rows_narrow(values, width, trials, targets, count, terms, rows);
  }
}
