// How the PC screen lands on terminal cells: the glyph and colours of a text
// cell, the place of a graphics picture, the braille dots that stand for the
// pixels of the adapter's frame, and the mouse driver's position under a
// terminal cell.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/mouse_driver.h"
#include "platform/video_output.h"

// The glyph of a code-page-437 byte: never a control character (0x00 and
// 0xFF are blanks).
wchar_t cell_glyph(std::uint8_t byte);

// A text attribute: foreground 0..15 and background 0..7 in the PC's colour
// numbers, and blink. Light grey on black, the PC's plain text, is drawn in
// the terminal's own colours (`plain`).
struct CellColors {
  int foreground = 7;
  int background = 0;
  bool blink = false;
  bool plain = true;
  friend bool operator==(const CellColors&, const CellColors&) = default;
};
CellColors cell_colors(std::uint8_t attribute);

// The ANSI colour number (0..7) of a PC colour number (0..7): the PC counts
// blue, green, red; ANSI counts red, green, blue.
int ansi_color(int pc_color);

// The text cursor's look from the lines it covers (cursor_lines of its
// shape): a block when it covers half the cell or more, else an underline;
// hidden when it covers none (the BIOS's hide bit 0x2000 set, or switched off).
enum class CursorLook : std::uint8_t { kHidden, kUnderline, kBlock };
CursorLook cursor_look(CursorLines lines);
CursorLook cursor_look(std::uint16_t shape, bool visible);

// The terminal cells a graphics picture covers. Columns and rows may be
// fractional (a picture need not end on a cell border).
struct PictureLayout {
  double left = 0;  // where it starts, in terminal columns and rows from 0
  double top = 0;
  double columns = 0;
  double rows = 0;
};

// One terminal cell of a braille picture: the dot pattern (bit n is braille
// dot n+1, so U+2800 + dots is the character) and the colour value that most
// of its lit pixels have.
struct BrailleCell {
  std::uint8_t dots = 0;
  std::uint8_t color = 0;
};

// Two columns by four rows of dots a cell; a dot is lit when any emulated
// pixel under it differs from colour 0, so thin lines stay visible. Pixels
// in the boxes of the frame's text glyphs are left out (that text is shown
// as text), those in the boxes of `markers_shown` (markers shown as marks
// of their own), and those that the line style of each of `lines_left_out`
// set along it. A graphics frame's pixels; none for a text frame. Cell c of
// n across a frame w pixels wide covers the pixels from c * w / n up to
// (c + 1) * w / n, rounded down (picture_cell_of), and likewise down.
std::vector<BrailleCell> braille_picture(const VideoFrame& frame, int columns, int rows,
                                         const std::vector<PointMarker>& markers_shown = {},
                                         const std::vector<GridLine>& lines_left_out = {});
// The cell (0 to cells - 1) of braille_picture's cells across an extent of
// `extent_px` pixels that covers pixel `px`.
int picture_cell_of(int px, int cells, int extent_px);

// The mouse driver's position under the middle of a terminal cell (1-based)
// of the text screen at the top left (8x8 of 640x200 a cell); none outside
// the 80x25 cells.
std::optional<DriverPoint> text_cell_to_driver(int line, int column);
// The emulated pixel under the middle of a terminal cell (1-based) of a
// picture; none outside it.
std::optional<DriverPoint> picture_cell_to_driver(const PictureLayout& layout, int width_px,
                                                  int height_px, int line, int column);
