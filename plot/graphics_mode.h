// The graphics mode, the axis ranges and the scatter chart.
#pragma once

#include <cstdint>

std::int16_t select_graphics_mode();
void order_axis_ranges();
void draw_chart();
void analyze_chart();
