// Shared between the files of the chart library: the scaling of one axis and
// the tick labels it gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/gfx/gfx.h"

bool chart_initialized();

// What the layout offers an axis: its length in pixels from the low end to
// the high end, and the font its labels are written in.
struct AxisRoom {
  int length_px = 0;
  bool horizontal = true;
  int font_width = 8;
  int font_height = 16;
};

// The ticks of a scaled axis in axis units, from the low end toward the high
// end (a labelled tick at the value its label reads), and their labels
// (empty where a label is left out so that the others do not overlap); the
// unlabelled minor ticks between them.
struct AxisTicks {
  std::vector<double> values;
  std::vector<std::string> labels;
  std::vector<double> minor;
};

// How the points of an axis are placed: their coordinate is
// `value / divisor` on a linear axis and log_base(value / divisor) on a log
// axis, and the axis runs from `window_low` to `window_high` in those
// coordinates (the data values at the ends on a linear axis, the exponents on
// a log axis).
struct AxisMapping {
  bool log = false;
  double log_base = 10.0;
  double divisor = 1.0;
  double window_low = 0.0;
  double window_high = 1.0;
};

// Scales one axis of the working copy: with `autoscale_on` from the values,
// otherwise from the record as it stands (correcting only what cannot be
// drawn). Returns CHART_OK, CHART_WARN_CORRECTED or CHART_ERR_BAD_RANGE.
std::int16_t chart_scale_axis(ChartAxis& axis, const float* values, int count, const AxisRoom& room,
                              AxisTicks& ticks, AxisMapping& mapping);

// The coordinate of a value on an axis; false when it cannot be shown (not a
// number, or 0 or below on a log axis).
bool chart_axis_coordinate(const AxisMapping& mapping, float value, double& coordinate);
// The coordinate of a tick value given in axis units.
double chart_tick_coordinate(const AxisMapping& mapping, const ChartAxis& axis, double tick);

// A text of the chart and the pixels it covers (inclusive); an upward text
// is drawn from its bottom end at (x, y).
enum class ChartTextKind : std::uint8_t {
  kMainTitle,
  kSubtitle,
  kXLabel,
  kYLabel,
  kXTitle,
  kYTitle,
  kXScaleTitle,
  kYScaleTitle
};

struct ChartText {
  ChartTextKind kind = ChartTextKind::kMainTitle;
  int x = 0;
  int y = 0;
  std::string text;
  bool upward = false;
  std::int16_t color = 1;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The chart as chart_scatter would draw it: the record it would write back,
// every text, the pixel columns of the x ticks and minor ticks, the pixel
// rows of the y ones and the centres of the point markers.
struct ChartLayout {
  ChartEnvironment env{};
  std::vector<ChartText> texts;
  std::vector<int> x_ticks;
  std::vector<int> y_ticks;
  std::vector<int> x_minor;
  std::vector<int> y_minor;
  std::vector<ViewPoint> points;
  int font_width = 0;
  int font_height = 0;
  int tick_down = 0;  // length of the x axis ticks below the data window
  int tick_left = 0;  // length of the y axis ticks left of it
};

// Lays the chart out for the current mode without drawing or changing `env`.
std::int16_t chart_layout(const ChartEnvironment& env, const float* x_values, const float* y_values,
                          std::int16_t count, ChartLayout& layout);
