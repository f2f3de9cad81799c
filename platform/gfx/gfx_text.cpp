// The text half of the graphics library: modes, text windows, text output,
// the text cursor and the palette.
#include <algorithm>
#include <cstddef>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_internal.h"
#include "platform/video.h"

namespace {

// Keeps one text position, window and colour set for the whole library, and turns strings into
// text cells or screen pixels. Output runs from gfx_out_text through put_character, with new_line
// scrolling the window at its last row; sync_cursor then copies the position to the video state.
// Window and position are 0-based screen cells here, but 1-based at the public calls. In graphics
// modes, whatever changes pixels also updates the record of marks, so the two agree.
// gfx_mode_changed takes its limits from the video state, so it has to run after the mode is set.
GfxState g;

// Callers subtract 1 to get the highest colour index, so the default 32 gives a starting text
// colour of 31.
std::int16_t mode_colors(std::int16_t mode) {
  switch (mode) {
    case 17:
    case 6:
    case 8:
      return 2;
    case 15:
      return 4;
    default:
      return 32;
  }
}

// Packs the colours into a text cell's attribute: foreground in bits 0-3, background in bits 4-6,
// blink in bit 7. Bit 4 of the text colour asks for blinking, so text colour 20 on background 1
// gives 4 | 0x80 | 0x10 = 0x94.
std::uint8_t text_attribute() {
  const auto fg = static_cast<unsigned>(g.text_color) & 0x0FU;
  const unsigned blink = (static_cast<unsigned>(g.text_color) & 0x10U) != 0 ? 0x80U : 0U;
  const unsigned bg = (static_cast<unsigned>(g.background_color) & 0x07U) << 4;
  return static_cast<std::uint8_t>(bg | fg | blink);
}

// Cuts the colour to what the planes can hold: with 4 planes the mask is 15, so the starting
// colour 31 draws as 15.
std::uint8_t graphics_text_color() {
  const VideoState& video = video_state();
  const unsigned mask = (1U << video.planes) - 1U;
  return static_cast<std::uint8_t>(static_cast<unsigned>(g.text_color) & mask);
}

// The clamp matters after a full row: text_column may then stand one past the window's right edge,
// say 80 on an 80-column screen, and the cursor is shown at 79. It limits to the screen, not to
// the window, and leaves g as it is.
void sync_cursor() {
  VideoState& video = video_state_for_update();
  video.cursor_row =
      std::clamp<std::int16_t>(g.text_row, 0, static_cast<std::int16_t>(video.text_rows - 1));
  video.cursor_column =
      std::clamp<std::int16_t>(g.text_column, 0, static_cast<std::int16_t>(video.text_columns - 1));
}

// Fills the cells of a rectangle (screen cells, inclusive) with blanks.
void blank_cells(int top, int left, int bottom, int right) {
  VideoState& video = video_state_for_update();
  if (video.graphics) {
    const int fw = video.font->width;
    const int fh = video.font->height;
    for (int y = top * fh; y < (bottom + 1) * fh && y < video.height_px; ++y) {
      for (int x = left * fw; x < (right + 1) * fw && x < video.width_px; ++x) {
        video.pixels[static_cast<std::size_t>(y) * video.width_px + x] = 0;
      }
    }
    // Mark boxes are inclusive pixels, hence the - 1: cells 0 to 1 of an 8-pixel font cover pixels
    // 0 to 15.
    gfx_marks_drop(left * fw, top * fh, (right + 1) * fw - 1, (bottom + 1) * fh - 1);
    return;
  }
  // Blanks carry the current attribute, so in text mode a cleared area takes on the current
  // background colour; in graphics it is always 0.
  const TextCell blank{' ', text_attribute()};
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      video.cells[static_cast<std::size_t>(row) * kTextColumns + column] = blank;
    }
  }
}

// Moves the window's contents up by one text row and blanks its last row.
void scroll_window_up() {
  VideoState& video = video_state_for_update();
  if (video.graphics) {
    const int fw = video.font->width;
    const int fh = video.font->height;
    const int x0 = g.window_left * fw;
    const int x1 = std::min<int>((g.window_right + 1) * fw, video.width_px);
    // Goes from top to bottom because each line is read from one text row below, before that row
    // is itself overwritten. A window one row high skips the loop and is only blanked.
    for (int y = g.window_top * fh; y < g.window_bottom * fh; ++y) {
      for (int x = x0; x < x1; ++x) {
        video.pixels[static_cast<std::size_t>(y) * video.width_px + x] =
            video.pixels[static_cast<std::size_t>(y + fh) * video.width_px + x];
      }
    }
    // Has to come before blank_cells, which drops the marks in the last row; those marks must
    // first have moved up with their pixels.
    gfx_marks_scroll_up(x0, g.window_top * fh, x1 - 1, (g.window_bottom + 1) * fh - 1, fh);
  } else {
    for (int row = g.window_top; row < g.window_bottom; ++row) {
      for (int column = g.window_left; column <= g.window_right; ++column) {
        video.cells[static_cast<std::size_t>(row) * kTextColumns + column] =
            video.cells[static_cast<std::size_t>(row + 1) * kTextColumns + column];
      }
    }
  }
  blank_cells(g.window_bottom, g.window_left, g.window_bottom, g.window_right);
}

