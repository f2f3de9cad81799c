// The graphics library's own state, shared by its text and drawing halves.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_recorder.h"
#include "platform/video.h"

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

// The text, point markers and grid lines drawn on a graphics screen
// (gfx_marks.cpp), in screen pixels, rectangles inclusive: marks whose box
// meets an area are dropped; a glyph added opaque (a character cell) replaces
// the marks its box meets, one added transparent (glyph text) only a glyph in
// the same place, a marker one with the same centre, a grid line one with the
// same ends; a scroll moves those inside the area up
// and drops those it pushes out; an image taken keeps the marks inside it and
// the same image put back brings them back where it lands, within the clip
// region.
void gfx_marks_drop(int left, int top, int right, int bottom);
void gfx_glyphs_add(const TextGlyph& glyph, bool opaque);
void gfx_markers_add(const PointMarker& marker);
void gfx_grid_lines_add(const GridLine& line);
void gfx_marks_scroll_up(int left, int top, int right, int bottom, int by);
void gfx_marks_take_image(const std::uint8_t* image, int left, int top, int right, int bottom);
void gfx_marks_put_image(const std::uint8_t* image, int left, int top, int right, int bottom,
                         int clip_left, int clip_top, int clip_right, int clip_bottom);
void gfx_marks_reset();
// Resets everything a mode set resets, for the mode now on the screen.
void gfx_mode_changed();
