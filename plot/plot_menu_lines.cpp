// The Plot Information Menu screen: the heading and one line per item, each
// written by its own routine from the plot settings and the chart record.
#include "plot/plot_menu_lines.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/chart/chart.h"
#include "platform/gfx/gfx.h"
#include "plot/plot_menu.h"
#include "state/state.h"

namespace {

// Column 1 is left free for the marker beside the selected item, which the menu erases and writes
// on its own.
constexpr std::int16_t kLineColumn = 2;
constexpr std::int16_t kLastColumn = 80;

// A value line is blanked from column 2 to the end of the row first, so a
// shorter value leaves nothing of a longer one behind.
void blank_line(std::int16_t row) {
  // 80 - 2 + 1 = 79 blanks, filled at compile time. The array has no closing null, so it is passed
  // on with its length.
  static constexpr std::array<char, kLastColumn - kLineColumn + 1> kBlanks = [] {
    std::array<char, kLastColumn - kLineColumn + 1> blanks{};
    blanks.fill(' ');
    return blanks;
  }();
  gfx_set_text_position(row, kLineColumn);
  gfx_out_text(std::string_view(kBlanks.data(), kBlanks.size()));
  // Back to column 2, because the callers write their label right after this without placing the
  // cursor.
  gfx_set_text_position(row, kLineColumn);
}

// Needs no blanking: the line has the same length for either value, and only the character between
// the brackets changes. Any nonzero value shows as X.
void switch_line(std::int16_t item, std::int16_t value, std::string_view label) {
  gfx_set_text_position(plot_item_row(item), kLineColumn);
  gfx_out_text("(");
  gfx_out_text(value != 0 ? "X" : " ");
  gfx_out_text(") ");
  gfx_out_text(label);
}

void number_line(std::int16_t item, std::string_view label, float value) {
  blank_line(plot_item_row(item));
  char text[32];
  // Six significant digits, the same format that edit_number puts into the edit field: 1000000
  // shows as 1e+06. The longest such text is far shorter than the buffer.
  std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
  gfx_out_text(label);
  gfx_out_text(text);
}

void text_line(std::int16_t item, std::string_view label, const ChartTitle& title) {
  blank_line(plot_item_row(item));
  gfx_out_text(label);
  // Stops at the first null or one short of the array's end, so a title without a null is not read
  // past its array.
  gfx_out_text(
      std::string_view(title.text.data(), strnlen(title.text.data(), title.text.size() - 1)));
}

ChartAxis& x_axis() { return chart_environment.x_axis; }
ChartAxis& y_axis() { return chart_environment.y_axis; }
PlotSettings& settings() { return app_state.plot_settings; }

}  // namespace

// Item 10 gives row 13, item 11 row 15 and item 19 row 23. select_clicked_item computes the
// inverse, so the two must change together.
std::int16_t plot_item_row(std::int16_t item) {
  return static_cast<std::int16_t>(item <= 10 ? item + 3 : item + 4);
}

// plot_information_menu chooses by this kind whether an item is switched, edited or ends the menu.
// Items 1 to 6, 9 and 10 reach the default as numbers, and so would a number outside the menu.
PlotItemKind plot_item_kind(std::int16_t item) {
  switch (item) {
    case 0:
    case 12:
    case 13:
    case 14:
      return PlotItemKind::kSwitch;
    case 7:
    case 8:
    case 15:
    case 16:
    case 17:
    case 18:
      return PlotItemKind::kText;
    case 11:
      return PlotItemKind::kInteger;
    case kPlotGraphItem:
      return PlotItemKind::kAction;
    default:
      return PlotItemKind::kNumber;
  }
}

// Each column is 2 plus the length of the item's label: 10 characters for "x min   = " give 12, 15
// for "x scale title: " give 17, and 18 for "x axis interval = " give 20. A label of another
// length needs a new column here, or the edit field would not sit on the value.
std::int16_t plot_item_edit_column(std::int16_t item) {
  switch (plot_item_kind(item)) {
    case PlotItemKind::kText:
      return 17;
    case PlotItemKind::kNumber:
      return item == 9 || item == 10 ? 20 : 12;
    default:
      return 12;
  }
}

