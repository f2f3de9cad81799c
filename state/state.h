// The program's shared state: the one AppState and the ChartEnvironment that
// holds the plot's titles and axis values. Every part of the program reads
// and writes their fields directly. Their value types are the core's
// (core/records.h) and the platform's (VideoConfig, ChartEnvironment).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/codes.h"
#include "core/limits.h"
#include "core/records.h"
#include "platform/chart/chart.h"
#include "platform/gfx/gfx.h"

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

extern AppState app_state;
extern ChartEnvironment chart_environment;

// Back to the values the program starts with (for tests and fresh runs).
void reset_program_state();
