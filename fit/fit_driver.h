// The fit driver and the two boxes of the main menu that show its result:
// the equation box (rows 11 to 13, columns 50 to 70) and the result box
// (rows 14 to 24, columns 42 to 67).
#pragma once

#include <cstdint>

// Fits the kind chosen in app_state.fit_type to the data points (for best
// fit: the first of the five models with the highest R²), stores it in
// app_state.fit_result and shows it. Does nothing without points, unless the
// kind is none, which clears the boxes.
void run_fit();
// run_fit with every normal matrix summed entry by entry: the same results to
// the bit, kept to check run_fit against and to measure it by.
void run_fit_reference();

// "Thinking..." in blinking bright white in the result box.
void show_thinking();
// The shape of the equation of fit_result.fit_state in the equation box.
void show_equation_form();
// R² and the coefficients of a fit in the result box; term_count matters for
// the polynomial only (at most 10 lines are shown).
void show_fit_result(const double* coefficients, std::int16_t model, std::int16_t term_count);
