// chart_init and chart_default: the library's start and the record's defaults.

#include "platform/chart/chart.h"
#include "platform/chart/chart_internal.h"

namespace {

// Set by chart_init, cleared by chart_reset and read through chart_initialized. chart_default
// neither needs nor changes it.
bool initialized = false;

ChartTitle default_title() {
  ChartTitle title{};
  title.color = 1;
  title.justify = 2;
  return title;
}

ChartWindow default_window() {
  ChartWindow window{};
  window.border_on = 1;
  window.background_color = 0;
  window.border_style = 1;
  window.border_color = 1;
  return window;
}

ChartAxis default_axis() {
  ChartAxis axis{};
  axis.grid_on = 0;
  axis.grid_style = 1;
  axis.axis_title = default_title();
  axis.axis_color = 1;
  axis.tick_labels_on = 1;
  axis.range_type = RANGE_LINEAR;
  axis.log_base = 10.0F;
  axis.autoscale_on = 1;
  // Placeholders while autoscaling is on, since chart_scale_axis then computes range and interval.
  // If a program turns autoscaling off and leaves them, check_manual widens 0..0 to -1..1, picks
  // interval 0.2 and reports CHART_WARN_CORRECTED.
  axis.scale_min = 0.0F;
  axis.scale_max = 0.0F;
  // Values are divided by this factor on entry, so 1 leaves them as they are.
  axis.scale_factor = 1.0F;
  axis.scale_title = default_title();
  axis.tick_interval = 0.0F;
  axis.tick_format = 1;
  axis.tick_decimals = 0;
  return axis;
}

}  // namespace

bool chart_initialized() { return initialized; }

std::int16_t chart_init() {
  initialized = true;
  return CHART_OK;
}

void chart_reset() { initialized = false; }

std::int16_t chart_default(ChartEnvironment* env, std::int16_t chart_type,
                           std::int16_t chart_style) {
  // The whole record is replaced, titles included, so a program must call this before filling in
  // its own settings. Type and style are stored unchecked.
  ChartEnvironment defaults{};
  defaults.chart_type = chart_type;
  defaults.chart_style = chart_style;
  defaults.chart_window = default_window();
  defaults.data_window = default_window();
  defaults.main_title = default_title();
  defaults.subtitle = default_title();
  defaults.x_axis = default_axis();
  defaults.y_axis = default_axis();
  defaults.legend.legend_on = 1;
  defaults.legend.place = 3;
  defaults.legend.text_color = 1;
  defaults.legend.autosize_on = 1;
  defaults.legend.legend_window = default_window();
  *env = defaults;
  return CHART_OK;
}
