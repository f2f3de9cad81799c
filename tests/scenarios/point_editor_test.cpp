// The point editor on the script host, inside the main menu screen: the walk
// from cell to cell by keys and clicks, the scrolling table, the values
// stored, and the events that end it.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "app/main_screen.h"
#include "console/console.h"
#include "data/data_table.h"
#include "platform/gfx/gfx.h"
#include "state/state.h"
#include "tests/scenarios/scenario_support.h"
#include "tests/support/fixture.h"

namespace {

using Script = std::function<void(ScriptHost&)>;

// Each name goes to the host in its own press_keys call, in list order. The list is copied into
// the returned function, but its elements are bare pointers, so the names must outlive the script,
// as string literals do.
Script keys(std::vector<const char*> names) {
  return [names](ScriptHost& h) {
    for (const char* name : names) {
      press_keys(h, {name});
    }
  };
}

// A number as the table shows it: right-aligned in 14 columns.
std::string cell_text(const std::string& number) {
  // The number must be at most 14 characters long: the subtraction is unsigned and would wrap
  // round for a longer one. "20" becomes 12 spaces and the two digits.
  return std::string(14 - number.size(), ' ') + number;
}

class PointEditorTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    gfx_set_video_mode(GFX_TEXT_C80);
    gfx_wrap_on(0);
  }
  // Points 1..count with x = i and y = 10 i.
  static void set_points(int count) {
    // Making x equal to the point's number lets expect_view read from the screen which point is
    // shown first. With count 20, point 7 is (7, 70).
    DataSet& data = app_state.data;
    data.x_values.clear();
    data.y_values.clear();
    for (int i = 1; i <= count; ++i) {
      data.x_values.push_back(static_cast<float>(i));
      data.y_values.push_back(static_cast<float>(10 * i));
    }
    data.point_count = static_cast<std::uint16_t>(count);
  }
  // Runs the editor on the points with the menu drawn around it; the user
  // starts a moment after it opens.
  static ScriptRun edit(ScriptHost& h, const Script& script) {
    // The script is called before the editor starts, so it only queues input on the host; the
    // queue is played once h.run is under way.
    script(h.pause(5));
    draw_main_menu();
    DataSet& data = app_state.data;
    return h.run([&] {
      mouse_reset();
      // The editor writes straight into the vectors through these pointers, so the tests read the
      // stored values back from app_state.data afterwards.
      edit_data_points(data.x_values.data(), data.y_values.data(), data.point_count);
    });
  }
  // While the editor waits: the first point shown, the current point and cell.
  static void expect_view(int top, int n, int c) {
    // This works only while the x values are those of set_points, since the x in the first row is
    // taken as the point's number.
    EXPECT_EQ(ScriptHost::text_at(11, 6, 14), cell_text(std::to_string(top))) << "first shown";
    const std::string prompt = "Data Point #" + std::to_string(n) + " = ";
    EXPECT_EQ(ScriptHost::text_at(8, 5, static_cast<int>(prompt.size())), prompt) << "prompt";
    // A point takes two rows, and its box starts one row above its value. With top 2 and n 7 the
    // box starts on row 20 and the value is on row 21.
    const int box_row = 10 + 2 * (n - top);
    EXPECT_EQ(ScriptHost::text_at(box_row, c == 1 ? 5 : 21, 1), "┌") << "box of the cell";
    // The other column must have no corner on the same row, which catches a box left behind by a
    // move between X and Y.
    EXPECT_EQ(ScriptHost::text_at(box_row, c == 1 ? 21 : 5, 1), " ") << "box of the other cell";
  }
  static void expect_editor_closed() {
    EXPECT_EQ(ScriptHost::text_at(8, 5, 33), std::string(33, ' ')) << "prompt cleared";
    // Six points are shown, so boxes can start on rows 10 to 20; row 22 is the bottom edge of the
    // sixth.
    for (int row = 10; row <= 22; row += 2) {
      EXPECT_EQ(ScriptHost::text_at(row, 5, 33), std::string(33, ' ')) << "no box on row " << row;
    }
  }
};

TEST_F(PointEditorTest, EnterWalksEveryCellAndEndsOnTheLastY) {
  set_points(3);
  // set_points gives the first x the value 1, the same as the first number typed. Zeroing the x
  // values makes sure that a 1 found later was really stored.
  std::fill(app_state.data.x_values.begin(), app_state.data.x_values.end(), 0.0F);
  const ScriptRun run = edit(host, [](ScriptHost& h) { type_keys(h, "1\r2\r3\r4\r5\r6\r"); });
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(app_state.data.x_values, (std::vector<float>{1, 3, 5}));
  EXPECT_EQ(app_state.data.y_values, (std::vector<float>{2, 4, 6}));
  EXPECT_EQ(app_state.last_event, 0);
  expect_editor_closed();
  // Row 15 holds the third point: 14 columns of x, two blanks, 14 columns of y.
  EXPECT_EQ(ScriptHost::text_at(15, 6, 30), cell_text("5") + "  " + cell_text("6"));
}

