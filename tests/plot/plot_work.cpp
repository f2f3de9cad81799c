/*
 * Puts a prepared set of points, titles and settings into the global program state and draws it
 * without going through the menus. load_work comes first, then any fit, then plot_in_mode, which
 * draws from that shared state.
 */
#include "tests/plot/plot_work.h"

#include <algorithm>
#include <cstring>

#include "platform/chart/chart.h"
#include "platform/gfx/gfx.h"
#include "plot/fitted_curve.h"
#include "plot/graphics_mode.h"

void set_chart_title(ChartTitle& title, const std::string& text) {
  // Clearing first and copying at most size - 1 bytes keeps the title terminated, and longer text
  // is cut.
  title.text.fill('\0');
  std::memcpy(title.text.data(), text.data(), std::min(text.size(), title.text.size() - 1));
}

void load_work(const PlotWork& work) {
  chart_init();
  // The defaults refill the record, so the titles have to be set after this call.
  chart_default(&chart_environment, CHART_SCATTER, CHART_POINTS_ONLY);
  app_state.data.point_count = static_cast<std::uint16_t>(work.x.size());
  app_state.data.x_values = work.x;
  app_state.data.y_values = work.y;
  set_chart_title(chart_environment.main_title, work.title);
  set_chart_title(chart_environment.subtitle, work.subtitle);
  set_chart_title(chart_environment.x_axis.axis_title, work.x_title);
  set_chart_title(chart_environment.y_axis.axis_title, work.y_title);
  app_state.plot_settings.grid = work.grid;
  app_state.plot_settings.log_x = work.log_x;
  app_state.plot_settings.log_y = work.log_y;
}

void plot_in_mode(std::int16_t mode) {
  app_state.graphics_mode = mode;
  select_graphics_mode();
  // The corners come from the video_config of the mode just selected, for example 639 and 479 in
  // mode 17.
  const auto right = static_cast<std::int16_t>(app_state.video_config.pixels_across - 1);
  const auto bottom = static_cast<std::int16_t>(app_state.video_config.pixels_down - 1);
  app_state.screen_image.assign(static_cast<std::size_t>(gfx_image_size(0, 0, right, bottom)), 0);
  draw_chart();
  draw_fitted_curve();
}
