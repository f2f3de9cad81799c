// The program's shared state: the one AppState and the ChartEnvironment that
// holds the plot's titles and axis values. Every part of the program reads
// and writes their fields directly.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/gfx/gfx.h"

// Kinds of fit; the same codes are stored in the data file.
using FitType = std::int8_t;
inline constexpr FitType FIT_NONE = 0;
inline constexpr FitType FIT_LINEAR = 1;
inline constexpr FitType FIT_EXPONENTIAL = 2;
inline constexpr FitType FIT_LOGARITHMIC = 3;
inline constexpr FitType FIT_POWER = 4;
inline constexpr FitType FIT_POLYNOMIAL = 5;
inline constexpr FitType FIT_BEST = -1;

// Result codes of the fitting and matrix routines.
inline constexpr std::int16_t FIT_OK = 0;
inline constexpr std::int16_t FIT_ERR_NO_MEMORY = -1;
inline constexpr std::int16_t FIT_ERR_SINGULAR = -2;
inline constexpr std::int16_t FIT_ERR_SHAPE = -3;

// Video mode used for plots: 17, 15, 6 or 8; 0 when none can be set.
using GraphicsMode = std::int16_t;

// An input event: a character code, 0x100 plus modifier bits and a scan
// code, or mouse-button bits (see console/events.h).
using EventCode = std::uint16_t;

inline constexpr std::uint16_t kMaxPoints = 1500;
inline constexpr int kMaxCoefficients = 10;
inline constexpr int kScratchTextBytes = 82;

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

struct AppState {
  DataSet data;

  FitType fit_type = FIT_LINEAR;
  std::uint8_t poly_degree = 2;
  FitResult fit_result;

  PlotSettings plot_settings;

  GraphicsMode graphics_mode = 0;
  VideoConfig video_config;
  std::vector<std::uint8_t> screen_image;  // absent when empty
  std::uint16_t screen_image_size = 0;
  std::int16_t saved_cursor_shape = 0;
  std::int16_t saved_text_wrap = 0;

  std::int16_t menu_column = 0;
  std::array<std::int16_t, 3> menu_item{1, 0, 0};

  EventCode last_event = 0;
  std::int16_t mouse_x = 0;
  std::int16_t mouse_y = 0;
  std::int16_t mouse_row = 0;
  std::int16_t mouse_column = 0;
  std::int16_t mouse_present = 0;

  std::array<char, kScratchTextBytes> scratch_text{};
};

inline constexpr std::array<char, 5> data_file_signature{'V', 'A', 'N', 'T', '\0'};

extern AppState app_state;
extern ChartEnvironment chart_environment;

// Back to the values the program starts with (for tests and fresh runs).
void reset_program_state();