TEST_F(PointEditorTest, KeysAndClicksMoveTheCurrentCellAndScrollTheTable) {
  struct Case {
    const char* name;
    Script script;
    // What expect_view should find at the end: the first point shown, the current point, and the
    // column, 1 for X and 2 for Y.
    int top;
    int n;
    int c;
  };
  // With 20 points and six rows the table scrolls no further than top 15. PgDn adds 6 to the
  // point: 7, 13, 19, then 20 instead of 25. Going Up six times from 20 reaches 14, one above the
  // top row, so the table scrolls back by one.
  const std::vector<Case> cases{
      {"PgDn", keys({"PgDn"}), 7, 7, 1},
      {"PgDn three times", keys({"PgDn", "PgDn", "PgDn"}), 15, 19, 1},
      {"PgDn four times", keys({"PgDn", "PgDn", "PgDn", "PgDn"}), 15, 20, 1},
      {"PgDn, PgUp", keys({"PgDn", "PgUp"}), 1, 1, 1},
      {"Down to the last point shown", keys({"Down", "Down", "Down", "Down", "Down"}), 1, 6, 1},
      {"Down once more scrolls by one", keys({"Down", "Down", "Down", "Down", "Down", "Down"}), 2,
       7, 1},
      {"Up on the first point", keys({"Up"}), 1, 1, 1},
      {"Tab", keys({"Tab"}), 1, 1, 2},
      {"Tab, Tab", keys({"Tab", "Tab"}), 1, 1, 1},
      {"Shift+Tab", keys({"Shift+Tab"}), 1, 1, 2},
      {"Home, End and the arrows sideways stay in the cell's text",
       keys({"End", "Right", "Home", "Left", "End"}), 1, 1, 1},
      {"Enter, Enter", keys({"Enter", "Enter"}), 1, 2, 1},
      {"Ctrl+End keeps the column", keys({"Tab", "Ctrl+End"}), 15, 20, 2},
      {"Up from the last point", keys({"Ctrl+End", "Up", "Up", "Up", "Up", "Up", "Up"}), 14, 14, 1},
      {"Ctrl+Home", keys({"Ctrl+End", "Tab", "Ctrl+Home"}), 1, 1, 1},
      {"click on the Y of the third row", [](ScriptHost& h) { press_cell(h, 15, 25); }, 1, 3, 2},
      {"click on the row above a value line", [](ScriptHost& h) { press_cell(h, 14, 10); }, 1, 3,
       1},
      {"click on column 20 is X", [](ScriptHost& h) { press_cell(h, 11, 20); }, 1, 1, 1},
      {"click on column 21 is Y", [](ScriptHost& h) { press_cell(h, 11, 21); }, 1, 1, 2},
      {"click on row 22 scrolls by one", [](ScriptHost& h) { press_cell(h, 22, 10); }, 2, 7, 1},
      {"click on the prompt line is Up",
       [](ScriptHost& h) {
         // Down twice makes point 3 current, so the click has room to move up to 2.
         press_cell(press_keys(h, {"Down", "Down"}), 8, 20);
       },
       1, 2, 1},
      {"click on column 9 of the prompt line is Ctrl+Home",
       [](ScriptHost& h) {
         // PgDn and Tab lead to the Y of point 7 first, so the result shows that both the point
         // and the column go back to the start.
         press_cell(press_keys(h, {"PgDn", "Tab"}), 8, 9);
       },
       1, 1, 1},
      {"click on the bottom border is Down", [](ScriptHost& h) { press_cell(h, 23, 20); }, 1, 2, 1},
      {"click on the bottom right corner is Ctrl+End", [](ScriptHost& h) { press_cell(h, 23, 38); },
       15, 20, 1},
      {"click on the left border is Left",
       [](ScriptHost& h) { press_cell(press_keys(h, {"Tab"}), 15, 4); }, 1, 1, 1},
      {"click on the right border is Right", [](ScriptHost& h) { press_cell(h, 15, 38); }, 1, 1, 2},
      {"click on the separator's left end is Left",
       [](ScriptHost& h) { press_cell(press_keys(h, {"Tab"}), 9, 4); }, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc_reset();
    program_reset();
    set_points(20);
    ScriptHost one;
    const ScriptRun run = edit(one, c.script);
    // expect_view needs the prompt and the box, which are cleared when the editor ends, so a case
    // that returned stops the test here.
    ASSERT_FALSE(run.returned);  // still editing when the script ran out
    expect_view(c.top, c.n, c.c);
  }
}

TEST_F(PointEditorTest, EventsItDoesNotKnowEndItForTheMenu) {
  struct Case {
    const char* name;
    Script script;
    EventCode event;
  };
  const std::vector<Case> cases{
      {"Esc", keys({"Esc"}), 27},
      {"F3", keys({"F3"}), 0x13D},
      {"Ctrl+P", keys({"Ctrl+P"}), 0x10},
      {"click right of column 38", [](ScriptHost& h) { press_cell(h, 15, 39); }, 0x1100},
      {"click on the separator line", [](ScriptHost& h) { press_cell(h, 9, 20); }, 0x1100},
      {"click above the frame", [](ScriptHost& h) { press_cell(h, 5, 10); }, 0x1100},
      {"right click on a cell", [](ScriptHost& h) { press_cell(h, 11, 10, 1); }, 0x2100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc_reset();
    program_reset();
    set_points(20);
    ScriptHost one;
    const ScriptRun run = edit(one, c.script);
    ASSERT_TRUE(run.returned);
    // An event that ends the editor is left in last_event for the caller; walking off the last
    // cell leaves 0 there instead.
    EXPECT_EQ(app_state.last_event, c.event);
    expect_editor_closed();
  }
  // This looks at the state left by the last case in the table, so the right click has to stay
  // last.
  EXPECT_EQ(app_state.mouse_row, 0);  // a right click is not looked at
  ScriptHost click;
  program_reset();
  set_points(20);
  edit(click, [](ScriptHost& h) { press_cell(h, 15, 39); });
  EXPECT_EQ(app_state.mouse_row, 15);
  EXPECT_EQ(app_state.mouse_column, 39);
}

TEST_F(PointEditorTest, TypedTextIsStoredAsAFloat) {
  struct Case {
    const char* typed;
    float stored;
    const char* shown;
  };
  // The longest decimal number at the start of the text counts, and 0 if there is none: "0x10"
  // stops after its 0. Values too large for a float become FLT_MAX with their sign, and 1e-50
  // becomes 0.
  const std::vector<Case> cases{
      {"abc", 0.0F, "0"},
      {"12abc", 12.0F, "12"},
      {"  2.5e3", 2500.0F, "2500"},
      {"-0.125", -0.125F, "-0.125"},
      {"1e39", FLT_MAX, "3.402823e+38"},
      {"-1e39", -FLT_MAX, "-3.402823e+38"},
      {"1e400", FLT_MAX, "3.402823e+38"},
      {"1e-50", 0.0F, "0"},
      {"inf", 0.0F, "0"},
      {"nan", 0.0F, "0"},
      {"0x10", 0.0F, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    pc_reset();
    program_reset();
    set_points(1);
    ScriptHost one;
    // Tab leaves the cell, which stores the text and shows the stored value in its place, so the
    // check below sees "12" and not "12abc".
    edit(one, [&](ScriptHost& h) { press_keys(type_keys(h, c.typed), {"Tab"}); });
    EXPECT_EQ(app_state.data.x_values[0], c.stored);
    EXPECT_EQ(ScriptHost::text_at(11, 6, 14), cell_text(c.shown));
  }
}

TEST_F(PointEditorTest, EscStoresTheShownValueAgain) {
  set_points(1);
  // The cell shows seven significant digits, 1.234568. Esc drops the typed 99 but stores that
  // shown text, so the digits beyond it are lost.
  app_state.data.x_values[0] = 1.23456789F;
  const ScriptRun run = edit(host, [](ScriptHost& h) { press_keys(type_keys(h, "99"), {"Esc"}); });
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(app_state.data.x_values[0], 1.234568F);
}

TEST_F(PointEditorTest, OnePointStaysCurrentWhateverTheMove) {
  set_points(1);
  ScriptRun run = edit(host, keys({"Up", "Down", "PgUp", "PgDn", "Ctrl+End", "Ctrl+Home"}));
  EXPECT_FALSE(run.returned);
  expect_view(1, 1, 1);

  ScriptHost ending;
  // The first Enter goes from X to Y, Down stays there, and the second Enter walks off the last
  // cell. Had Down gone back to X, the editor would still be waiting.
  run = edit(ending, keys({"PgDn", "Ctrl+End", "Enter", "Down", "Enter"}));
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(app_state.last_event, 0);
  expect_editor_closed();
}

}  // namespace
