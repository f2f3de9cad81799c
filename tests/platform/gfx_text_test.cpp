/*
 * Writes text through the gfx calls and reads it back as screen rows, cell attributes or
 * framebuffer pixels, covering windows, wrapping, colours, mode sets and cursor settings. Rows and
 * columns count from 1, within the current text window, while the strings taken from a row count
 * from 0, so column 10 is index 9. Several tests check defaults such as colour 7 or cursor shape
 * 0x0607, so they rely on the state the fixture starts with.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/support/fixture.h"

namespace {

using GfxTextTest = ProgramTest;

std::string row(int r) { return ScriptHost::row_text(r); }

TEST_F(GfxTextTest, TextWindowClipsScrollsAndRestoresPosition) {
  gfx_set_text_window(3, 10, 4, 14);  // two rows of five columns
  gfx_wrap_on(1);
  gfx_out_text("abcdefghijkl");  // wraps twice, scrolling once
  EXPECT_EQ(row(3).substr(9, 5), "fghij");
  EXPECT_EQ(row(4).substr(9, 5), "kl   ");
  EXPECT_EQ(row(2).substr(9, 5), "     ");  // nothing escapes the window
  EXPECT_EQ(row(5).substr(9, 5), "     ");
  // The position is relative to the window: "kl" fills columns 1 and 2 of its second row, so the
  // next character goes to row 2, column 3, not to screen row 4, column 12.
  const TextPosition position = gfx_get_text_position();
  EXPECT_EQ(position.row, 2);
  EXPECT_EQ(position.column, 3);
}

TEST_F(GfxTextTest, WrapOffCutsAtTheEdgeAndNewlineGoesToColumnOne) {
  gfx_set_text_window(1, 1, 25, 80);
  gfx_wrap_on(0);
  gfx_set_text_position(1, 78);
  gfx_out_text("xyz12\nnext");
  EXPECT_EQ(row(1).substr(77), "xyz");
  EXPECT_EQ(row(2).substr(0, 5), "next ");
}

TEST_F(GfxTextTest, HeaderWidthLineDoesNotWrapIntoTheNextRow) {
  gfx_wrap_on(1);
  gfx_set_text_position(1, 1);
  gfx_out_text(std::string(80, '='));
  EXPECT_EQ(row(1), std::string(80, '='));
  EXPECT_EQ(row(2), std::string(80, ' '));
}

TEST_F(GfxTextTest, BytesAreGlyphsAndColourBecomesTheAttribute) {
  gfx_set_text_position(1, 1);
  // Colour 31 is 16 + 15: the 16 becomes the blink bit 0x80 and the 15 stays as the foreground,
  // giving 0x8F.
  const std::int16_t previous = gfx_set_text_color(31);
  EXPECT_EQ(previous, 7);
  gfx_out_text("\x10\x07\xFD\x1B");
  EXPECT_EQ(ScriptHost::text_at(1, 1, 4), "►•²←");
  EXPECT_EQ(ScriptHost::cell_attribute(1, 1), 0x8F);  // blinking bright white
}

TEST_F(GfxTextTest, ClearWindowBlanksOnlyTheWindowAndHomes) {
  gfx_out_text("0123456789");
  gfx_set_text_window(1, 3, 1, 5);
  gfx_clear_screen(GFX_CLEAR_WINDOW);
  gfx_out_text("ab");
  gfx_set_text_window(1, 1, 25, 80);
  EXPECT_EQ(row(1).substr(0, 10), "01ab 56789");
}

TEST_F(GfxTextTest, ModeSetsReportTheirConfigurationAndDefaultMode) {
  struct Case {
    std::int16_t mode;
    std::int16_t across, down, columns, rows;
  };
  for (const Case c :
       {Case{17, 640, 480, 80, 30}, Case{15, 640, 350, 80, 25}, Case{6, 640, 200, 80, 25},
        Case{8, 720, 348, 80, 24}, Case{3, 0, 0, 80, 25}}) {
    SCOPED_TRACE(c.mode);
    ASSERT_NE(gfx_set_video_mode(c.mode), 0);
    VideoConfig config;
    gfx_get_video_config(&config);
    EXPECT_EQ(config.pixels_across, c.across);
    EXPECT_EQ(config.pixels_down, c.down);
    EXPECT_EQ(config.text_columns, c.columns);
    EXPECT_EQ(config.text_rows, c.rows);
    EXPECT_EQ(config.mode, c.mode);
  }
  gfx_set_video_mode(17);
  gfx_set_video_mode(GFX_DEFAULT_MODE);
  EXPECT_EQ(video_state().mode, 3);
  // With only mode 6 accepted, asking for 17 returns 0 and leaves the current mode 3 in place.
  pc_accept_modes({6});
  EXPECT_EQ(gfx_set_video_mode(17), 0);
  EXPECT_EQ(video_state().mode, 3);
  EXPECT_NE(gfx_set_video_mode(6), 0);
}

TEST_F(GfxTextTest, GraphicsTextDrawsTheModesGlyphs) {
  gfx_set_video_mode(17);
  // Row 2, column 3 puts the cell's top left corner at x = (3 - 1) * 8 = 16 and y = (2 - 1) * 16 =
  // 16.
  gfx_set_text_position(2, 3);  // 8x16 cells
  gfx_out_text("A");
  const Font& font = font_8x16();
  int lit = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(video_pixel(16 + x, 16 + y) != 0, font.pixel('A', x, y)) << x << "," << y;
      lit += font.pixel('A', x, y) ? 1 : 0;
    }
  }
  // A blank glyph would match a blank screen in the loop above, so the count shows that something
  // was drawn.
  EXPECT_GT(lit, 10);
  gfx_set_video_mode(6);  // 8x8 cells
  gfx_out_text("\xDB");
  EXPECT_NE(video_pixel(7, 7), 0);
  EXPECT_EQ(video_pixel(8, 0), 0);
}

TEST_F(GfxTextTest, CursorShapeAndVisibilityReturnThePreviousValue) {
  EXPECT_EQ(gfx_get_text_cursor(), 0x0607);
  EXPECT_EQ(gfx_set_text_cursor(0x0007), 0x0607);
  EXPECT_EQ(gfx_display_cursor(0), 1);
  EXPECT_EQ(gfx_display_cursor(1), 0);
  EXPECT_EQ(gfx_wrap_on(0), 1);
  EXPECT_EQ(gfx_wrap_on(1), 0);
}

}  // namespace
