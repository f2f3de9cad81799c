/*
 * Turns the emulated PC screen into what terminal cells can show, and turns terminal cells back
 * into mouse positions. Text cells go through small pure lookups for glyph, colours and cursor
 * look. A graphics frame is reduced to braille cells in two passes: pixels that are drawn some
 * other way are masked first, then the remaining ones are gathered into dots. The reverse
 * direction takes the middle of a 1-based terminal cell and scales it from the covered area to the
 * driver's extent. No state is kept between calls.
 */
#include "host/terminal/screen_map.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/cp437.h"

namespace {

// Braille dot bits by position in the cell: [row][column].
constexpr std::array<std::array<std::uint8_t, 2>, 4> kDotBit{
    {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}}};

}  // namespace

wchar_t cell_glyph(std::uint8_t byte) {
  const char32_t glyph = cp437_to_unicode(byte);
  // The no-break space of 0xFF shows as a blank like 0x00.
  if (glyph < 0x20 || glyph == 0xA0) {
    return L' ';
  }
  return static_cast<wchar_t>(glyph);
}

CellColors cell_colors(std::uint8_t attribute) {
  const TextAttribute decoded = text_attribute(attribute);
  CellColors colors;
  colors.foreground = decoded.foreground;
  colors.background = decoded.background;
  colors.blink = decoded.blink;
  colors.plain = colors.foreground == 7 && colors.background == 0;
  return colors;
}

int ansi_color(int pc_color) {
  // The two numberings swap bit 0 and bit 2, since blue is 1 and red is 4 on the PC: colour 1
  // gives 4, and colour 3 (blue and green) gives 6.
  constexpr std::array<int, 8> kAnsi{0, 4, 2, 6, 1, 5, 3, 7};
  // The mask drops the bright bit and keeps the index inside the table, so bright red 12 becomes 4
  // and gives ANSI 1.
  return kAnsi.at(static_cast<std::size_t>(pc_color & 7));
}

CursorLook cursor_look(CursorLines lines) {
  if (lines.empty()) {
    return CursorLook::kHidden;
  }
  // Doubling the count instead of halving the height avoids rounding for odd heights.
  return lines.count() * 2 >= kTextCellHeightPx ? CursorLook::kBlock : CursorLook::kUnderline;
}

CursorLook cursor_look(std::uint16_t shape, bool visible) {
  return visible ? cursor_look(cursor_lines(shape)) : CursorLook::kHidden;
}

