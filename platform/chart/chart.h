// The presentation-chart library: a scatter chart of x-y points on titled,
// scaled, linear or logarithmic axes, laid out for the current graphics mode.
// The program keeps its titles and axis values in a ChartEnvironment; the
// library reads it and, on success, writes its whole working copy back.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::int16_t CHART_SCATTER = 4;
inline constexpr std::int16_t CHART_POINTS_ONLY = 2;
inline constexpr std::int16_t RANGE_LINEAR = 1;
inline constexpr std::int16_t RANGE_LOG = 2;

// Results: 0 success, negative an error (nothing drawn, record unchanged),
// positive a warning (something was corrected; the chart is drawn).
inline constexpr std::int16_t CHART_OK = 0;
inline constexpr std::int16_t CHART_ERR_NOT_INITIALIZED = -1;
inline constexpr std::int16_t CHART_ERR_BAD_MODE = -2;
inline constexpr std::int16_t CHART_ERR_NO_POINTS = -3;
inline constexpr std::int16_t CHART_ERR_BAD_TYPE = -4;
inline constexpr std::int16_t CHART_ERR_BAD_RANGE = -5;
inline constexpr std::int16_t CHART_WARN_CORRECTED = 1;

inline constexpr int kChartTitleBytes = 70;  // at most 69 characters and the terminator

struct ChartWindow {
  std::int16_t x1;
  std::int16_t y1;
  std::int16_t x2;
  std::int16_t y2;
  std::int16_t border_on;
  std::int16_t background_color;
  std::int16_t border_style;
  std::int16_t border_color;
};

struct ChartTitle {
  std::array<char, kChartTitleBytes> text;
  std::int16_t color;
  std::int16_t justify;
};

struct ChartAxis {
  std::int16_t grid_on;
  std::int16_t grid_style;
  ChartTitle axis_title;
  std::int16_t axis_color;
  std::int16_t tick_labels_on;
  std::int16_t range_type;
  float log_base;
  std::int16_t autoscale_on;
  float scale_min;
  float scale_max;
  float scale_factor;
  ChartTitle scale_title;
  float tick_interval;
  std::int16_t tick_format;
  std::int16_t tick_decimals;
};

struct ChartLegend {
  std::int16_t legend_on;
  std::int16_t place;
  std::int16_t text_color;
  std::int16_t autosize_on;
  ChartWindow legend_window;
};

struct ChartEnvironment {
  std::int16_t chart_type;
  std::int16_t chart_style;
  ChartWindow chart_window;
  ChartWindow data_window;
  ChartTitle main_title;
  ChartTitle subtitle;
  ChartAxis x_axis;
  ChartAxis y_axis;
  ChartLegend legend;
};

std::int16_t chart_init();
std::int16_t chart_default(ChartEnvironment* env, std::int16_t chart_type, std::int16_t chart_style);
std::int16_t chart_analyze_scatter(ChartEnvironment* env, const float* x_values,
                                   const float* y_values, std::int16_t count);
std::int16_t chart_scatter(ChartEnvironment* env, const float* x_values, const float* y_values,
                           std::int16_t count);
// Forgets chart_init (for a fresh emulated PC).
void chart_reset();