void new_line() {
  g.text_column = g.window_left;
  if (g.text_row < g.window_bottom) {
    ++g.text_row;
  } else {
    scroll_window_up();
  }
}

void put_character(std::uint8_t character) {
  VideoState& video = video_state_for_update();
  if (!video.graphics) {
    video.cells[static_cast<std::size_t>(g.text_row) * kTextColumns + g.text_column] = {
        character, text_attribute()};
    return;
  }
  const Font& font = *video.font;
  const std::uint8_t color = graphics_text_color();
  const int x0 = g.text_column * font.width;
  const int y0 = g.text_row * font.height;
  for (int y = 0; y < font.height && y0 + y < video.height_px; ++y) {
    for (int x = 0; x < font.width && x0 + x < video.width_px; ++x) {
      video.pixels[static_cast<std::size_t>(y0 + y) * video.width_px + x0 + x] =
          font.pixel(character, x, y) ? color : 0;
    }
  }
  // The box is cut at the screen edge like the pixels above. The cell is added as opaque because
  // its background pixels were written too, so earlier marks under it are gone.
  TextGlyph glyph{};
  glyph.left = static_cast<std::int16_t>(x0);
  glyph.top = static_cast<std::int16_t>(y0);
  glyph.right = static_cast<std::int16_t>(std::min(x0 + font.width, int{video.width_px}) - 1);
  glyph.bottom = static_cast<std::int16_t>(std::min(y0 + font.height, int{video.height_px}) - 1);
  glyph.character = character;
  glyph.color = color;
  gfx_glyphs_add(glyph, true);
}

}  // namespace

GfxState& gfx_state() { return g; }

void gfx_reset() {
  // Also puts start_mode and wrap back to their defaults and ends any pen recording, none of which
  // gfx_mode_changed touches.
  g = GfxState{};
  gfx_marks_reset();
  gfx_mode_changed();
}

void gfx_mode_changed() {
  const VideoState& video = video_state();
  g.window_top = 0;
  g.window_left = 0;
  g.window_bottom = static_cast<std::int16_t>(video.text_rows - 1);
  g.window_right = static_cast<std::int16_t>(video.text_columns - 1);
  g.text_row = 0;
  g.text_column = 0;
  g.background_color = 0;
  g.text_color = video.graphics ? static_cast<std::int16_t>(mode_colors(video.mode) - 1) : 7;
  g.clip_left = 0;
  g.clip_top = 0;
  g.clip_right = static_cast<std::int16_t>(video.width_px - 1);
  g.clip_bottom = static_cast<std::int16_t>(video.height_px - 1);
  g.window_set = false;
  g.color = video.graphics ? static_cast<std::int16_t>(mode_colors(video.mode) - 1) : 7;
  g.line_style = 0xFFFF;
  g.pen_x = 0;
  g.pen_y = 0;
  sync_cursor();
}

std::int16_t gfx_set_video_mode(std::int16_t mode) {
  if (mode == GFX_DEFAULT_MODE) {
    mode = g.start_mode;
  }
  // A refused mode returns 0 and leaves the window, colours and position untouched.
  if (!video_set_mode(mode)) {
    return 0;
  }
  gfx_mode_changed();
  return video_state().text_rows;
}

VideoConfig* gfx_get_video_config(VideoConfig* config) {
  const VideoState& video = video_state();
  config->pixels_across = video.width_px;
  config->pixels_down = video.height_px;
  config->text_columns = video.text_columns;
  config->text_rows = video.text_rows;
  config->colors = mode_colors(video.mode);
  config->bits_per_pixel = video.graphics ? video.planes : 4;
  config->planes = video.planes;
  config->mode = video.mode;
  config->adapter = GFX_ADAPTER_VGA;
  config->video_pages = video.graphics ? 1 : 8;
  return config;
}

void gfx_set_text_window(std::int16_t row1, std::int16_t column1, std::int16_t row2,
                         std::int16_t column2) {
  const VideoState& video = video_state();
  const auto last_row = static_cast<std::int16_t>(video.text_rows - 1);
  const auto last_column = static_cast<std::int16_t>(video.text_columns - 1);
  g.window_top = std::clamp<std::int16_t>(static_cast<std::int16_t>(row1 - 1), 0, last_row);
  // The lower bound is the window's own top, so reversed rows give a window of one row: rows 10
  // and 5 become top 9, bottom 9. Columns work the same way.
  g.window_bottom =
      std::clamp<std::int16_t>(static_cast<std::int16_t>(row2 - 1), g.window_top, last_row);
  g.window_left = std::clamp<std::int16_t>(static_cast<std::int16_t>(column1 - 1), 0, last_column);
  g.window_right =
      std::clamp<std::int16_t>(static_cast<std::int16_t>(column2 - 1), g.window_left, last_column);
  g.text_row = g.window_top;
  g.text_column = g.window_left;
  sync_cursor();
  video_touch();
}

