// The lines of the Plot Information Menu, one routine per item, and where
// each item stands and how it is edited.
#pragma once

#include <cstdint>

inline constexpr std::int16_t kPlotMenuItems = 20;
inline constexpr std::int16_t kPlotGraphItem = 19;

enum class PlotItemKind : std::uint8_t { kSwitch, kNumber, kInteger, kText, kAction };

// Screen row of an item: row 14 stays empty between items 10 and 11.
std::int16_t plot_item_row(std::int16_t item);
PlotItemKind plot_item_kind(std::int16_t item);
// Column where the item's value is edited.
std::int16_t plot_item_edit_column(std::int16_t item);

void draw_autoscale_line();
void draw_x_min_line();
void draw_x_max_line();
void draw_y_min_line();
void draw_y_max_line();
void draw_x_scale_line();
void draw_y_scale_line();
void draw_x_scale_title_line();
void draw_y_scale_title_line();
void draw_x_interval_line();
void draw_y_interval_line();
void draw_steps_line();
void draw_grid_line();
void draw_log_x_line();
void draw_log_y_line();
void draw_plot_title_line();
void draw_plot_subtitle_line();
void draw_x_axis_title_line();
void draw_y_axis_title_line();
void draw_plot_graph_line();

// The line routine of an item (0 to 19).
void draw_plot_item_line(std::int16_t item);
