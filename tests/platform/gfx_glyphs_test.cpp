// The graphics library's record of the text it drew on a graphics screen:
// where each glyph lies, and that it goes when what it drew goes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/support/fixture.h"

namespace {

using GfxGlyphsTest = ProgramTest;

// The horizontal text on the screen, line by line: top pixel row to the
// characters in the order of their left edges.
std::map<int, std::string> lines() {
  std::map<int, std::map<int, char>> by_row;
  for (const TextGlyph& g : video_state().text_glyphs) {
    if (!g.upward) {
      by_row[g.top][g.left] = static_cast<char>(g.character);
    }
  }
  std::map<int, std::string> out;
  for (const auto& [top, row] : by_row) {
    for (const auto& [left, c] : row) {
      out[top] += c;
    }
  }
  return out;
}

TEST_F(GfxGlyphsTest, CellTextAndGlyphTextAreRecordedWhereTheyLie) {
  ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
  gfx_set_text_position(2, 3);
  gfx_out_text("Hi");
  gfx_draw_text(100, 200, "ab", GFX_TEXT_HORIZONTAL);
  gfx_draw_text(40, 300, "Up", GFX_TEXT_UPWARD);
  const std::vector<TextGlyph> expected{
      {16, 16, 23, 31, 'H', 1, false},     {24, 16, 31, 31, 'i', 1, false},
      {100, 200, 107, 215, 'a', 1, false}, {108, 200, 115, 215, 'b', 1, false},
      {40, 293, 55, 300, 'U', 1, true},    {40, 285, 55, 292, 'p', 1, true}};
  EXPECT_EQ(video_state().text_glyphs, expected);
  // Mode 15's font is 8x14; a viewport moves the origin of glyph text.
  ASSERT_NE(gfx_set_video_mode(GFX_EGA_MONO), 0);
  EXPECT_TRUE(video_state().text_glyphs.empty());
  gfx_set_viewport(10, 20, 300, 300);
  gfx_set_color(3);
  gfx_draw_text(5, 5, "x", GFX_TEXT_HORIZONTAL);
  EXPECT_EQ(video_state().text_glyphs, (std::vector<TextGlyph>{{15, 25, 22, 38, 'x', 3, false}}));
}

TEST_F(GfxGlyphsTest, TextGoesWithWhatIsDrawnOverIt) {
  ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
  auto fill = [] {
    gfx_set_text_window(1, 1, 30, 80);
    gfx_clear_screen(GFX_CLEAR_SCREEN);
    for (int row = 1; row <= 4; ++row) {
      gfx_set_text_position(static_cast<std::int16_t>(row), 1);
      gfx_out_text("abcd");
    }
  };
  fill();
  gfx_moveto(0, 20);
  gfx_lineto(600, 20);  // lines leave text alone
  EXPECT_EQ(lines().size(), 4U);
  gfx_rectangle(true, 9, 40, 9, 40);  // one pixel of the second glyph of row 3
  EXPECT_EQ(lines()[32], "acd");
  gfx_set_text_position(1, 2);
  gfx_out_text("X ");  // opaque cells, a blank too
  EXPECT_EQ(lines()[0], "aX d");
  gfx_set_text_window(2, 1, 3, 2);
  gfx_clear_screen(GFX_CLEAR_WINDOW);
  EXPECT_EQ(lines()[16], "cd");
  EXPECT_EQ(lines()[32], "cd");
  fill();
  gfx_set_text_window(1, 1, 3, 80);
  gfx_wrap_on(1);
  gfx_set_text_position(3, 1);
  gfx_out_text("\n");  // scrolls rows 1 to 3 up; row 4 stays
  EXPECT_EQ(lines(), (std::map<int, std::string>{{0, "abcd"}, {16, "abcd"}, {48, "abcd"}}));
  gfx_set_text_window(1, 1, 30, 80);
  gfx_set_viewport(0, 0, 15, 15);
  gfx_clear_screen(GFX_CLEAR_VIEWPORT);
  EXPECT_EQ(lines()[0], "cd");
  gfx_set_viewport(0, 0, 639, 479);
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  EXPECT_TRUE(video_state().text_glyphs.empty());
}

TEST_F(GfxGlyphsTest, AScreenImagePutBackBringsItsTextBack) {
  ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
  gfx_draw_text(100, 100, "Title", GFX_TEXT_HORIZONTAL);
  gfx_draw_text(620, 470, "cut", GFX_TEXT_HORIZONTAL);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(gfx_image_size(0, 0, 639, 479)));
  gfx_get_image(0, 0, 639, 479, image.data());
  std::vector<std::uint8_t> part(static_cast<std::size_t>(gfx_image_size(96, 96, 199, 119)));
  gfx_get_image(96, 96, 199, 119, part.data());
  const std::vector<TextGlyph> drawn = video_state().text_glyphs;

  gfx_set_video_mode(GFX_TEXT_C80);
  gfx_set_video_mode(GFX_VGA_HIRES2);
  gfx_put_image(0, 0, image.data(), GFX_GPSET);
  EXPECT_EQ(video_state().text_glyphs, drawn);
  // The part elsewhere: its text moves with it, and the text it covers goes.
  gfx_put_image(300, 96, part.data(), GFX_GPSET);
  EXPECT_EQ(lines()[100], "TitleTitle");
  gfx_put_image(90, 90, part.data(), GFX_GPSET);
  EXPECT_EQ(lines()[94], "Title");
  EXPECT_EQ(lines().count(100), 1U);  // the copy at 300 stays
  // An image changed since it was taken, or built pixel by pixel, brings none.
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  image[100] ^= 0x80U;
  gfx_put_image(0, 0, image.data(), GFX_GPSET);
  EXPECT_TRUE(video_state().text_glyphs.empty());
  std::vector<std::uint8_t> built(static_cast<std::size_t>(gfx_image_size_for(104, 24, 1)));
  gfx_image_init(built.data(), 104, 24, 1);
  gfx_put_image(0, 0, built.data(), GFX_GPSET);
  EXPECT_TRUE(video_state().text_glyphs.empty());
}

}  // namespace
