// The plot path of the whole program on the script host: the points typed
// in the main menu, Ctrl+P, the Plot Information Menu, Enter, the chart with
// the curve, the wait for Esc, Enter or both buttons, and View afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/main_cycle.h"
#include "platform/gfx/gfx.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "state/state.h"
#include "tests/scenarios/scenario_support.h"
#include "tests/support/fixture.h"

namespace {

class PlotPathTest : public ProgramTest {
 protected:
  // Four points typed into the main menu (linear fit), then Ctrl+P.
  void type_work() {
    type_keys(host.pause(5), "4\r0\r1\r1\r2\r2\r4\r3\r8\r");
    press_keys(host, {"Ctrl+P"}).pause(50);
  }

  static int lit_pixels() {
    int lit = 0;
    for (const std::uint8_t pixel : video_state().pixels) {
      lit += pixel != 0 ? 1 : 0;
    }
    return lit;
  }

  // The copy that View and Save-PCX use is the screen as it stands.
  static void expect_copy_is_screen() {
    const VideoState& video = video_state();
    std::vector<std::uint8_t> screen(app_state.screen_image.size());
    gfx_get_image(0, 0, static_cast<std::int16_t>(video.width_px - 1),
                  static_cast<std::int16_t>(video.height_px - 1), screen.data());
    EXPECT_EQ(app_state.screen_image, screen);
  }
};

TEST_F(PlotPathTest, CtrlPOpensTheMenuWithTheAutomaticValues) {
  type_work();
  const ScriptRun run = run_program();
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(video_state().mode, 3);
  EXPECT_EQ(ScriptHost::text_at(1, 1, 21), "Plot Information Menu");
  EXPECT_EQ(ScriptHost::cell_byte(23, 1), 0x10);
  EXPECT_EQ(ScriptHost::text_at(5, 2, 13), "x max   = 3  ");
  EXPECT_EQ(ScriptHost::text_at(7, 2, 13), "y max   = 8  ");
}

TEST_F(PlotPathTest, EnterDrawsTheChartWithTheCurveAndKeepsACopy) {
  type_work();
  press_keys(host, {"Enter"}).pause(50);
  type_keys(host, "a");
  press_cell(host, 5, 5);  // a single click leaves the plot too
  run_program();
  EXPECT_EQ(video_state().mode, 17);
  EXPECT_GT(lit_pixels(), 1500);
  expect_copy_is_screen();
  EXPECT_EQ(chart_environment.x_axis.scale_max, 3.0F);
}

TEST_F(PlotPathTest, EscReturnsToTheMenuAndViewShowsTheLastPlot) {
  type_work();
  press_keys(host, {"Enter"}).pause(50);
  press_keys(host, {"Esc"}).pause(50);
  const ScriptRun back = run_program();
  EXPECT_FALSE(back.exited);
  EXPECT_EQ(video_state().mode, 3);
  EXPECT_EQ(ScriptHost::text_at(5, 2, 26), "Number of Data Points = 4 ");

  // The same again, then View: the plot comes back from the copy.
  ProgramTest::SetUp();
  ScriptHost view;
  type_keys(view.pause(5), "4\r0\r1\r1\r2\r2\r4\r3\r8\r");
  press_keys(view, {"Ctrl+P"}).pause(50);
  press_keys(view, {"Enter"}).pause(50);
  press_keys(view, {"Esc"}).pause(50);
  press_keys(view, {"Ctrl+V"}).pause(50);
  std::vector<const char*> argv{"quorvex"};
  view.run([&] { program_entry(1, argv.data()); });
  EXPECT_EQ(video_state().mode, 17);
  EXPECT_GT(lit_pixels(), 1500);
  expect_copy_is_screen();
}

TEST_F(PlotPathTest, BothButtonsOrEnterEndThePlot) {
  for (const bool chord : {true, false}) {
    SCOPED_TRACE(chord);
    ProgramTest::SetUp();
    ScriptHost h;
    type_keys(h.pause(5), "4\r0\r1\r1\r2\r2\r4\r3\r8\r");
    press_keys(h, {"Ctrl+P"}).pause(50);
    press_keys(h, {"Enter"}).pause(50);
    if (chord) {
      // Both buttons held for a moment, as a hand presses them.
      h.mouse_down(0, 80, 80).mouse_down(1, 80, 80).pause(20);
      h.mouse_up(0, 80, 80).mouse_up(1, 80, 80).pause(50);
    } else {
      press_keys(h, {"Enter"}).pause(50);
    }
    std::vector<const char*> argv{"quorvex"};
    h.run([&] { program_entry(1, argv.data()); });
    EXPECT_EQ(video_state().mode, 3);
  }
}

TEST_F(PlotPathTest, WithoutGraphicsAPlotAsksForAGraphicsCard) {
  pc_accept_modes({});
  type_work();
  const ScriptRun run = run_program();
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(app_state.graphics_mode, 0);
  EXPECT_EQ(ScriptHost::text_at(3, 1, 70),
            "This function requires CGA, EGA, MCGA, VGA, or Hercules graphics card.");
  EXPECT_EQ(ScriptHost::text_at(4, 1, 26), "Press any key to continue.");
}

TEST_F(PlotPathTest, CgaPlotsInMode6) {
  type_work();
  press_keys(host, {"Enter"}).pause(50);
  run_program({"quorvex", "CGA"});
  EXPECT_EQ(video_state().mode, 6);
  EXPECT_EQ(chart_environment.chart_window.y2, 199);
  EXPECT_GT(lit_pixels(), 1000);
}

}  // namespace
