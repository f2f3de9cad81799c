// What the window shows, read back from the renderer: the text screen drawn
// with the 8x16 glyphs at every cell, and the graphics framebuffer at the
// window's scale with the monitor's aspect.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/host/window_support.h"

namespace {

using WindowScreenTest = WindowHostTest;

// A text screen with every character, every attribute (blinking ones
// among them), a colour of its own in the table and the cursor in row 4.
void fill_text_screen(std::uint16_t cursor_shape) {
  VideoState& video = video_state_for_update();
  for (int i = 0; i < kTextColumns * kTextRows; ++i) {
    video.cells[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 256),
                                                static_cast<std::uint8_t>((i * 7 + i / 256) % 256)};
  }
  video.cursor_row = 3;
  video.cursor_column = 9;
  video.cursor_visible = true;
  video.cursor_shape = cursor_shape;
  const std::uint8_t teal[3] = {10, 40, 50};
  video_bios_write_colors(3, 1, teal);
  video_touch();
}

TEST_F(WindowScreenTest, TextScreenIsTheFontAtEveryCell) {
  struct Case {
    const char* name;
    PictureSize window_size;
    std::int64_t clock_ms;
    std::uint16_t cursor_shape;
    PictureRect picture;
    bool blink_shown;
    bool cursor_shown;
  };
  // 640x400 doubled in 1280x960 leaves 80 rows above and below; once in
  // 700x500 it is centred at (30, 50). Blinking characters turn every 267 ms,
  // the cursor every 133 ms.
  const std::vector<Case> cases{
      {"doubled, underline cursor", {1280, 960}, 0, 0x0607, {0, 80, 1280, 800}, true, true},
      {"once, block cursor", {700, 500}, 0, 0x0007, {30, 50, 640, 400}, true, true},
      {"blinking characters hidden", {1280, 960}, 300, 0x0607, {0, 80, 1280, 800}, false, true},
      {"cursor in its dark phase", {1280, 960}, 140, 0x0007, {0, 80, 1280, 800}, true, false},
      {"cursor switched off", {700, 500}, 0, 0x2607, {30, 50, 640, 400}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_window(c.window_size);
    clock_step_ms = 0;
    clock_ms = c.clock_ms;
    fill_text_screen(c.cursor_shape);
    EXPECT_EQ(window->picture_in_window(), c.picture);
    expect_window_shows_text(window->read_window(), c.picture, c.blink_shown, c.cursor_shown);
    pc_attach_host(nullptr);
    window.reset();
    pc_reset();
  }
}

// Lines, boxes and glyph text in every colour value of the mode.
void draw_plot() {
  const VideoState& video = video_state();
  const int colours = video.planes == 2 ? 4 : 2;
  for (int i = 0; i < 40; ++i) {
    gfx_set_color(static_cast<std::int16_t>(1 + i % (colours - 1)));
    gfx_moveto(static_cast<std::int16_t>(i * 13 % video.width_px), 0);
    gfx_lineto(static_cast<std::int16_t>(video.width_px - 1 - i * 7),
               static_cast<std::int16_t>(video.height_px - 1 - i * 3));
  }
  gfx_set_color(static_cast<std::int16_t>(colours - 1));
  gfx_rectangle(false, 0, 0, static_cast<std::int16_t>(video.width_px - 1),
                static_cast<std::int16_t>(video.height_px - 1));
  gfx_rectangle(true, 100, 50, 130, 61);
  gfx_draw_text(200, 100, "y = 2.5x + 1", GFX_TEXT_HORIZONTAL);
  gfx_draw_text(20, 300 % video.height_px, "R2 0.99", GFX_TEXT_UPWARD);
}

TEST_F(WindowScreenTest, PlotIsTheFramebufferAtTheWindowsScale) {
  struct Case {
    const char* name;
    std::int16_t mode;
    PictureSize window_size;
    PictureRect picture;
  };
  // Mode 6 is doubled in height, modes 15 and 8 are stretched to 4:3; then
  // the whole picture is scaled by the largest factor that fits.
  const std::vector<Case> cases{
      {"mode 17, factor 2", 17, {1280, 960}, {0, 0, 1280, 960}},
      {"mode 17, factor 1", 17, {1000, 800}, {180, 160, 640, 480}},
      {"mode 15 stretched to 4:3", 15, {1280, 960}, {0, 0, 1280, 960}},
      {"mode 6 doubled in height", 6, {1280, 960}, {0, 80, 1280, 800}},
      {"mode 8 stretched to 4:3", 8, {1440, 1080}, {0, 0, 1440, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_window(c.window_size);
    ASSERT_NE(gfx_set_video_mode(c.mode), 0);
    draw_plot();
    // A colour of the table other than the default shows as set.
    const std::uint8_t amber[3] = {63, 40, 0};
    video_bios_write_colors(1, 1, amber);
    EXPECT_EQ(window->picture_in_window(), c.picture);
    expect_window_shows_graphics(window->read_window(), c.picture);
    pc_attach_host(nullptr);
    window.reset();
    pc_reset();
  }
}

TEST_F(WindowScreenTest, ResizedWindowShowsThePictureAtTheNewScale) {
  open_window({1280, 960});
  ASSERT_NE(gfx_set_video_mode(17), 0);
  draw_plot();
  window->set_window_size({700, 500});
  for (int i = 0; i < 20 && window->read_window().size != PictureSize{700, 500}; ++i) {
    pc_idle(IdleKind::kInput);
  }
  const PictureRect picture{30, 10, 640, 480};
  EXPECT_EQ(window->picture_in_window(), picture);
  expect_window_shows_graphics(window->read_window(), picture);
}

TEST(WindowPictureTest, PictureIsScaledByWholeFactorsOrShrunkWithItsAspect) {
  struct Case {
    PictureSize picture;
    PictureSize output;
    PictureRect expected;
  };
  const std::vector<Case> cases{
      {{640, 400}, {1920, 1200}, {0, 0, 1920, 1200}},
      {{640, 400}, {1919, 1200}, {319, 200, 1280, 800}},
      {{640, 480}, {2000, 1000}, {360, 20, 1280, 960}},
      {{640, 480}, {400, 300}, {0, 0, 400, 300}},
      {{640, 400}, {400, 300}, {0, 25, 400, 250}},
      {{720, 540}, {360, 1000}, {0, 365, 360, 270}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_rect(c.picture, c.output), c.expected)
        << c.picture.width_px << "x" << c.picture.height_px << " in " << c.output.width_px << "x"
        << c.output.height_px;
  }
}

}  // namespace
