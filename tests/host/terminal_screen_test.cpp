// The terminal host's picture of the PC screen: glyphs, colours, the cursor,
// the braille picture of a graphics screen and where a click lands.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cwchar>
#include <string>

#include "console/console.h"
#include "host/terminal/screen_map.h"
#include "platform/cp437.h"
#include "platform/pc.h"

namespace {

TEST(TerminalScreen, EveryByteIsAPrintableGlyphOfOneCell) {
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (int byte = 0; byte < 256; ++byte) {
    const wchar_t glyph = cell_glyph(static_cast<std::uint8_t>(byte));
    EXPECT_GE(glyph, L' ') << byte;
    EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << byte;  // no C1 control either
    EXPECT_EQ(wcwidth(glyph), 1) << byte;
    if (byte != 0x00 && byte != 0xFF) {
      EXPECT_EQ(static_cast<char32_t>(glyph), cp437_to_unicode(static_cast<std::uint8_t>(byte)))
          << byte;
    }
  }
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(TerminalScreen, GlyphsOfTheControlRangeAndTheProgramsSymbols) {
  const std::wstring low = L" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  for (std::size_t byte = 0; byte < low.size(); ++byte) {
    EXPECT_EQ(cell_glyph(static_cast<std::uint8_t>(byte)), low[byte]) << byte;
  }
  EXPECT_EQ(cell_glyph(0x1B), L'←');  // ESC never reaches the terminal as ESC
  EXPECT_EQ(cell_glyph(0x7F), L'⌂');
  EXPECT_EQ(cell_glyph(0xF9), L'∙');
  EXPECT_EQ(cell_glyph(0xE4), L'Σ');
  EXPECT_EQ(cell_glyph(0xFC), L'ⁿ');
  EXPECT_EQ(cell_glyph(0xFD), L'²');
  EXPECT_EQ(cell_glyph(0xC4), L'─');
  EXPECT_EQ(cell_glyph(0xDA), L'┌');
  EXPECT_EQ(cell_glyph(0xFF), L' ');
}

TEST(TerminalScreen, AttributesAsColours) {
  struct Case {
    std::uint8_t attribute;
    CellColors expected;
  };
  const Case cases[] = {
      {0x07, {7, 0, false, true}},    // the PC's plain text: the terminal's own colours
      {0x87, {7, 0, true, true}},     // plain and blinking
      {0x0F, {15, 0, false, false}},  // bright white
      {0x8F, {15, 0, true, false}},   // "Thinking..." in bright white, blinking
      {0x1E, {14, 1, false, false}},  // yellow on blue
      {0x70, {0, 7, false, false}},   // reverse
      {0xF4, {4, 7, true, false}},    // the blink bit is not a bright background
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cell_colors(c.attribute), c.expected) << static_cast<int>(c.attribute);
  }
  // PC blue, green, cyan, red, magenta, brown, grey as ANSI colour numbers.
  const int ansi[] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) {
    EXPECT_EQ(ansi_color(pc), ansi[pc]);
  }
}

TEST(TerminalScreen, CursorLookFromTheShape) {
  EXPECT_EQ(cursor_look(0x0607, true), CursorLook::kUnderline);  // insert
  EXPECT_EQ(cursor_look(0x0007, true), CursorLook::kBlock);      // overwrite
  EXPECT_EQ(cursor_look(0x0D0E, true), CursorLook::kUnderline);
  EXPECT_EQ(cursor_look(0x0407, true), CursorLook::kBlock);
  EXPECT_EQ(cursor_look(0x2607, true), CursorLook::kHidden);
  EXPECT_EQ(cursor_look(0x0607, false), CursorLook::kHidden);
}

VideoFrame graphics_screen(int width, int height) {
  VideoFrame video;
  video.graphics = true;
  video.width_px = static_cast<std::int16_t>(width);
  video.height_px = static_cast<std::int16_t>(height);
  video.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  return video;
}

TEST(TerminalScreen, BrailleDotsKeepSinglePixelsAndThinLines) {
  VideoFrame video = graphics_screen(640, 480);
  // 10 columns x 5 rows of cells: 20 x 20 dots of 32 x 24 pixels.
  EXPECT_EQ(braille_picture(video, 10, 5)[0].dots, 0);
  video.pixels[0] = 1;  // the top left pixel: dot 1 of the first cell
  video.pixels[static_cast<std::size_t>(479) * 640 + 639] = 3;  // the last: dot 8 of the last
  std::vector<BrailleCell> cells = braille_picture(video, 10, 5);
  EXPECT_EQ(cells.front().dots, 0x01);
  EXPECT_EQ(cells.front().color, 1);
  EXPECT_EQ(cells.back().dots, 0x80);
  EXPECT_EQ(cells.back().color, 3);
  for (std::size_t i = 1; i + 1 < cells.size(); ++i) {
    EXPECT_EQ(cells[i].dots, 0) << i;
  }
  // A one-pixel line across the screen on pixel row 30 (dot row 1) lights
  // dot row 1 of every cell of the first cell row: dots 2 and 5.
  video = graphics_screen(640, 480);
  for (int x = 0; x < 640; ++x) {
    video.pixels[static_cast<std::size_t>(30) * 640 + x] = 1;
  }
  cells = braille_picture(video, 10, 5);
  for (int column = 0; column < 10; ++column) {
    EXPECT_EQ(cells[static_cast<std::size_t>(column)].dots, 0x02 | 0x10) << column;
  }
}