void gfx_set_text_position(std::int16_t row, std::int16_t column) {
  // Row and column count from 1 inside the window: with window_top 4, row 3 becomes screen row 6.
  // Positions outside are pulled to the nearest edge.
  g.text_row = std::clamp<std::int16_t>(static_cast<std::int16_t>(g.window_top + row - 1),
                                        g.window_top, g.window_bottom);
  g.text_column = std::clamp<std::int16_t>(static_cast<std::int16_t>(g.window_left + column - 1),
                                           g.window_left, g.window_right);
  sync_cursor();
  video_touch();
}

TextPosition gfx_get_text_position() {
  // After a full row the column stands one past the edge; the last column is reported instead.
  const auto column = std::min(g.text_column, g.window_right);
  return {static_cast<std::int16_t>(g.text_row - g.window_top + 1),
          static_cast<std::int16_t>(column - g.window_left + 1)};
}

void gfx_out_text(std::string_view text) {
  for (const char byte : text) {
    if (byte == '\n') {
      new_line();
      continue;
    }
    // Wrapping waits for the next character, so text that exactly fills the last row does not
    // scroll, and a newline right after a full row advances only one row.
    if (g.text_column > g.window_right) {
      if (!g.wrap) {
        // Goes on with the string rather than leaving it, since a later newline starts a fresh row
        // that is drawn again.
        continue;  // cut at the window edge
      }
      new_line();
    }
    put_character(static_cast<std::uint8_t>(byte));
    ++g.text_column;
  }
  sync_cursor();
  video_touch();
}

std::int16_t gfx_set_text_color(std::int16_t color) {
  const std::int16_t previous = g.text_color;
  g.text_color = color;
  return previous;
}

std::int16_t gfx_get_text_color() { return g.text_color; }

std::int16_t gfx_wrap_on(std::int16_t on) {
  const std::int16_t previous = g.wrap ? 1 : 0;
  g.wrap = on != 0;
  return previous;
}

void gfx_clear_screen(std::int16_t area) {
  const VideoState& video = video_state();
  if (area == GFX_CLEAR_WINDOW) {
    blank_cells(g.window_top, g.window_left, g.window_bottom, g.window_right);
  } else if (area == GFX_CLEAR_VIEWPORT && video.graphics) {
    VideoState& update = video_state_for_update();
    for (int y = g.clip_top; y <= g.clip_bottom; ++y) {
      for (int x = g.clip_left; x <= g.clip_right; ++x) {
        update.pixels[static_cast<std::size_t>(y) * video.width_px + x] = 0;
      }
    }
    gfx_marks_drop(g.clip_left, g.clip_top, g.clip_right, g.clip_bottom);
  } else if (video.graphics) {
    VideoState& update = video_state_for_update();
    std::fill(update.pixels.begin(), update.pixels.end(), 0);
    update.text_glyphs.clear();
    update.point_markers.clear();
    update.grid_lines.clear();
  } else {
    // Also reached for a viewport clear in text mode, which therefore blanks the whole screen.
    blank_cells(0, 0, video.text_rows - 1, video.text_columns - 1);
  }
  g.text_row = g.window_top;
  g.text_column = g.window_left;
  sync_cursor();
  video_touch();
}

std::int16_t gfx_display_cursor(std::int16_t on) {
  VideoState& video = video_state_for_update();
  const std::int16_t previous = video.cursor_visible ? 1 : 0;
  video.cursor_visible = on != 0;
  video_touch();
  return previous;
}

std::int16_t gfx_get_text_cursor() { return static_cast<std::int16_t>(video_state().cursor_shape); }

std::int16_t gfx_set_text_cursor(std::int16_t shape) {
  VideoState& video = video_state_for_update();
  const auto previous = static_cast<std::int16_t>(video.cursor_shape);
  video.cursor_shape = static_cast<std::uint16_t>(shape);
  video_touch();
  return previous;
}

std::int32_t gfx_remap_palette(std::int16_t index, std::int32_t color) {
  VideoState& video = video_state_for_update();
  // The index wraps to 0-255, so 256 addresses entry 0.
  Rgb6& entry = video.colors.at(static_cast<std::size_t>(index) & 0xFFU);
  // Red is in the low byte, then green, then blue, 6 bits each: 0x3F0000 is full blue. The old
  // colour is returned in the same packing, so passing it back restores the entry.
  const std::int32_t previous = entry.red | (entry.green << 8) | (entry.blue << 16);
  entry = {static_cast<std::uint8_t>(color & 63), static_cast<std::uint8_t>((color >> 8) & 63),
           static_cast<std::uint8_t>((color >> 16) & 63)};
  video_touch();
  return previous;
}

void gfx_remap_all_palette(const std::int32_t* colors) {
  const std::int16_t count = mode_colors(video_state().mode);
  // The caller's array needs one entry per colour of the mode, up to 16: 2 in mode 6, 4 in mode
  // 15.
  for (std::int16_t i = 0; i < count && i < 16; ++i) {
    gfx_remap_palette(i, colors[i]);
  }
}