// The item number in each of these routines fixes its row and must agree with plot_item_kind, with
// number_value or title_value in the menu, and with the routine's place in kLines.
void draw_autoscale_line() { switch_line(0, settings().autoscale, "Automatic x-y Values"); }
void draw_x_min_line() { number_line(1, "x min   = ", x_axis().scale_min); }
void draw_x_max_line() { number_line(2, "x max   = ", x_axis().scale_max); }
void draw_y_min_line() { number_line(3, "y min   = ", y_axis().scale_min); }
void draw_y_max_line() { number_line(4, "y max   = ", y_axis().scale_max); }
void draw_x_scale_line() { number_line(5, "x scale = ", x_axis().scale_factor); }
void draw_y_scale_line() { number_line(6, "y scale = ", y_axis().scale_factor); }
void draw_x_scale_title_line() { text_line(7, "x scale title: ", x_axis().scale_title); }
void draw_y_scale_title_line() { text_line(8, "y scale title: ", y_axis().scale_title); }
void draw_x_interval_line() { number_line(9, "x axis interval = ", x_axis().tick_interval); }
void draw_y_interval_line() { number_line(10, "y axis interval = ", y_axis().tick_interval); }

void draw_steps_line() {
  blank_line(plot_item_row(11));
  char text[32];
  // The label inside the format is 10 characters long, so the value starts at column 12, where
  // edit_steps begins its field.
  std::snprintf(text, sizeof text, "steps   = %d", settings().steps);
  gfx_out_text(text);
}

void draw_grid_line() { switch_line(12, settings().grid, "Grid"); }
void draw_log_x_line() { switch_line(13, settings().log_x, "Log on x axis"); }
void draw_log_y_line() { switch_line(14, settings().log_y, "Log on y axis"); }
void draw_plot_title_line() { text_line(15, "Plot Title:    ", chart_environment.main_title); }
void draw_plot_subtitle_line() { text_line(16, "Plot Subtitle: ", chart_environment.subtitle); }
void draw_x_axis_title_line() { text_line(17, "x axis title:  ", x_axis().axis_title); }
void draw_y_axis_title_line() { text_line(18, "y axis title:  ", y_axis().axis_title); }

void draw_plot_graph_line() {
  gfx_set_text_position(plot_item_row(kPlotGraphItem), kLineColumn);
  gfx_out_text("Plot Graph");
}

void draw_plot_item_line(std::int16_t item) {
  // Indexed by item number, so the order is binding. If an entry were dropped, the array would
  // still compile with a null pointer at its end.
  static constexpr std::array<void (*)(), kPlotMenuItems> kLines{
      draw_autoscale_line,    draw_x_min_line,         draw_x_max_line,
      draw_y_min_line,        draw_y_max_line,         draw_x_scale_line,
      draw_y_scale_line,      draw_x_scale_title_line, draw_y_scale_title_line,
      draw_x_interval_line,   draw_y_interval_line,    draw_steps_line,
      draw_grid_line,         draw_log_x_line,         draw_log_y_line,
      draw_plot_title_line,   draw_plot_subtitle_line, draw_x_axis_title_line,
      draw_y_axis_title_line, draw_plot_graph_line};
  // A number outside 0 to 19 throws std::out_of_range; a negative one becomes a huge index and
  // throws as well.
  kLines.at(static_cast<std::size_t>(item))();
}

void draw_plot_information_menu() {
  // Clears the marker column too, which is why reanalyze writes the marker again after a redraw.
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  gfx_set_text_position(1, 1);
  gfx_out_text("Plot Information Menu");
  for (std::int16_t item = 0; item < kPlotGraphItem; ++item) {
    draw_plot_item_line(item);
  }
  draw_plot_graph_line();
}
