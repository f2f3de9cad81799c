// The graphics library's own state, shared by its text and drawing halves.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_recorder.h"

struct GfxState {
  std::int16_t start_mode = 3;
  // Text window, 0-based inclusive screen cells, and the text position in it.
  std::int16_t window_top = 0;
  std::int16_t window_left = 0;
  std::int16_t window_bottom = 24;
  std::int16_t window_right = 79;
  std::int16_t text_row = 0;
  std::int16_t text_column = 0;
  std::int16_t text_color = 7;
  std::int16_t background_color = 0;
  bool wrap = true;
  // Viewport in screen pixels (clip region; its top left is the origin).
  std::int16_t clip_left = 0;
  std::int16_t clip_top = 0;
  std::int16_t clip_right = -1;
  std::int16_t clip_bottom = -1;
  // Window mapping onto the viewport.
  bool window_set = false;
  bool window_invert = false;
  double window_x1 = 0;
  double window_y1 = 0;
  double window_x2 = 1;
  double window_y2 = 1;
  double window_pen_x = 0;
  double window_pen_y = 0;
  // Drawing state in viewport coordinates.
  std::int16_t color = 1;
  std::uint16_t line_style = 0xFFFF;
  std::int16_t pen_x = 0;
  std::int16_t pen_y = 0;
  // Where gfx_moveto_w and gfx_lineto_w calls are recorded, if anywhere.
  std::vector<GfxPenCall>* pen_calls = nullptr;
};

GfxState& gfx_state();
void gfx_reset();
// Resets everything a mode set resets, for the mode now on the screen.
void gfx_mode_changed();
