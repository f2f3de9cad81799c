// The Plot Information Menu: shows the plot settings, edits them, and ends
// when the user asks for the graph. Moving onto a field starts editing it;
// the event that ends an edit is handled next as if it had just been read.
#include "plot/plot_menu.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/field_numbers.h"
#include "console/line_editor.h"
#include "console/speaker.h"
#include "platform/chart/chart.h"
#include "platform/gfx/gfx.h"
#include "plot/graphics_mode.h"
#include "plot/plot_menu_lines.h"
#include "state/state.h"

namespace {

constexpr std::int16_t kNumberWidth = 11;
constexpr std::int16_t kNumberLength = 20;
constexpr std::int16_t kTitleWidth = 60;
constexpr std::int16_t kTitleLength = kChartTitleBytes - 1;
constexpr std::uint16_t kBeepMs = 100;
constexpr std::uint16_t kBeepHz = 1600;

float* number_value(std::int16_t item) {
  ChartAxis& x = chart_environment.x_axis;
  ChartAxis& y = chart_environment.y_axis;
  switch (item) {
    case 1:
      return &x.scale_min;
    case 2:
      return &x.scale_max;
    case 3:
      return &y.scale_min;
    case 4:
      return &y.scale_max;
    case 5:
      return &x.scale_factor;
    case 6:
      return &y.scale_factor;
    case 9:
      return &x.tick_interval;
    default:
      return &y.tick_interval;
  }
}

ChartTitle& title_value(std::int16_t item) {
  switch (item) {
    case 7:
      return chart_environment.x_axis.scale_title;
    case 8:
      return chart_environment.y_axis.scale_title;
    case 15:
      return chart_environment.main_title;
    case 16:
      return chart_environment.subtitle;
    case 17:
      return chart_environment.x_axis.axis_title;
    default:
      return chart_environment.y_axis.axis_title;
  }
}

void erase_marker_column() {
  gfx_set_text_window(3, 1, 23, 1);
  gfx_clear_screen(GFX_CLEAR_WINDOW);
  gfx_set_text_window(1, 1, 25, 80);
}

void write_marker(std::int16_t item) {
  gfx_set_text_position(plot_item_row(item), 1);
  const char marker[] = {MARKER_POINTER, '\0'};
  gfx_out_text(marker);
}

// A left click selects the item of its row (row 14 counts as item 10) and
// acts on it as Space does; a click on any other row changes nothing.
void select_clicked_item(std::int16_t& item) {
  const CellPosition cell = locate_left_press();
  if (cell.row < 3 || cell.row > 23) {
    return;
  }
  item = static_cast<std::int16_t>(cell.row - 3);
  if (item > 10) {
    --item;
  }
  app_state.last_event = EVENT_SPACE;
}

// Acts on last_event; false when the menu is to be left for the plot.
bool act_on_event(std::int16_t& item) {
  switch (app_state.last_event) {
    case EVENT_NONE:
    case EVENT_ESC:
    case EVENT_SPACE:
      break;
    case EVENT_ENTER:
      app_state.last_event = EVENT_SPACE;
      break;
    case EVENT_CTRL_ENTER:
    case EVENT_CTRL_P:
    case EVENT_RIGHT_CLICK:
      return false;
    case EVENT_UP:
    case EVENT_LEFT:
      item = std::max<std::int16_t>(0, static_cast<std::int16_t>(item - 1));
      break;
    case EVENT_DOWN:
    case EVENT_RIGHT:
      item = std::min(kPlotGraphItem, static_cast<std::int16_t>(item + 1));
      break;
    case EVENT_CTRL_HOME:
      item = 0;
      break;
    case EVENT_CTRL_END:
      item = kPlotGraphItem;
      break;
    case EVENT_LEFT_CLICK:
      select_clicked_item(item);
      break;
    default:
      beep_tone(kBeepMs, kBeepHz);
      break;
  }
  return true;
}

// A log switch or the automatic-values switch turned on shows the new
// automatic values at once; the marker is written again on the new screen.
void reanalyze(std::int16_t item) {
  analyze_chart();
  write_marker(item);
}

void toggle(std::int16_t& value) { value = value != 0 ? 0 : 1; }

void act_on_switch(std::int16_t item) {
  const bool space = app_state.last_event == EVENT_SPACE;
  PlotSettings& settings = app_state.plot_settings;
  switch (item) {
    case 12:
      if (space) {
        toggle(settings.grid);
      }
      draw_grid_line();
      break;
    case 0:
      if (!space) {
        break;
      }
      toggle(settings.autoscale);
      if (settings.autoscale != 0) {
        reanalyze(item);
      } else {
        draw_autoscale_line();
      }
      break;
    default:
      if (!space) {
        break;
      }
      toggle(item == 13 ? settings.log_x : settings.log_y);
      if (settings.autoscale != 0) {
        reanalyze(item);
      } else {
        draw_plot_item_line(item);
      }
      break;
  }
}

void start_edit(std::int16_t item) {
  gfx_set_text_position(plot_item_row(item), plot_item_edit_column(item));
}

void edit_number(std::int16_t item) {
  char* text = app_state.scratch_text.data();
  float* value = number_value(item);
  std::snprintf(text, app_state.scratch_text.size(), "%.6g", static_cast<double>(*value));
  start_edit(item);
  edit_line(text, text, kNumberWidth, kNumberLength, &app_state.last_event);
  *value = field_real(text);
  draw_plot_item_line(item);
}

void edit_steps() {
  char* text = app_state.scratch_text.data();
  std::snprintf(text, app_state.scratch_text.size(), "%d", app_state.plot_settings.steps);
  start_edit(11);
  edit_line(text, text, kNumberWidth, kNumberLength, &app_state.last_event);
  app_state.plot_settings.steps = static_cast<std::int16_t>(
      std::clamp<std::int32_t>(field_integer(text), INT16_MIN, INT16_MAX));
  draw_steps_line();
}

void edit_title(std::int16_t item) {
  char* text = title_value(item).text.data();
  start_edit(item);
  edit_line(text, text, kTitleWidth, kTitleLength, &app_state.last_event);
  draw_plot_item_line(item);
}

// Edits the selected field; the key that ended it is handled next, Enter as
// a move to the next item.
void edit_item(std::int16_t item, PlotItemKind kind) {
  if (kind == PlotItemKind::kNumber) {
    edit_number(item);
  } else if (kind == PlotItemKind::kInteger) {
    edit_steps();
  } else {
    edit_title(item);
  }
  if (app_state.last_event == EVENT_ENTER) {
    app_state.last_event = EVENT_DOWN;
  }
}

void read_event() {
  if (app_state.mouse_present != 0) {
    mouse_show();
  }
  app_state.last_event = get_event(EVENT_FLUSH_WAIT, &app_state.mouse_x, &app_state.mouse_y);
  if (app_state.mouse_present != 0) {
    mouse_hide();
  }
}

}  // namespace

void open_plot_information_menu() {
  if (app_state.plot_settings.autoscale != 0) {
    analyze_chart();
  } else {
    draw_plot_information_menu();
  }
}

void plot_information_menu() {
  std::int16_t item = kPlotGraphItem;
  open_plot_information_menu();
  app_state.last_event = EVENT_NONE;
  for (;;) {
    erase_marker_column();
    if (!act_on_event(item)) {
      return;
    }
    write_marker(item);
    const PlotItemKind kind = plot_item_kind(item);
    if (kind == PlotItemKind::kSwitch) {
      act_on_switch(item);
    } else if (kind == PlotItemKind::kAction) {
      if (app_state.last_event == EVENT_SPACE) {
        return;
      }
    } else {
      edit_item(item, kind);
      continue;
    }
    read_event();
  }
}
