/*
 * Runs the whole program against a scripted keyboard and an emulated PC, then checks what it
 * leaves in app_state, chart_environment and on the emulated screen. Machine conditions and key
 * presses are set up before the run, because the program reads them while it runs. That state is
 * global and outlives a run, so the tests that loop over cases reset both the PC and the program
 * before each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/dos.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "state/state.h"
#include "tests/support/fixture.h"

namespace {

using MainCycleTest = ProgramTest;

TEST_F(MainCycleTest, StartsWithTheInitialStateAndTheFirstGraphicsMode) {
  const ScriptRun run = run_program();
  // No key was queued, so the run ends without the program having quit.
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(app_state.graphics_mode, 17);
  EXPECT_EQ(app_state.video_config.pixels_across, 640);
  // At one bit per pixel a row of 640 pixels takes 640 / 8 = 80 bytes, so the expected size is 6 +
  // 38400 = 38406, which still fits the 16-bit field.
  EXPECT_EQ(app_state.screen_image_size, 6 + 480 * 80);
  EXPECT_EQ(app_state.screen_image.size(), app_state.screen_image_size);
  EXPECT_EQ(app_state.mouse_present, -1);
  EXPECT_EQ(app_state.data.point_count, 0);
  EXPECT_EQ(app_state.fit_type, FIT_LINEAR);
  EXPECT_EQ(app_state.poly_degree, 2);
  EXPECT_EQ(app_state.fit_result.fit_state, FIT_NONE);
  EXPECT_EQ(app_state.plot_settings.steps, 160);
  EXPECT_EQ(app_state.plot_settings.autoscale, 1);
  EXPECT_EQ(app_state.plot_settings.grid, 0);
  EXPECT_EQ(chart_environment.chart_type, CHART_SCATTER);
  EXPECT_EQ(chart_environment.chart_style, CHART_POINTS_ONLY);
  EXPECT_EQ(chart_environment.x_axis.log_base, 10.0F);
  EXPECT_EQ(chart_environment.y_axis.autoscale_on, 1);
  EXPECT_EQ(video_state().mode, 3);  // the main menu switched to the text screen
}

// The graphics and chart libraries are the program's: a fresh run starts them
// afresh, also what a mode set keeps (the wrap) and the chart's start.
TEST_F(MainCycleTest, AFreshRunStartsTheGraphicsAndChartLibrariesAfresh) {
  // Mode, wrap and chart library are all moved off their initial state first; otherwise the checks
  // after the reset would prove nothing.
  ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
  gfx_wrap_on(0);
  ASSERT_EQ(chart_init(), CHART_OK);
  pc_reset();
  program_reset();

  // The call returns the setting it replaces, so 1 means the reset undid the wrap_on(0) above.
  EXPECT_EQ(gfx_wrap_on(1), 1);
  // With a graphics mode set again, the missing chart_init is what is left for chart_scatter to
  // report.
  ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
  ChartEnvironment env{};
  chart_default(&env, CHART_SCATTER, CHART_POINTS_ONLY);
  const float one = 1.0F;
  EXPECT_EQ(chart_scatter(&env, &one, &one, 1), CHART_ERR_NOT_INITIALIZED);
}

TEST_F(MainCycleTest, FirstArgumentCgaInAnyCaseForcesModeSix) {
  struct Case {
    std::vector<const char*> argv;
    GraphicsMode expected;
  };
  // The whole first argument has to match: neither a longer word containing it nor a match in
  // second place forces mode 6.
  const std::vector<Case> cases{{{"quorvex", "CGA"}, 6},          {{"quorvex", "cga"}, 6},
                                {{"quorvex", "cGa"}, 6},          {{"quorvex", "cgax"}, 17},
                                {{"quorvex", "xcga"}, 17},        {{"quorvex", "foo", "cga"}, 17},
                                {{"quorvex", "cga", "extra"}, 6}, {{"quorvex"}, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
    pc_reset();
    program_reset();
    ScriptHost one;
    one.run([&] { program_entry(static_cast<int>(c.argv.size()), c.argv.data()); });
    EXPECT_EQ(app_state.graphics_mode, c.expected);
  }
}

TEST_F(MainCycleTest, WithoutAnyGraphicsModeTheProgramRunsOnItsTextScreens) {
  struct Case {
    std::vector<std::int16_t> modes;
    const char* argument;
    GraphicsMode expected;
  };
  // The order of the accepted modes does not decide: 15 is chosen from {15, 6, 8}, and 6 before 8.
  const std::vector<Case> cases{{{}, "", 0},
                                {{17}, "cga", 0},  // forced CGA on a display without mode 6
                                {{15, 6, 8}, "", 15},
                                {{6, 8}, "", 6},
                                {{8}, "", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    pc_reset();
    program_reset();
    pc_accept_modes(c.modes);
    const char* argv[] = {"quorvex", c.argument};
    ScriptHost one;
    one.run([&] { program_entry(2, argv); });
    EXPECT_EQ(app_state.graphics_mode, c.expected);
    EXPECT_EQ(app_state.screen_image.empty(), c.expected == 0);
    if (c.expected == 0) {
      EXPECT_EQ(chart_environment.x_axis.log_base, 0.0F);  // the chart library was never set up
    }
  }
}

TEST_F(MainCycleTest, NoMemoryForTheScreenCopyMeansNoGraphics) {
  // The display could still show graphics here; the failed allocation of screen_image alone brings
  // graphics_mode down to 0.
  dos_heap_fail_after(0);
  host.type("x");  // dismisses "Not enough memory to show graphs."
  run_program();
  EXPECT_EQ(app_state.graphics_mode, 0);
  EXPECT_TRUE(app_state.screen_image.empty());
}

TEST_F(MainCycleTest, QuitRestoresTheScreenFoundAtStart) {
  // Set before the run so that the program finds these values at start, keeps them in the saved_
  // fields and puts them back on quitting.
  gfx_set_text_cursor(0x0102);
  gfx_wrap_on(1);
  host.press("Ctrl+Q");
  const ScriptRun run = run_program();
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(gfx_get_text_cursor(), 0x0102);
  EXPECT_TRUE(video_state().cursor_visible);
  EXPECT_EQ(gfx_wrap_on(1), 1);  // the wrap setting found at start is back
  EXPECT_EQ(video_state().mode, 3);
  EXPECT_EQ(app_state.saved_cursor_shape, 0x0102);
  EXPECT_EQ(app_state.saved_text_wrap, 1);
}

TEST_F(MainCycleTest, PlotRequestWithoutGraphicsExplainsWhatIsNeeded) {
  pc_accept_modes({});
  host.type("1\r").press("Ctrl+P");
  run_program();
  // The compared lengths, 70 and 26, are those of the messages, so whatever follows on the row is
  // ignored.
  EXPECT_EQ(ScriptHost::row_text(3).substr(0, 70),
            "This function requires CGA, EGA, MCGA, VGA, or Hercules graphics card.");
  EXPECT_EQ(ScriptHost::row_text(4).substr(0, 26), "Press any key to continue.");
}

}  // namespace
