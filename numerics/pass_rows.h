// The rows of FitSampler's scoring pass, made from rows of basis and target
// values: the squared error of each set of coefficients and each target with
// its square. Each term is made exactly as fit_r_squared makes it.
#pragma once

#include <cstddef>
#include <span>

// One set of coefficients of a basis and target: its prediction is summed
// from 0.0 over j < terms in order of j.
struct TrialBlock {
  std::size_t basis;   // offset of the basis values in a row of values
  std::size_t target;  // offset of the target in a row of values
  std::size_t terms;
  const double* coefficients;
};

// For each point (its values at values + p * width): the squared error of
// every trial, then t and t * t of every target at the offsets `targets`;
// `terms` doubles a row.
void score_rows(const double* values, std::size_t width, std::span<const TrialBlock> trials,
                std::span<const std::size_t> targets, std::size_t count, std::size_t terms,
                double* rows);
