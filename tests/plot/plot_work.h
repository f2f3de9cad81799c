// A piece of work to plot in the tests: points, the fit, titles and plot
// settings, loaded into the program's state and drawn in a graphics mode the
// way the main cycle draws a plot (chart, then curve).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/state.h"

struct PlotWork {
  std::vector<float> x;
  std::vector<float> y;
  std::string title;
  std::string subtitle;
  std::string x_title;
  std::string y_title;
  std::int16_t grid = 0;
  std::int16_t log_x = 0;
  std::int16_t log_y = 0;
};

// The points, titles and settings into app_state and chart_environment (the
// record with the chart library's defaults, as at start).
void load_work(const PlotWork& work);
// Enters `mode`, allocates screen_image for it, then draw_chart and
// draw_fitted_curve.
void plot_in_mode(std::int16_t mode);
// Copies a title text into a record title.
void set_chart_title(ChartTitle& title, const std::string& text);
