// The graphics library's record of the point markers and the grid lines it
// drew for the chart: where each lies, that it goes when what it drew goes,
// that a screen image put back brings it back, and that the output stage's
// frame carries it.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/chart/chart_internal.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "platform/video_output.h"
#include "tests/support/fixture.h"

namespace {

using GfxMarkersTest = ProgramTest;

std::vector<PointMarker> markers() { return video_state().point_markers; }

using Centres = std::vector<std::pair<int, int>>;

// The centres of the markers on the screen, in the order drawn.
Centres centres() {
  Centres out;
  for (const PointMarker& m : video_state().point_markers) {
    out.emplace_back(m.x, m.y);
  }
  return out;
}

TEST_F(GfxMarkersTest, AMarkerIsTheRectangleItDrawsAndItsCentreIsRecorded) {
  ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
  gfx_rectangle(false, 98, 48, 102, 52);
  const std::vector<std::uint8_t> rectangle = video_state().pixels;
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  gfx_point_marker(100, 50, 2, 2);
  EXPECT_EQ(video_state().pixels, rectangle);  // the same pixels as before markers were kept
  EXPECT_EQ(markers(), (std::vector<PointMarker>{{100, 50, 98, 48, 102, 52, 1}}));
  // In a viewport: screen pixels, the box cut to the clip region, the
  // colour drawn with; a centre outside the clip region is no marker.
  ASSERT_NE(gfx_set_video_mode(GFX_EGA_MONO), 0);
  gfx_set_viewport(10, 20, 200, 100);
  gfx_set_color(2);
  gfx_point_marker(0, 30, 2, 1);
  gfx_point_marker(-1, 30, 2, 1);
  gfx_point_marker(50, 81, 2, 1);
  EXPECT_EQ(markers(), (std::vector<PointMarker>{{10, 50, 10, 49, 12, 51, 2}}));
  // The same centre drawn again is one marker; a mode set clears them.
  gfx_point_marker(0, 30, 2, 1);
  EXPECT_EQ(markers().size(), 1U);
  ASSERT_NE(gfx_set_video_mode(GFX_CGA_HIRES), 0);
  EXPECT_TRUE(markers().empty());
  // Text mode draws none.
  ASSERT_NE(gfx_set_video_mode(GFX_TEXT_C80), 0);
  gfx_point_marker(10, 10, 2, 2);
  EXPECT_TRUE(markers().empty());
}

TEST_F(GfxMarkersTest, AMarkerGoesWithWhatIsDrawnOverIt) {
  ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
  auto fill = [] {
    gfx_set_text_window(1, 1, 30, 80);
    gfx_clear_screen(GFX_CLEAR_SCREEN);
    for (const int x : {20, 60, 100}) {
      for (const int y : {8, 24, 40}) {
        gfx_point_marker(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 2, 2);
      }
    }
  };
  fill();
  gfx_moveto(0, 24);
  gfx_lineto(600, 24);                               // the curve through them leaves them
  gfx_draw_text(56, 36, "ab", GFX_TEXT_HORIZONTAL);  // and so does glyph text
  EXPECT_EQ(markers().size(), 9U);
  gfx_rectangle(true, 102, 42, 110, 50);  // meets the box of (100, 40) only
  gfx_set_text_position(1, 3);
  gfx_out_text("X");  // an opaque cell over (20, 8)
  EXPECT_EQ(centres(),
            (Centres{{20, 24}, {20, 40}, {60, 8}, {60, 24}, {60, 40}, {100, 8}, {100, 24}}));
  fill();
  gfx_set_text_window(1, 1, 2, 80);
  gfx_wrap_on(1);
  gfx_set_text_position(2, 1);
  gfx_out_text("\n");  // scrolls rows 1 and 2 (pixels 0 to 31) up by 16
  EXPECT_EQ(centres(), (Centres{{20, 8}, {20, 40}, {60, 8}, {60, 40}, {100, 8}, {100, 40}}));
  gfx_set_text_window(1, 1, 30, 80);
  gfx_set_viewport(0, 0, 40, 479);
  gfx_clear_screen(GFX_CLEAR_VIEWPORT);
  EXPECT_EQ(centres(), (Centres{{60, 8}, {60, 40}, {100, 8}, {100, 40}}));
  gfx_set_viewport(0, 0, 639, 479);
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  EXPECT_TRUE(markers().empty());
}

TEST_F(GfxMarkersTest, AScreenImagePutBackBringsItsMarkersBack) {
  ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
  gfx_point_marker(100, 100, 2, 2);
  gfx_point_marker(638, 240, 2, 2);  // its box cut at the screen's edge
  std::vector<std::uint8_t> image(static_cast<std::size_t>(gfx_image_size(0, 0, 639, 479)));
  gfx_get_image(0, 0, 639, 479, image.data());
  std::vector<std::uint8_t> part(static_cast<std::size_t>(gfx_image_size(90, 90, 109, 109)));
  gfx_get_image(90, 90, 109, 109, part.data());
  const std::vector<PointMarker> drawn = markers();

  gfx_set_video_mode(GFX_TEXT_C80);
  gfx_set_video_mode(GFX_VGA_HIRES2);
  gfx_put_image(0, 0, image.data(), GFX_GPSET);
  EXPECT_EQ(markers(), drawn);
  // The part elsewhere: its marker moves with it, and one it covers goes.
  gfx_put_image(300, 90, part.data(), GFX_GPSET);
  gfx_put_image(95, 95, part.data(), GFX_GPSET);
  EXPECT_EQ(centres(), (Centres{{638, 240}, {310, 100}, {105, 105}}));
  // An image changed since it was taken brings none.
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  image[200] ^= 0x80U;
  gfx_put_image(0, 0, image.data(), GFX_GPSET);
  EXPECT_TRUE(markers().empty());
}

// The chart draws its markers through the library: one for each point shown,
// at the pixel where the chart placed it, and the output stage's frame
// carries them to the hosts.
TEST_F(GfxMarkersTest, TheChartsMarkersReachTheFrame) {
  for (const std::int16_t mode : {GFX_VGA_HIRES2, GFX_EGA_MONO, GFX_CGA_HIRES, GFX_HERC_MONO}) {
    ASSERT_NE(gfx_set_video_mode(mode), 0);
    chart_init();
    ChartEnvironment env{};
    chart_default(&env, CHART_SCATTER, CHART_POINTS_ONLY);
    env.y_axis.range_type = RANGE_LOG;
    std::vector<float> x{1, 2, 3, 4};
    std::vector<float> y{10, -1, 100, 1000};  // -1 cannot be shown on a log axis
    ChartLayout layout;
    ASSERT_GE(chart_layout(env, x.data(), y.data(), 4, layout), 0);
    ASSERT_GE(chart_scatter(&env, x.data(), y.data(), 4), 0);
    Centres expected;
    for (const ViewPoint& p : layout.points) {
      expected.emplace_back(p.x, p.y);
    }
    EXPECT_EQ(expected.size(), 3U) << mode;
    EXPECT_EQ(centres(), expected) << mode;
    VideoOutput output;
    output.update(video_state(), 0);
    EXPECT_EQ(output.frame().point_markers, markers()) << mode;
    const std::uint64_t serial = output.frame().serial;
    gfx_clear_screen(GFX_CLEAR_SCREEN);
    output.update(video_state(), 0);
    EXPECT_TRUE(output.frame().point_markers.empty()) << mode;
    EXPECT_NE(output.frame().serial, serial) << mode;
  }
}

// A grid line along a row or column is the line it draws, recorded in
// screen pixels with its style and fineness, its box cut to the clip region;
// one at a slant is drawn and not recorded. It goes with a fill over it and
// comes back with a screen image, as markers do.
TEST_F(GfxMarkersTest, AGridLineIsTheLineItDrawsRecordedWithItsStyle) {
  ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
  gfx_set_line_style(0x8080);
  gfx_set_viewport(0, 10, 639, 300);
  gfx_moveto(100, 390);  // its foot beyond the viewport
  gfx_lineto(100, 10);
  const std::vector<std::uint8_t> drawn = video_state().pixels;
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  gfx_grid_line(100, 390, 100, 10, true);
  gfx_set_viewport(0, 0, 639, 479);
  EXPECT_EQ(video_state().pixels, drawn);
  gfx_set_line_style(0xFFFF);
  gfx_grid_line(20, 5, 300, 5, false);
  gfx_grid_line(0, 0, 50, 50, false);
  const std::vector<GridLine> expected{{100, 400, 100, 20, 100, 20, 100, 300, 0x8080, 1, true},
                                       {20, 5, 300, 5, 20, 5, 300, 5, 0xFFFF, 1, false}};
  EXPECT_EQ(video_state().grid_lines, expected);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(gfx_image_size(0, 0, 639, 479)));
  gfx_get_image(0, 0, 639, 479, image.data());
  gfx_rectangle(true, 90, 100, 110, 110);
  EXPECT_EQ(video_state().grid_lines, std::vector<GridLine>(expected.begin() + 1, expected.end()));
  gfx_put_image(0, 0, image.data(), GFX_GPSET);
  EXPECT_EQ(video_state().grid_lines.size(), 2U);
  VideoOutput output;
  output.update(video_state(), 0);
  EXPECT_EQ(output.frame().grid_lines, video_state().grid_lines);
  ASSERT_NE(gfx_set_video_mode(GFX_CGA_HIRES), 0);
  EXPECT_TRUE(video_state().grid_lines.empty());
}

}  // namespace
