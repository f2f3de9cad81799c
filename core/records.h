// The work the program holds: the data points, the fit result, the plot
// settings.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/codes.h"
#include "core/limits.h"

struct DataSet {
  std::uint16_t point_count = 0;
  // The arrays are absent when empty; they are always resized together and
  // hold at least point_count values whenever point_count is above 0.
  std::vector<float> x_values;
  std::vector<float> y_values;
};

struct FitResult {
  std::int16_t fit_state = FIT_NONE;  // 1..5, or 0 for no curve; never FIT_BEST
  double r_squared = 0.0;
  std::array<double, kMaxCoefficients> coefficients{};
};

struct PlotSettings {
  std::int16_t steps = 160;
  std::int16_t grid = 0;
  std::int16_t autoscale = 1;
  std::int16_t log_x = 0;
  std::int16_t log_y = 0;
};
