// The fit driver and the result boxes of the main menu.
#pragma once

#include <cstdint>

void run_fit();
void show_thinking();
void show_equation_form();
void show_fit_result(const double* coefficients, std::int16_t model, std::int16_t term_count);
