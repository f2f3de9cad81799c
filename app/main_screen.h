// The main menu screen and its partial redraws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/codes.h"

// The plot-type column, one item a row from kPlotTypeRow: the models of the
// model table in its order, named as the table names them, then best fit and
// none. The menu's items and the screen's lines are this one list.
inline constexpr std::int16_t kPlotTypeRow = 4;
std::size_t plot_type_count();
// The kind of fit of item 0 to plot_type_count() - 1.
FitType plot_type_code(std::size_t item);
// The row of a kind's item (kPlotTypeRow for a kind not in the list).
std::int16_t plot_type_row(FitType kind);

void draw_main_menu();
void draw_point_count();
void draw_plot_type_column();
