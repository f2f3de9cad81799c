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
// positive a warning (something was corrected; the chart is drawn and the
// corrected values are written back with the rest).
inline constexpr std::int16_t CHART_OK = 0;
inline constexpr std::int16_t CHART_ERR_NOT_INITIALIZED = -1;
inline constexpr std::int16_t CHART_ERR_BAD_MODE = -2;   // not a graphics mode
inline constexpr std::int16_t CHART_ERR_NO_POINTS = -3;  // count below 1 or no arrays
inline constexpr std::int16_t CHART_ERR_BAD_TYPE = -4;   // not a scatter chart
inline constexpr std::int16_t CHART_ERR_BAD_RANGE = -5;  // an axis end beyond the float range
inline constexpr std::int16_t CHART_ERR_NO_ROOM = -6;    // chart window too small to lay out
inline constexpr std::int16_t CHART_WARN_CORRECTED = 1;

// Colour codes (titles, axes, borders, backgrounds): 0 the background colour,
// 1 the mode's brightest colour; a higher code is a colour number of the mode
// where it has one, else the brightest colour.
// Justification codes of a title: left, centred, right. An axis title is
// justified along its axis; the y axis title reads upward.
inline constexpr std::int16_t CHART_JUSTIFY_LEFT = 1;
inline constexpr std::int16_t CHART_JUSTIFY_CENTER = 2;
inline constexpr std::int16_t CHART_JUSTIFY_RIGHT = 3;
// Border styles of a ChartWindow.
inline constexpr std::int16_t CHART_BORDER_SOLID = 1;
inline constexpr std::int16_t CHART_BORDER_DASHED = 2;
inline constexpr std::int16_t CHART_BORDER_DOTTED = 3;
// Grid styles of a ChartAxis.
inline constexpr std::int16_t CHART_GRID_DOTTED = 1;
inline constexpr std::int16_t CHART_GRID_DASHED = 2;
inline constexpr std::int16_t CHART_GRID_SOLID = 3;
// Tick-label formats: fixed decimals (tick_decimals of them) on the whole axis
// or, when a label would be wider than ten characters, exponent notation on
// the whole axis (tick_decimals after the mantissa's point); at most six
// significant digits either way.
inline constexpr std::int16_t CHART_FORMAT_DECIMAL = 1;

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

// The chart window (whole screen when it is empty) holds, from the top: the
// main title and the subtitle, the y scale title above the y axis, the data
// window framed as the plotting area with ticks, minor ticks and tick labels
// on its left and bottom edges, the x axis title and the x scale title; the
// y axis title runs upward along the left edge. A title longer than its room
// is cut and ends in '>'. A single series has no legend; the legend record
// passes through unchanged.
//
// chart_analyze_scatter lays the chart out for the current graphics mode and
// fills the record exactly as chart_scatter would, without drawing.
// chart_scatter also draws it and leaves the viewport on the whole screen,
// the drawing colour on the brightest colour and the line style solid.
std::int16_t chart_init();
std::int16_t chart_default(ChartEnvironment* env, std::int16_t chart_type,
                           std::int16_t chart_style);
std::int16_t chart_analyze_scatter(ChartEnvironment* env, const float* x_values,
                                   const float* y_values, std::int16_t count);
std::int16_t chart_scatter(ChartEnvironment* env, const float* x_values, const float* y_values,
                           std::int16_t count);
// Forgets chart_init (for a fresh program, after pc_reset).
void chart_reset();
