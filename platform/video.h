// The video adapter: text mode 3 (80x25 cells of a code-page-437 byte and an
// attribute byte) and the graphics modes 17 (640x480), 15 (640x350, two bit
// planes), 6 (640x200) and 8 (720x348), the colour table, and the adapter's
// state as hosts read it. The graphics library (gfx/) is the program's way in;
// hosts only read video_state().
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/fonts/fonts.h"

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
};

// One colour-table entry, each component 0 to 63 as on a VGA.
struct Rgb6 {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// A character that the graphics library drew on a graphics screen, kept as
// long as what it drew stays there: the box of its glyph cell in emulated
// pixels (inclusive; an upward glyph's box is turned with it, its first
// column at the glyph's foot), its code-page-437 byte and colour. A host
// that can show text as text (a terminal) shows these instead of the pixels
// in their boxes; nothing of the framebuffer is read to find them.
struct TextGlyph {
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
  std::uint8_t character = ' ';
  std::uint8_t color = 1;
  bool upward = false;
  friend bool operator==(const TextGlyph&, const TextGlyph&) = default;
};

// A point marker that the graphics library drew for the chart library, kept
// as long as what it drew stays there: the pixel at its centre and its box in
// emulated pixels (inclusive, inside the clip region it was drawn in) and its
// colour. A host that shows the picture in cells (a terminal) draws a mark of
// its own there, so that a marker never reads as a stretch of curve; nothing
// of the framebuffer is read to find them.
struct PointMarker {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
  std::uint8_t color = 1;
  friend bool operator==(const PointMarker&, const PointMarker&) = default;
};

// A line of a chart's grid or frame that the graphics library drew for the
// chart library along a pixel row or column, kept as long as what it drew
// stays there: its ends (its line style's first bit falls on x1, y1), its
// box inside the clip region it was drawn in (inclusive), its line style
// (bit 15 first, a bit a pixel), its colour, and whether it is fine: a minor
// grid line, which a host that shows the picture in cells (a terminal's
// dots) may leave out where such lines crowd; nothing of the framebuffer is
// read to find them.
struct GridLine {
  std::int16_t x1 = 0;
  std::int16_t y1 = 0;
  std::int16_t x2 = 0;
  std::int16_t y2 = 0;
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
  std::uint16_t style = 0xFFFF;
  std::uint8_t color = 1;
  bool fine = false;
  friend bool operator==(const GridLine&, const GridLine&) = default;
};

struct VideoState {
  std::int16_t mode = 3;
  bool graphics = false;
  // Graphics modes: the framebuffer, one byte per emulated pixel holding its
  // colour value (bit p of the value is the pixel's bit in plane p).
  std::int16_t width_px = 0;
  std::int16_t height_px = 0;
  std::int16_t planes = 1;
  std::vector<std::uint8_t> pixels;
  // Text grid of the mode (text mode: the cells; graphics: font cells).
  std::int16_t text_columns = kTextColumns;
  std::int16_t text_rows = kTextRows;
  std::array<TextCell, kTextColumns * kTextRows> cells{};
  const Font* font = nullptr;
  // Text cursor (0-based screen cell), its shape (start line << 8 | end line)
  // and whether it is shown.
  std::int16_t cursor_row = 0;
  std::int16_t cursor_column = 0;
  std::uint16_t cursor_shape = 0x0607;
  bool cursor_visible = true;
  std::array<Rgb6, 256> colors{};
  // Graphics modes: the text on the screen, in the order it was drawn.
  std::vector<TextGlyph> text_glyphs;
  // Graphics modes: the point markers on the screen, in the order drawn.
  std::vector<PointMarker> point_markers;
  // Graphics modes: the chart's grid and frame lines, in the order drawn.
  std::vector<GridLine> grid_lines;
  // Incremented on every change of anything above; hosts redraw when it moves.
  std::uint64_t serial = 0;
};

const VideoState& video_state();

// Power-on state: text mode 3, blank screen, cursor at the top left.
void video_reset();

// For the platform's own libraries: the adapter state to change, and the mark
// that it changed.
VideoState& video_state_for_update();
void video_touch();

// Enters a mode (3, 17, 15, 6 or 8): clears the screen and loads the mode's
// default colour table. Returns false for a mode the display does not accept.
bool video_set_mode(std::int16_t mode);
// Default colour table of a mode.
std::array<Rgb6, 256> video_default_colors(std::int16_t mode);

// Video BIOS colour-table block read and write (functions 1017h and 1012h).
void video_bios_read_colors(int first, int count, std::uint8_t* rgb);
void video_bios_write_colors(int first, int count, const std::uint8_t* rgb);

// Display memory of one bit plane: count bytes of row y starting with byte
// first_byte (bit 7 of each byte the leftmost pixel); bytes beyond the row are 0.
void video_read_plane_row(int plane, int y, int first_byte, int count, std::uint8_t* out);

// Pixel and cell access for hosts and tests (coordinates from 0).
std::uint8_t video_pixel(int x, int y);
TextCell video_cell(int row, int column);
