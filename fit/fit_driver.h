// The fit driver and the two boxes of the main menu that show its result:
// the equation box (rows 11 to 13, columns 50 to 70) and the result box
// (rows 14 to 24, columns 42 to 67).
#pragma once

#include <cstdint>

#include "core/records.h"
#include "fit/least_squares.h"

// Fits the kind chosen in app_state.fit_type to the data points (for best
// fit: the first model of the table with the highest R²), stores it in
// app_state.fit_result and shows it. Does nothing without points, unless the
// kind is none, which clears the boxes.
void run_fit();
// run_fit with every normal matrix summed entry by entry: the same results to
// the bit, kept to check run_fit against and to measure it by.
void run_fit_reference();

// What the final fit of a run was: its term count and its result code
// (FIT_OK when no final fit was made).
struct FitOutcome {
  std::int16_t term_count = 0;
  std::int16_t code = FIT_OK;
};
// run_fit's fit without the boxes, over the points of `sampler` (any number
// of them): for a model of the table or FIT_BEST (starting from the fit_state
// already in `result`) the model choice and the final fit, stored in `result`
// as run_fit stores them; for any other kind fit_state 0. Nothing changes
// without points.
FitOutcome fit_points(FitSampler& sampler, FitType kind, std::uint8_t poly_degree,
                      FitResult& result);

// "Thinking..." in blinking bright white in the result box.
void show_thinking();
// The shape of the equation of fit_result.fit_state in the equation box.
void show_equation_form();
// R² and the coefficients of a fit in the result box; term_count matters for
// the polynomial only (at most 10 lines are shown).
void show_fit_result(const double* coefficients, std::int16_t model, std::int16_t term_count);
