/*
 * Draws through the graphics library and checks the resulting pixels in the shared video state.
 * Each test sets a video mode first, since it decides the screen's size and planes. Viewport,
 * window, colour and current position then carry over from call to call, so the order of the
 * drawing calls matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/support/fixture.h"

namespace {

using GfxDrawTest = ProgramTest;

int lit_pixels() {
  int lit = 0;
  for (const std::uint8_t pixel : video_state().pixels) {
    lit += pixel != 0 ? 1 : 0;
  }
  return lit;
}

TEST_F(GfxDrawTest, ImageGetAndPutRoundTripInEveryMode) {
  for (const std::int16_t mode : {17, 15, 6, 8}) {
    SCOPED_TRACE(mode);
    gfx_set_video_mode(mode);
    gfx_moveto(3, 4);
    gfx_lineto(200, 150);
    gfx_set_color(1);
    gfx_rectangle(true, 10, 100, 20, 120);
    // A copy, because the clear below changes the live state that the restored picture is compared
    // with.
    const VideoState snapshot = video_state();
    std::vector<std::uint8_t> image(static_cast<std::size_t>(
        gfx_image_size(0, 0, snapshot.width_px - 1, snapshot.height_px - 1)));
    gfx_get_image(0, 0, static_cast<std::int16_t>(snapshot.width_px - 1),
                  static_cast<std::int16_t>(snapshot.height_px - 1), image.data());
    gfx_clear_screen(GFX_CLEAR_SCREEN);
    EXPECT_EQ(lit_pixels(), 0);
    gfx_put_image(0, 0, image.data(), GFX_GPSET);
    EXPECT_EQ(video_state().pixels, snapshot.pixels);
  }
}

TEST_F(GfxDrawTest, ImageSizeFitsTheProgramsSixteenBitField) {
  gfx_set_video_mode(15);
  // A 6-byte header, then 350 rows of two planes at 640 / 8 = 80 bytes: 56006, which fits sixteen
  // bits only if unsigned. The next case gives the corners in reverse order and must yield the
  // same kind of size.
  EXPECT_EQ(gfx_image_size(0, 0, 639, 349), 6 + 350 * 2 * 80);
  gfx_set_video_mode(17);
  EXPECT_EQ(gfx_image_size(639, 479, 0, 0), 6 + 480 * 80);
}

TEST_F(GfxDrawTest, PutImageActions) {
  gfx_set_video_mode(17);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(gfx_image_size_for(2, 1, 1)));
  gfx_image_init(image.data(), 2, 1, 1);
  gfx_image_set_pixel(image.data(), 0, 0, 1);
  gfx_set_pixel(1, 0);
  // The image holds 1, 0 and the screen 0, 1, so XOR lights both. GPRESET then writes the image
  // inverted, 0, 1, and AND with the image's 0 clears the second pixel.
  gfx_put_image(0, 0, image.data(), GFX_GXOR);
  EXPECT_EQ(video_pixel(0, 0), 1);
  EXPECT_EQ(video_pixel(1, 0), 1);
  gfx_put_image(0, 0, image.data(), GFX_GPRESET);
  EXPECT_EQ(video_pixel(0, 0), 0);
  EXPECT_EQ(video_pixel(1, 0), 1);
  gfx_put_image(0, 0, image.data(), GFX_GAND);
  EXPECT_EQ(video_pixel(1, 0), 0);
}

TEST_F(GfxDrawTest, WindowLinesAreClippedToTheViewport) {
  gfx_set_video_mode(17);
  gfx_set_viewport(100, 100, 199, 149);
  ASSERT_NE(gfx_set_window(1, 0.0, 0.0, 10.0, 10.0), 0);
  // Ends this far out would overflow an integer pixel coordinate, so clipping has to come before
  // the conversion.
  gfx_moveto_w(-1e30, 5.0);
  gfx_lineto_w(1e30, 5.0);  // horizontal through the middle, far beyond both edges
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool inside = x >= 100 && x <= 199 && y >= 100 && y <= 149;
      if (!inside) {
        ASSERT_EQ(video_pixel(x, y), 0) << x << "," << y;
      }
    }
  }
  // One full row of the viewport, x from 100 to 199, and nothing more.
  EXPECT_EQ(lit_pixels(), 100);
  EXPECT_NE(video_pixel(100, 125), 0);
  EXPECT_NE(video_pixel(199, 125), 0);
}

TEST_F(GfxDrawTest, WindowMappingWithAndWithoutInvert) {
  gfx_set_video_mode(17);
  gfx_set_viewport(10, 20, 110, 70);  // 101 x 51 pixels
  gfx_set_window(1, -5.0, 0.0, 5.0, 100.0);
  // Results count from the viewport's corner, not the screen's: the left end is 0, not 10.
  EXPECT_EQ(gfx_window_to_view(-5.0, 0.0).x, 0);
  EXPECT_EQ(gfx_window_to_view(-5.0, 0.0).y, 50);  // y grows upward: y1 at the bottom
  EXPECT_EQ(gfx_window_to_view(5.0, 100.0).x, 100);
  EXPECT_EQ(gfx_window_to_view(5.0, 100.0).y, 0);
  EXPECT_EQ(gfx_window_to_view(0.0, 50.0).x, 50);
  EXPECT_EQ(gfx_window_to_view(0.0, 50.0).y, 25);
  gfx_set_window(0, -5.0, 0.0, 5.0, 100.0);
  EXPECT_EQ(gfx_window_to_view(-5.0, 0.0).y, 0);
  EXPECT_EQ(gfx_set_window(1, 1.0, 0.0, 1.0, 5.0), 0);  // an empty range maps nothing
}

TEST_F(GfxDrawTest, NonFiniteWindowCoordinatesDrawNothing) {
  gfx_set_video_mode(6);
  gfx_set_window(1, 0.0, 0.0, 1.0, 1.0);
  gfx_moveto_w(0.5, 0.5);
  // NaN compares false with everything, so a clip test for too low or too high would not catch it.
  gfx_lineto_w(0.5, std::numeric_limits<double>::quiet_NaN());
  gfx_lineto_w(std::numeric_limits<double>::infinity(), 0.5);
  EXPECT_EQ(lit_pixels(), 0);
}

TEST_F(GfxDrawTest, UpwardTextTurnsGlyphsAQuarterTurn) {
  gfx_set_video_mode(17);
  gfx_draw_text(50, 200, "\xDB", GFX_TEXT_UPWARD);  // a full block: 16 wide, 8 tall when turned
  // The given point is the lower left corner of the turned glyph, which covers x 50 to 65 and y
  // 193 to 200.
  EXPECT_NE(video_pixel(50, 200), 0);
  EXPECT_NE(video_pixel(65, 193), 0);
  EXPECT_EQ(video_pixel(66, 200), 0);
  EXPECT_EQ(video_pixel(50, 192), 0);
  EXPECT_EQ(lit_pixels(), 16 * 8);
}

TEST_F(GfxDrawTest, ModeFifteenDrawsInBothPlanes) {
  gfx_set_video_mode(15);
  gfx_moveto(0, 0);
  // Eight pixels fill exactly one byte in each plane. No colour is chosen, so the mode's starting
  // colour must have both plane bits set.
  gfx_lineto(7, 0);
  std::uint8_t planes[2] = {};
  video_read_plane_row(0, 0, 0, 1, &planes[0]);
  video_read_plane_row(1, 0, 0, 1, &planes[1]);
  EXPECT_EQ(planes[0], 0xFF);
  EXPECT_EQ(planes[1], 0xFF);
}

}  // namespace
