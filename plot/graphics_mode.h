// The graphics mode, the axis ranges and the scatter chart.
#pragma once

#include <cstdint>

std::int16_t select_graphics_mode();
// The graphics of the program's start-up: select_graphics_mode, then the
// chart library started with the scatter chart's defaults in
// chart_environment and the screen cleared. 0 when no graphics mode can be
// set (nothing else is done then).
std::int16_t start_graphics();
// The copy of the whole graphics screen that View, Save-PCX and the plot
// use: screen_image_size set to its size, then screen_image given room for
// it on the heap and filled with the screen as it is now. False, with
// screen_image empty, when the heap has no room for it.
bool allocate_screen_image();
void order_axis_ranges();
void draw_chart();
void analyze_chart();
