// The Plot Information Menu on the script host: the screen, the automatic
// values, keys and clicks, the fields and what typing into them stores.
#include "plot/plot_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/chart/chart.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "plot/graphics_mode.h"
#include "state/state.h"
#include "tests/scenarios/scenario_support.h"
#include "tests/support/fixture.h"

namespace {

using Script = std::function<void(ScriptHost&)>;

// Runs the menu against scripted input and reads the result from the emulated screen and the
// global state. A script is queued in full before the menu starts, so a menu that has used up its
// input is stopped while waiting, and run.returned is then false.
class PlotMenuTest : public ProgramTest {
 protected:
  // The state the main cycle leaves before the menu: graphics chosen, the
  // chart record at its defaults, points, the text screen of the main menu.
  void SetUp() override {
    ProgramTest::SetUp();
    prepare();
  }

  // Graphics are selected first and text mode 3 is set afterwards, because the menu is a text
  // screen. The x values reach 25000 so that the automatic scale becomes 1000 and the menu shows
  // 25 with the title Thousands.
  static void prepare() {
    select_graphics_mode();
    chart_init();
    chart_default(&chart_environment, CHART_SCATTER, CHART_POINTS_ONLY);
    app_state.data.x_values = {0, 12500, 25000};
    app_state.data.y_values = {1, 2, 3};
    app_state.data.point_count = 3;
    gfx_set_video_mode(3);
    gfx_wrap_on(0);
    gfx_display_cursor(0);
  }

  // A fresh program and PC for the next case of a table.
  void restart() {
    ProgramTest::SetUp();
    prepare();
  }

  // Runs the menu until it returns (run.returned) or waits after the script.
  ScriptRun run_menu(const Script& script) { return run_menu_on(host, script); }
  // Takes the host as an argument so that a test can give each case its own script and tone
  // record. The mouse is reset inside the run, before the menu reads any event.
  static ScriptRun run_menu_on(ScriptHost& h, const Script& script) {
    script(h.pause(5));
    return h.run([] {
      mouse_reset();
      plot_information_menu();
    });
  }

  // Checks every row from 3 to 23, so a marker left behind on an old row fails as well as a
  // missing one.
  static void expect_marker_at(int row) {
    for (int r = 3; r <= 23; ++r) {
      EXPECT_EQ(ScriptHost::cell_byte(r, 1), r == row ? 0x10 : ' ') << "marker on row " << r;
    }
  }

  // A field is open: the text cursor stands at its start (or in it), shown.
  static void expect_editing_at(int row, int column) {
    // The video state counts rows and columns from 0, the screen map from 1.
    EXPECT_EQ(video_state().cursor_row + 1, row);
    EXPECT_EQ(video_state().cursor_column + 1, column);
    EXPECT_TRUE(video_state().cursor_visible);
  }

  // A row from column 2, where the lines begin (column 1 holds the marker).
  static std::string row(int r) { return ScriptHost::text_at(r, 2, 40); }
  // The text may have at most 40 characters, since the count of blanks is unsigned. Padding makes
  // the comparison cover the rest of the row too, so leftovers of a longer value are noticed.
  static std::string padded(const std::string& text) {
    return text + std::string(40 - text.size(), ' ');
  }