// At 80x25 a point marker (a 5x5 square) lights two dots side by side at
// least, whatever the dot grid's phase; a line of the curve stays one dot
// thick.
TEST(TerminalScreen, MarkersStayBlotsLinesStayThin) {
  constexpr std::array<std::array<std::uint8_t, 2>, 4> kBit{
      {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}}};
  for (int shift = 0; shift < 5; ++shift) {
    VideoFrame video = graphics_screen(640, 480);
    auto set = [&](int x, int y) { video.pixels[static_cast<std::size_t>(y) * 640 + x] = 1; };
    const int cx = 301 + shift;
    const int cy = 203 + shift;
    for (int d = -2; d <= 2; ++d) {
      set(cx + d, cy - 2);
      set(cx + d, cy + 2);
      set(cx - 2, cy + d);
      set(cx + 2, cy + d);
    }
    const std::vector<BrailleCell> cells = braille_picture(video, 80, 25);
    auto lit = [&](int dx, int dy) {
      const BrailleCell& cell = cells[static_cast<std::size_t>(dy / 4) * 80 + dx / 2];
      return (cell.dots &
              kBit[static_cast<std::size_t>(dy % 4)][static_cast<std::size_t>(dx % 2)]) != 0;
    };
    int dots = 0;
    bool pair = false;
    for (int dy = 0; dy < 100; ++dy) {
      for (int dx = 0; dx < 160; ++dx) {
        dots += lit(dx, dy) ? 1 : 0;
        pair = pair || (dx + 1 < 160 && lit(dx, dy) && lit(dx + 1, dy));
      }
    }
    EXPECT_TRUE(pair) << shift;
    EXPECT_GE(dots, 2) << shift;
    EXPECT_LE(dots, 6) << shift;
  }
  VideoFrame video = graphics_screen(640, 480);
  for (int x = 0; x < 640; ++x) {  // a line on pixel row 100
    video.pixels[static_cast<std::size_t>(100) * 640 + x] = 1;
  }
  const std::vector<BrailleCell> cells = braille_picture(video, 80, 25);
  auto lit = [&](int dx, int dy) {
    const BrailleCell& cell = cells[static_cast<std::size_t>(dy / 4) * 80 + dx / 2];
    return (cell.dots & kBit[static_cast<std::size_t>(dy % 4)][static_cast<std::size_t>(dx % 2)]) !=
           0;
  };
  for (int dx = 0; dx < 160; ++dx) {
    int thickness = 0;
    for (int dy = 15; dy < 27; ++dy) {
      thickness += lit(dx, dy) ? 1 : 0;
    }
    ASSERT_EQ(thickness, 1) << dx;
  }
}

TEST(TerminalScreen, TextCellsToDriverCoordinatesAndBack) {
  pc_reset();  // text mode 3
  for (int line = 1; line <= 25; ++line) {
    for (int column = 1; column <= 80; ++column) {
      const std::optional<DriverPoint> point = text_cell_to_driver(line, column);
      ASSERT_TRUE(point.has_value());
      const CellPosition cell = mouse_pixel_to_cell(point->x, point->y);
      ASSERT_EQ(cell.row, line);
      ASSERT_EQ(cell.column, column);
    }
  }
  EXPECT_EQ(text_cell_to_driver(1, 1), (DriverPoint{4, 4}));
  EXPECT_EQ(text_cell_to_driver(25, 80), (DriverPoint{636, 196}));
  // Beyond the PC's 80x25 cells of a larger terminal: no position.
  EXPECT_FALSE(text_cell_to_driver(26, 1).has_value());
  EXPECT_FALSE(text_cell_to_driver(1, 81).has_value());
  EXPECT_FALSE(text_cell_to_driver(0, 1).has_value());
}

TEST(TerminalScreen, PictureCellsToEmulatedPixels) {
  const PictureLayout layout{6, 0, 67, 25};
  const int width = 640;
  const int height = 480;
  const std::optional<DriverPoint> first = picture_cell_to_driver(layout, width, height, 1, 7);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->x, 4);  // the middle of the first cell
  EXPECT_EQ(first->y, 9);
  const std::optional<DriverPoint> last = picture_cell_to_driver(layout, width, height, 25, 73);
  ASSERT_TRUE(last.has_value());
  EXPECT_LT(last->x, width);
  EXPECT_GT(last->x, width - 10);
  EXPECT_LT(last->y, height);
  EXPECT_FALSE(picture_cell_to_driver(layout, width, height, 1, 6).has_value());
  EXPECT_FALSE(picture_cell_to_driver(layout, width, height, 1, 74).has_value());
}

}  // namespace
