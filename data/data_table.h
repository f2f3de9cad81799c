// The framed table of points on the main menu and the point editor.
#pragma once

#include <cstdint>

void draw_data_table_frame();
void show_data_table(const float* x, const float* y, std::uint16_t count, std::int16_t top);
void edit_data_points(float* x, float* y, std::uint16_t count);
void draw_cell_box(std::int16_t view_row, std::int16_t column);
void clear_point_prompt();