std::vector<BrailleCell> braille_picture(const VideoFrame& frame, int columns, int rows,
                                         const std::vector<PointMarker>& markers_shown,
                                         const std::vector<GridLine>& lines_left_out) {
  std::vector<BrailleCell> cells(static_cast<std::size_t>(columns) * rows);
  const int width = frame.width_px;
  const int height = frame.height_px;
  if (!frame.graphics || width <= 0 || height <= 0 || frame.pixels.empty()) {
    return cells;
  }
  // The boxes of the text the platform wrote, of the markers shown as marks
  // of their own, and the pixels that the lines left out set: not shown as
  // dots.
  const bool none_left_out =
      frame.text_glyphs.empty() && markers_shown.empty() && lines_left_out.empty();
  // One flag per pixel, indexed like the frame's pixels. It stays empty when nothing is left out,
  // which the dot loop tests before it indexes.
  std::vector<bool> text(none_left_out ? 0 : frame.pixels.size());
  // Right and bottom are inclusive. Clipping to the frame lets a box hang over an edge without
  // writing outside the mask.
  const auto leave_out = [&](int left, int top, int right, int bottom) {
    for (int y = std::max(top, 0); y <= bottom && y < height; ++y) {
      for (int x = std::max(left, 0); x <= right && x < width; ++x) {
        text[static_cast<std::size_t>(y) * width + x] = true;
      }
    }
  };
  for (const TextGlyph& glyph : frame.text_glyphs) {
    leave_out(glyph.left, glyph.top, glyph.right, glyph.bottom);
  }
  for (const PointMarker& marker : markers_shown) {
    leave_out(marker.left, marker.top, marker.right, marker.bottom);
  }
  for (const GridLine& line : lines_left_out) {
    // The pixels its style set, a bit a pixel from its first end.
    const int dx = line.x2 > line.x1 ? 1 : (line.x2 < line.x1 ? -1 : 0);
    const int dy = line.y2 > line.y1 ? 1 : (line.y2 < line.y1 ? -1 : 0);
    // Each step moves by at most one pixel along each axis, so the walk follows horizontal,
    // vertical and 45-degree lines. Both ends are visited, and a line of one point has length 0
    // and is visited once.
    const int length = std::max(std::abs(line.x2 - line.x1), std::abs(line.y2 - line.y1));
    for (int k = 0; k <= length; ++k) {
      const int x = line.x1 + k * dx;
      const int y = line.y1 + k * dy;
      // The style's top bit belongs to the first pixel and the pattern repeats after 16: 0xF0F0
      // sets k = 0 to 3 and 8 to 11. The bounds must hold before the mask is indexed.
      if ((line.style & (0x8000U >> (k & 15))) != 0 && x >= line.left && x <= line.right &&
          y >= line.top && y <= line.bottom && x >= 0 && x < width && y >= 0 && y < height) {
        text[static_cast<std::size_t>(y) * width + x] = true;
      }
    }
  }
  const int dots_across = columns * 2;
  const int dots_down = rows * 4;
  // The pixel ranges of each dot column and row.
  auto x_from = [&](int dot) { return dot * width / dots_across; };
  auto y_from = [&](int dot) { return dot * height / dots_down; };
  for (int cell_row = 0; cell_row < rows; ++cell_row) {
    for (int cell_column = 0; cell_column < columns; ++cell_column) {
      // Lit pixels by colour value for this one cell, over its eight dots.
      std::array<int, 256> counts{};
      std::uint8_t dots = 0;
      for (int dy = 0; dy < 4; ++dy) {
        const int dot_y = cell_row * 4 + dy;
        const int y0 = y_from(dot_y);
        // With more dots than pixels a range can be empty, so it is widened to one pixel. For 200
        // pixel rows on 240 dots, dots 0 and 1 both start at row 0 and both show it.
        const int y1 = std::max(y_from(dot_y + 1), y0 + 1);
        for (int dx = 0; dx < 2; ++dx) {
          const int dot_x = cell_column * 2 + dx;
          const int x0 = x_from(dot_x);
          const int x1 = std::max(x_from(dot_x + 1), x0 + 1);
          bool lit = false;
          for (int y = y0; y < y1 && y < height; ++y) {
            const std::size_t row_at = static_cast<std::size_t>(y) * width;
            const std::uint8_t* row = &frame.pixels[row_at];
            for (int x = x0; x < x1 && x < width; ++x) {
              if (row[x] != 0 && (text.empty() || !text[row_at + x])) {
                lit = true;
                ++counts[row[x]];
              }
            }
          }
          if (lit) {
            dots |= kDotBit[dy][dx];
          }
        }
      }
      BrailleCell& cell = cells[static_cast<std::size_t>(cell_row) * columns + cell_column];
      cell.dots = dots;
      // A tie goes to the lowest colour value, because the first maximum is taken. Colour 0 is not
      // counted, so it results just when no dot is lit.
      cell.color = static_cast<std::uint8_t>(std::max_element(counts.begin(), counts.end()) -
                                             counts.begin());
    }
  }
  return cells;
}

int picture_cell_of(int px, int cells, int extent_px) {
  if (cells <= 0 || extent_px <= 0) {
    return 0;
  }
  // The last cell whose first pixel, c * extent / cells rounded down, is at
  // or before px: c * extent < (px + 1) * cells.
  const long long cell = (static_cast<long long>(std::max(px, 0)) + 1) * cells - 1;
  // For 320 pixels over 100 cells, pixel 2 gives 299 / 320 = 0 and pixel 3 gives 399 / 320 = 1,
  // matching cell 1's first pixel, 320 / 100 = 3. Pixels beyond the extent land in the last cell.
  return std::clamp(static_cast<int>(cell / extent_px), 0, cells - 1);
}

namespace {

// The mouse driver's position under the middle of a terminal cell of `area`
// (terminal cells, 0-based), which shows the driver's extent; none outside.
std::optional<DriverPoint> cell_to_driver(const DeviceArea& area, MouseExtent extent, int line,
                                          int column) {
  // A 1-based column c spans c - 1 to c in the area's 0-based units, so column 1 has its middle at
  // 0.5.
  const double x = column - 0.5;
  const double y = line - 0.5;
  if (!area.holds(x, y)) {
    return std::nullopt;
  }
  return driver_point(area, extent, x, y);
}

}  // namespace

std::optional<DriverPoint> text_cell_to_driver(int line, int column) {
  return cell_to_driver({0, 0, kTextColumns, kTextRows}, kTextModeExtent, line, column);
}

std::optional<DriverPoint> picture_cell_to_driver(const PictureLayout& layout, int width_px,
                                                  int height_px, int line, int column) {
  // The layout's fractional edges are passed on unrounded, so a border cell counts as inside when
  // its middle is.
  return cell_to_driver({layout.left, layout.top, layout.columns, layout.rows},
                        {static_cast<std::int16_t>(width_px), static_cast<std::int16_t>(height_px)},
                        line, column);
}
