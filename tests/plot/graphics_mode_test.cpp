// The program's side of the chart: the graphics mode and its probe order,
// the order of the axis ranges, and what draw_chart and analyze_chart put
// into the record before the chart library sees it.
#include "plot/graphics_mode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/chart/chart_internal.h"
#include "platform/gfx/gfx.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "state/state.h"
#include "tests/plot/plot_work.h"
#include "tests/support/fixture.h"

namespace {

using GraphicsModeTest = ProgramTest;

// With no preset the modes are tried in the order 17, 15, 6, 8 and the first one accepted is
// stored. A preset mode is the only one tried: with 6 preset, 6 is chosen even though 17 is
// accepted, and if 6 is refused there is no fallback to 17.
TEST_F(GraphicsModeTest, TheFirstAcceptedModeIsKept) {
  struct Case {
    std::vector<std::int16_t> accepted;
    // The value of graphics_mode before the call; 0 means that no mode has been chosen yet.
    std::int16_t preset;
    std::int16_t chosen;
  };
  const std::vector<Case> cases{
      {{17, 15, 6, 8}, 0, 17}, {{15, 6, 8}, 0, 15}, {{6, 8}, 0, 6}, {{8}, 0, 8}, {{}, 0, 0},
      {{17, 6}, 6, 6},         {{17}, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    pc_reset();
    program_reset();
    pc_accept_modes(c.accepted);
    app_state.graphics_mode = c.preset;
    EXPECT_EQ(select_graphics_mode(), c.chosen != 0 ? 1 : 0);
    // On failure the stored mode ends as 0, even where a preset of 6 went in.
    EXPECT_EQ(app_state.graphics_mode, c.chosen);
    if (c.chosen != 0) {
      EXPECT_EQ(video_state().mode, c.chosen);
      EXPECT_EQ(app_state.video_config.pixels_across, video_state().width_px);
      EXPECT_EQ(app_state.video_config.pixels_down, video_state().height_px);
      // Later calls enter the same mode without probing again.
      gfx_set_video_mode(3);
      EXPECT_EQ(select_graphics_mode(), 1);
      EXPECT_EQ(video_state().mode, c.chosen);
    }
  }
}

// Reversed ends are swapped, 5 and 2 becoming 2 and 5, while equal ends stay as they are and are
// not widened.
TEST_F(GraphicsModeTest, AxisRangesAreOrdered) {
  ChartAxis& x = chart_environment.x_axis;
  ChartAxis& y = chart_environment.y_axis;
  x.scale_min = 5;
  x.scale_max = 2;
  y.scale_min = 3;
  y.scale_max = 3;
  order_axis_ranges();
  EXPECT_EQ(x.scale_min, 2.0F);
  EXPECT_EQ(x.scale_max, 5.0F);
  EXPECT_EQ(y.scale_min, 3.0F);
  EXPECT_EQ(y.scale_max, 3.0F);
}

// Three draws in a row share one chart record, so each shows what the next one keeps or replaces.
// The settings are assigned after load_work because a PlotWork carries grid and log values of its
// own.
TEST_F(GraphicsModeTest, DrawChartCopiesTheSettingsAndResetsStaleFactors) {
  PlotWork large;
  large.x = {0, 25000};
  large.y = {0, 2e6F};
  load_work(large);
  app_state.plot_settings.grid = 1;
  app_state.plot_settings.log_y = 1;
  draw_chart();
  const ChartEnvironment& env = chart_environment;
  EXPECT_EQ(env.x_axis.grid_on, 1);
  EXPECT_EQ(env.y_axis.grid_on, 1);
  EXPECT_EQ(env.x_axis.range_type, RANGE_LINEAR);
  EXPECT_EQ(env.y_axis.range_type, RANGE_LOG);
  EXPECT_EQ(env.x_axis.scale_factor, 1000.0F);
  EXPECT_STREQ(env.y_axis.scale_title.text.data(), "Log 10");

  // Values below 1000 afterwards: the factor of the earlier plot is gone.
  app_state.data.x_values = {0, 500};
  // The y values still reach 2e6, so leaving the log scale brings in the factor 1e6 and its title,
  // while x, now at most 500, falls back to 1 with an empty title.
  app_state.plot_settings.log_y = 0;
  draw_chart();
  EXPECT_EQ(env.x_axis.scale_factor, 1.0F);
  EXPECT_STREQ(env.x_axis.scale_title.text.data(), "");
  EXPECT_EQ(env.y_axis.scale_factor, 1e6F);
  EXPECT_STREQ(env.y_axis.scale_title.text.data(), "Millions");

  // Typed values stand, the factor with them.
  app_state.plot_settings.autoscale = 0;
  // Neither earlier draw left a factor of 2, so finding it afterwards shows that draw_chart did
  // not compute or reset it.
  chart_environment.x_axis.scale_factor = 2.0F;
  draw_chart();
  EXPECT_EQ(env.x_axis.autoscale_on, 0);
  EXPECT_EQ(env.x_axis.scale_factor, 2.0F);
}

TEST_F(GraphicsModeTest, AnalyzeChartReturnsToTheMenuScreen) {
  PlotWork work;
  work.x = {0, 25000};
  work.y = {1, 2};
  load_work(work);
  // Enters a graphics mode first, so that finding mode 3 afterwards shows analyze_chart switching
  // back.
  select_graphics_mode();
  chart_environment.x_axis.scale_factor = 1000.0F;
  app_state.plot_settings.autoscale = 0;  // the factor is reset all the same
  analyze_chart();
  EXPECT_EQ(video_state().mode, 3);
  // The call returns the previous setting, so 0 means that wrapping was already off when
  // analyze_chart returned.
  EXPECT_EQ(gfx_wrap_on(0), 0);
  EXPECT_EQ(chart_environment.x_axis.autoscale_on, 0);
  EXPECT_EQ(chart_environment.x_axis.scale_factor, 1.0F);
  EXPECT_EQ(ScriptHost::text_at(1, 1, 21), "Plot Information Menu");
  EXPECT_EQ(ScriptHost::text_at(8, 2, 11), "x scale = 1");
}

TEST_F(GraphicsModeTest, NoPointsLeaveAClearedScreenAndTheRecord) {
  PlotWork work;
  load_work(work);
  select_graphics_mode();
  gfx_set_pixel(3, 3);
  ChartEnvironment before;
  // Copied as raw bytes because the memcmp below also compares any padding, which a member by
  // member copy need not preserve.
  std::memcpy(&before, &chart_environment, sizeof before);
  draw_chart();
  for (const std::uint8_t pixel : video_state().pixels) {
    ASSERT_EQ(pixel, 0);
  }
  // Only the switches that draw_chart copies from the settings may differ.
  before.x_axis.autoscale_on = chart_environment.x_axis.autoscale_on;
  before.y_axis.autoscale_on = chart_environment.y_axis.autoscale_on;
  EXPECT_EQ(std::memcmp(&before, &chart_environment, sizeof before), 0);
}

// The same three points are drawn over two typed x ranges. The middle one, x = 5, lies at 5 / 10 =
// 0.5 of the width in the first and at 5 / 100 = 0.05 in the second. Autoscaling must be off, or
// the ranges would be computed from the points and both draws would agree.
TEST_F(GraphicsModeTest, TypedRangesSpreadThePointsDifferently) {
  PlotWork work;
  work.x = {0, 5, 10};
  work.y = {0, 5, 10};
  load_work(work);
  app_state.plot_settings.autoscale = 0;
  std::vector<double> spread;
  for (const float x_max : {10.0F, 100.0F}) {
    chart_environment.x_axis.scale_min = 0;
    chart_environment.x_axis.scale_max = x_max;
    chart_environment.x_axis.tick_interval = x_max / 5;
    chart_environment.y_axis.scale_min = 0;
    chart_environment.y_axis.scale_max = 10;
    chart_environment.y_axis.tick_interval = 2;
    draw_chart();
    ChartLayout layout;
    ASSERT_EQ(chart_layout(chart_environment, work.x.data(), work.y.data(), 3, layout), 0);
    const ChartWindow& data = chart_environment.data_window;
    // Layout points are screen pixels, so the window's left edge is taken off before dividing by
    // its width; the tolerance of 0.005 leaves room for rounding to whole pixels.
    spread.push_back(static_cast<double>(layout.points.at(1).x - data.x1) / (data.x2 - data.x1));
  }
  EXPECT_NEAR(spread[0], 0.5, 0.005);
  EXPECT_NEAR(spread[1], 0.05, 0.005);
}

}  // namespace
