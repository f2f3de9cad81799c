// The graphics mode, the axis ranges and the scatter chart.
#pragma once

#include <cstdint>

std::int16_t select_graphics_mode();
// The graphics of the program's start-up: select_graphics_mode, then the
// chart library started with the scatter chart's defaults in
// chart_environment and the screen cleared. 0 when no graphics mode can be
// set (nothing else is done then).
std::int16_t start_graphics();
void order_axis_ranges();
void draw_chart();
void analyze_chart();