  // Automatic values off, then the keys that reach an item from item 0.
  static void to_item_with_automatic_off(ScriptHost& h, int item) {
    // Space toggles the switch, so this expects automatic values to be on beforehand. Items 1 to
    // 10 stand on rows 4 to 13, which makes item 5 the x scale on row 8.
    press_keys(h, {"Ctrl+Home", "Space"});
    for (int i = 0; i < item; ++i) {
      press_keys(h, {"Down"});
    }
  }
};

TEST_F(PlotMenuTest, ShowsTheSettingsAndTheAutomaticValues) {
  const ScriptRun run = run_menu([](ScriptHost&) {});
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(video_state().mode, 3);
  EXPECT_EQ(ScriptHost::text_at(1, 1, 40), padded("Plot Information Menu"));
  const std::vector<std::string> expected{
      "",
      "",
      "(X) Automatic x-y Values",
      "x min   = 0",
      "x max   = 25",
      "y min   = 1",
      "y max   = 3",
      "x scale = 1000",
      "y scale = 1",
      "x scale title: Thousands",
      "y scale title: ",
      "x axis interval = 5",
      "y axis interval = 0.2",
      "",
      "steps   = 160",
      "( ) Grid",
      "( ) Log on x axis",
      "( ) Log on y axis",
      "Plot Title:    ",
      "Plot Subtitle: ",
      "x axis title:  ",
      "y axis title:  ",
      "Plot Graph",
  };
  // Entry i belongs to screen row i + 1. The two empty entries at the front keep that relation and
  // are skipped: row 1 was compared above.
  for (std::size_t i = 2; i < expected.size(); ++i) {
    EXPECT_EQ(row(static_cast<int>(i) + 1), padded(expected[i])) << "row " << i + 1;
  }
  expect_marker_at(23);
  EXPECT_EQ(chart_environment.x_axis.scale_factor, 1000.0F);
}

TEST_F(PlotMenuTest, EnterPlotsAtOnce) {
  const ScriptRun run = run_menu([](ScriptHost& h) { press_keys(h, {"Enter"}); });
  EXPECT_TRUE(run.returned);
  EXPECT_TRUE(host.tones().empty());
}

TEST_F(PlotMenuTest, EscOnASwitchOrOnPlotGraphDoesNothing) {
  const ScriptRun run = run_menu([](ScriptHost& h) {
    // The first Esc falls on Plot Graph, where the menu opens, and the other two on the automatic
    // switch.
    press_keys(h, {"Esc", "Ctrl+Home", "Esc", "Esc"});
  });
  EXPECT_FALSE(run.returned);
  expect_marker_at(3);
  EXPECT_EQ(app_state.plot_settings.autoscale, 1);
  EXPECT_TRUE(host.tones().empty());
}

TEST_F(PlotMenuTest, UpAndDownStopAtTheEnds) {
  ScriptRun run = run_menu([](ScriptHost& h) { press_keys(h, {"Ctrl+Home", "Up", "Left"}); });
  EXPECT_FALSE(run.returned);
  expect_marker_at(3);
  // A second host starts the menu again on the same program state; the marker begins at Plot Graph
  // once more.
  ScriptHost end;
  press_keys(end.pause(5), {"Ctrl+End", "Down", "Right"});
  run = end.run([] { plot_information_menu(); });
  EXPECT_FALSE(run.returned);
  expect_marker_at(23);
  EXPECT_TRUE(host.tones().empty());
}

TEST_F(PlotMenuTest, MovingOntoAFieldOpensIt) {
  // Up from Plot Graph to the y axis title; Down back to Plot Graph; Up,
  // Up to the x axis title.
  run_menu([](ScriptHost& h) { press_keys(h, {"Up", "Down", "Up", "Up"}); });
  expect_marker_at(21);
  // Column 17 is where the text of the field begins: the line starts in column 2 and its label
  // with the blanks takes 15 characters.
  expect_editing_at(21, 17);
}

TEST_F(PlotMenuTest, TypedNumbersAreReadAsFarAsTheyGo) {
  struct Case {
    int item;
    const char* typed;
    float* value;
    float stored;
    int row;
    const char* shown;
  };
  ChartAxis& x = chart_environment.x_axis;
  // Reading stops at the first character that cannot continue the number: 12abc gives 12, and 7e
  // gives 7 because no exponent digits follow. Text without a number gives 0, and 1e999 is held at
  // the largest float. A maximum of -0.25 below the minimum of 0 is stored as typed.
  const std::vector<Case> cases{
      {1, "12abc", &x.scale_min, 12, 4, "x min   = 12"},
      {1, "abc", &x.scale_min, 0, 4, "x min   = 0"},
      {2, "1e3", &x.scale_max, 1000, 5, "x max   = 1000"},
      {2, "-2.5E-1x", &x.scale_max, -0.25F, 5, "x max   = -0.25"},
      {5, "0.1", &x.scale_factor, 0.1F, 8, "x scale = 0.1"},
      {5, "  7e", &x.scale_factor, 7, 8, "x scale = 7"},
      {9, "1e999", &x.tick_interval, 3.40282347e38F, 12, "x axis interval = 3.40282e+38"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The value pointers in the table stay valid across restarts because chart_environment is a
    // global that is refilled in place.
    restart();
    ScriptHost h;
    run_menu_on(h, [&](ScriptHost& script) {
      to_item_with_automatic_off(script, c.item);
      type_keys(script, c.typed);
      press_keys(script, {"Enter"});
    });
    EXPECT_EQ(*c.value, c.stored);
    EXPECT_EQ(row(c.row), padded(c.shown));
    // Item n stands on row n + 3, so the next one is on row n + 4.
    expect_marker_at(c.item + 4);  // Enter moved on to the next item
  }
}

TEST_F(PlotMenuTest, PassingThroughAFieldKeepsSixDigits) {
  run_menu([](ScriptHost& h) {
    to_item_with_automatic_off(h, 2);
    type_keys(h, "1.23456789");
    press_keys(h, {"Enter"});
  });
  EXPECT_EQ(chart_environment.x_axis.scale_max, 1.23456789F);
  EXPECT_EQ(row(5), padded("x max   = 1.23457"));
  ScriptHost again;
  // Nothing is typed in this run. Down twice opens x max and Up leaves it, which stores the
  // displayed text, and so 1.23456789 becomes 1.23457.
  press_keys(again.pause(5), {"Ctrl+Home", "Down", "Down", "Up"});
  again.run([] { plot_information_menu(); });
  EXPECT_EQ(chart_environment.x_axis.scale_max, 1.23457F);
}

TEST_F(PlotMenuTest, StepsAreReadAsAnInteger) {
  run_menu([](ScriptHost& h) {
    press_keys(h, {"Ctrl+Home"});
    // Eleven steps lead to item 11 on row 15, because the blank row 14 is not an item.
    press_keys(h, {"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
                   "Down"});
    type_keys(h, " -12abc");
    press_keys(h, {"Enter"});
  });
  EXPECT_EQ(app_state.plot_settings.steps, -12);
  EXPECT_EQ(row(15), padded("steps   = -12"));
  expect_marker_at(16);
}

TEST_F(PlotMenuTest, EscInAFieldRestoresItAndTabBeepsThere) {
  run_menu([](ScriptHost& h) {
    to_item_with_automatic_off(h, 1);
    type_keys(h, "42");
    // Esc drops the typed 42 but leaves the field open, so Tab still arrives inside it and sounds
    // the single tone expected below.
    press_keys(h, {"Esc", "Tab"});
  });
  EXPECT_EQ(chart_environment.x_axis.scale_min, 0.0F);
  expect_marker_at(4);
  expect_editing_at(4, 12);
  ASSERT_EQ(host.tones().size(), 1U);
  EXPECT_NEAR(host.tones()[0].frequency_hz, 1600, 2);
}

TEST_F(PlotMenuTest, CtrlPWhileEditingTheTitleStoresItAndPlots) {
  const ScriptRun run = run_menu([](ScriptHost& h) {
    // From Plot Graph on row 23 four steps up reach the plot title on row 19. Ctrl+P then has to
    // store the open field before the menu returns.
    press_keys(h, {"Up", "Up", "Up", "Up"});
    type_keys(h, "Growth of a culture");
    press_keys(h, {"Ctrl+P"});
  });
  EXPECT_TRUE(run.returned);
  EXPECT_STREQ(chart_environment.main_title.text.data(), "Growth of a culture");
}

TEST_F(PlotMenuTest, TitlesHoldSixtyNineCharactersAndShortenCleanly) {
  const std::string seventy(70, 'w');
  run_menu([&](ScriptHost& h) {
    press_keys(h, {"Up", "Up", "Up", "Up"});
    type_keys(h, seventy);
    // Enter moves on to the subtitle and Up reopens the title, where typing replaces the long text
    // instead of adding to it.
    press_keys(h, {"Enter", "Up"});
    type_keys(h, "Short");
    press_keys(h, {"Enter"});
  });
  EXPECT_STREQ(chart_environment.main_title.text.data(), "Short");
  // The whole row of 80 columns is compared (1 blank, 15 for the label, 5 for Short, 59 blanks),
  // so a remaining w would show.
  EXPECT_EQ(ScriptHost::row_text(19), " Plot Title:    Short" + std::string(59, ' '));
}

TEST_F(PlotMenuTest, AnUnknownKeyBeeps) {
  // The second key comes after the first tone: keys typed during a tone are
  // dropped by the menu's flushing wait.
  const ScriptRun run =
      run_menu([](ScriptHost& h) { type_keys(press_keys(h, {"F2"}).pause(200), "x"); });
  EXPECT_FALSE(run.returned);
  ASSERT_EQ(host.tones().size(), 2U);
  EXPECT_NEAR(host.tones()[0].frequency_hz, 1600, 2);
  EXPECT_NEAR(host.tones()[0].end_ms - host.tones()[0].start_ms, 100, 2);
  expect_marker_at(23);
}

TEST_F(PlotMenuTest, SwitchesToggleAndLogSwitchesShowNewAutomaticValues) {
  // Up through the four title fields to Log on y axis; Enter toggles it.
  run_menu([](ScriptHost& h) { press_keys(h, {"Up", "Up", "Up", "Up", "Up", "Enter"}); });
  EXPECT_EQ(app_state.plot_settings.log_y, 1);
  EXPECT_EQ(row(18), padded("(X) Log on y axis"));
  EXPECT_EQ(row(11), padded("y scale title: Log 10"));
  expect_marker_at(18);
  ScriptHost grid;
  // The new run starts at Plot Graph again, and seven steps up lead from row 23 to Grid on row 16.
  press_keys(grid.pause(5), {"Up", "Up", "Up", "Up", "Up", "Up", "Up", "Space"});
  grid.run([] { plot_information_menu(); });
  EXPECT_EQ(app_state.plot_settings.grid, 1);
  EXPECT_EQ(row(16), padded("(X) Grid"));
  expect_marker_at(16);
}

TEST_F(PlotMenuTest, AutomaticValuesOffKeepsTheComputedValuesForTyping) {
  run_menu([](ScriptHost& h) { press_keys(h, {"Ctrl+Home", "Space"}); });
  EXPECT_EQ(app_state.plot_settings.autoscale, 0);
  EXPECT_EQ(row(3), padded("( ) Automatic x-y Values"));
  EXPECT_EQ(row(5), padded("x max   = 25"));
  // Switching off keeps the last computed maximum as a starting point, 25 here, rather than
  // clearing it.
  EXPECT_EQ(chart_environment.x_axis.scale_max, 25.0F);
  // Typed values are what the next chart uses.
  ScriptHost typing;
  press_keys(typing.pause(5), {"Ctrl+Home", "Down", "Down"});
  type_keys(typing, "40");
  press_keys(typing, {"Ctrl+Enter"});
  ASSERT_TRUE(typing.run([] { plot_information_menu(); }).returned);
  // Drawing must not compute the range again while automatic values are off: 40 stays, and so does
  // the factor 1000 from the earlier automatic pass.
  draw_chart();
  EXPECT_EQ(chart_environment.x_axis.scale_max, 40.0F);
  EXPECT_EQ(chart_environment.x_axis.scale_factor, 1000.0F);
}

TEST_F(PlotMenuTest, ClicksSelectTheItemOfTheirRowAndActOnIt) {
  struct Case {
    int row;
    bool returns;
    int marker;       // row of the marker afterwards, 0 when not checked
    int edit_column;  // the field opened on the marker's row, 0 for none
  };
  // Row 14 is blank and selects the field above it on row 13, while rows 2 and 24 lie outside the
  // items and leave the marker on Plot Graph. The edit column follows from the label: y axis
  // interval with its equals sign takes 18 characters from column 2, so its field starts in column
  // 20.
  const std::vector<Case> cases{
      {3, false, 3, 0},    {4, false, 4, 12},   {13, false, 13, 20},
      {14, false, 13, 20}, {15, false, 15, 12}, {19, false, 19, 17},
      {23, true, 0, 0},    {2, false, 23, 0},   {24, false, 23, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    restart();
    ScriptHost h;
    const ScriptRun run =
        run_menu_on(h, [&](ScriptHost& script) { press_cell(script, c.row, 30); });
    EXPECT_EQ(run.returned, c.returns);
    if (c.marker != 0) {
      expect_marker_at(c.marker);
    }
    if (c.edit_column != 0) {
      expect_editing_at(c.marker, c.edit_column);
    }
    // Only the click on row 3 may flip the automatic switch, which is on after every restart.
    EXPECT_EQ(app_state.plot_settings.autoscale, c.row == 3 ? 0 : 1);
  }
}

TEST_F(PlotMenuTest, RightButtonAndCtrlEnterPlot) {
  for (const bool right : {true, false}) {
    restart();
    ScriptHost h;
    const ScriptRun run = run_menu_on(h, [&](ScriptHost& script) {
      if (right) {
        // Row 10 holds a title field, so this shows that the right button plots whatever item lies
        // under the pointer.
        press_cell(script, 10, 10, 1);
      } else {
        // Moving to the first item beforehand shows that Ctrl+Enter plots from there, where a
        // plain Enter would act on the switch.
        press_keys(script, {"Ctrl+Home", "Ctrl+Enter"});
      }
    });
    EXPECT_TRUE(run.returned) << right;
  }
}

}  // namespace
