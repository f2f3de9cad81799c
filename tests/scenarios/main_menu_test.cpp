// The main menu on the script host: the count field, the point editor and the
// fits it starts, the key table, the clicks, the three columns, Quit and the
// request for a plot, read back at the rows and columns of the screen map.
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_cycle.h"
#include "console/console.h"
#include "files/pcx.h"
#include "platform/dos.h"
#include "platform/gfx/gfx.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "state/state.h"
#include "tests/files/file_helpers.h"
#include "tests/scenarios/scenario_support.h"
#include "tests/support/fixture.h"

namespace {

using Script = std::function<void(ScriptHost&)>;

// Rows and columns count from 1, as in text_at, cell_byte and press_cell. The cursor in
// video_state counts from 0, so checks against it add 1.
struct Place {
  int row;
  int column;
};

// Every place the pointer can stand: column 1 of rows 3 to 6, column 41 of
// rows 3 to 24, and the seven places of the command bar.
std::vector<Place> pointer_places() {
  std::vector<Place> places;
  for (int row = 3; row <= 6; ++row) {
    places.push_back({row, 1});
  }
  for (int row = 3; row <= 24; ++row) {
    places.push_back({row, 41});
  }
  // These seven stand for items 0 to 6 of menu_item[2]: Plot is item 0 at column 8, View item 1 at
  // 15, Retrieve-PCX item 5 at 52 and Quit item 6 at 67.
  for (const int column : {8, 15, 22, 29, 40, 52, 67}) {
    places.push_back({25, column});
  }
  return places;
}

class MainMenuTest : public ProgramTest {
 protected:
  // The menu on its own, as the main cycle enters it; returns when the user
  // asks for a plot (run.returned).
  ScriptRun run_menu(const Script& script) { return run_menu_on(host, script); }
  // The script queues its input first; the menu then consumes it inside run. When the input is
  // used up the run ends with the menu still waiting, so the screen and app_state can be read as
  // the user would see them, and run.returned stays false unless main_menu itself returned.
  static ScriptRun run_menu_on(ScriptHost& h, const Script& script) {
    script(h.pause(5));
    return h.run([] {
      gfx_display_cursor(0);  // as start-up leaves it
      mouse_reset();
      main_menu();
    });
  }
  // The count comes from x alone, so y must have the same length. No fit is made here: fit_result
  // keeps what it held until the menu fits.
  static void set_points(const std::vector<float>& x, const std::vector<float>& y) {
    app_state.data.x_values = x;
    app_state.data.y_values = y;
    app_state.data.point_count = static_cast<std::uint16_t>(x.size());
  }
  // Checks that the other places are blank as well, so a pointer left behind after a move fails
  // too. A position that is missing from pointer_places would be checked nowhere, so a new menu
  // place has to be added there first.
  static void expect_pointer_at(int row, int column) {
    for (const Place& p : pointer_places()) {
      const bool here = p.row == row && p.column == column;
      EXPECT_EQ(ScriptHost::cell_byte(p.row, p.column), here ? 0x10 : ' ')
          << "pointer place " << p.row << "," << p.column;
    }
  }
  // The count field is open: the cursor stands in it, visible.
  static void expect_count_field_open(const std::string& shown) {
    expect_pointer_at(5, 1);
    // The field is 11 cells wide and padded here with blanks, which catches digits left over from
    // a longer number. The text in shown must not exceed 11 characters, or the unsigned
    // subtraction wraps.
    EXPECT_EQ(ScriptHost::text_at(5, 26, 11), shown + std::string(11 - shown.size(), ' '));
    EXPECT_EQ(video_state().cursor_row + 1, 5);
    EXPECT_EQ(video_state().cursor_column + 1, 26);
    EXPECT_TRUE(video_state().cursor_visible);
  }
  // Judged by the prompt on row 8, which has to be gone once the editor has ended.
  static bool editor_open() { return ScriptHost::text_at(8, 5, 12) == "Data Point #"; }
};

TEST_F(MainMenuTest, TypicalWorkFromTheCountToTheBestFitAndBackFromThePlot) {
  // The first number is the count; Enter on it opens the editor, which takes X and Y in turn:
  // (0,1), (1,2), (2,4), (3,8).
  type_keys(host.pause(5), "4\r0\r1\r1\r2\r2\r4\r3\r8\r");
  const ScriptRun typed = run_program({"quorvex"});
  EXPECT_FALSE(typed.exited);
  EXPECT_EQ(app_state.data.x_values, (std::vector<float>{0, 1, 2, 3}));
  EXPECT_EQ(app_state.data.y_values, (std::vector<float>{1, 2, 4, 8}));
  EXPECT_FALSE(editor_open());
  // Linear, the kind selected at start, fitted as soon as the editor returned.
  EXPECT_EQ(ScriptHost::text_at(12, 50, 11), "y = A∙x + B");
  // Worked by hand: the means are 1.5 and 3.75, Sxy = 11.5, Sxx = 5 and Syy = 28.75. So A = 11.5 /
  // 5 = 2.3, B = 3.75 - 2.3 * 1.5 = 0.3 and R² = 11.5² / (5 * 28.75) = 0.92.
  EXPECT_EQ(ScriptHost::text_at(14, 42, 9), "R² = 0.92");
  EXPECT_EQ(ScriptHost::text_at(15, 42, 7), "A = 2.3");
  EXPECT_EQ(ScriptHost::text_at(16, 42, 7), "B = 0.3");
  EXPECT_EQ(ScriptHost::text_at(5, 2, 26), "Number of Data Points = 4 ");
  // The table uses every second row from row 11, so point 4 stands on row 11 + 2 * 3 = 17.
  EXPECT_EQ(ScriptHost::text_at(17, 6, 30), "             3               8");

  // F3, down to Best Fit Curve, Enter.
  ScriptHost best;
  // There is no reset in between, so this second run works on the points and the menu state that
  // the first one left. Five Downs lead from Linear on row 4 to Best Fit Curve on row 9.
  press_keys(best.pause(5), {"F3", "Down", "Down", "Down", "Down", "Down", "Enter"});
  best.run([] { main_menu(); });
  EXPECT_EQ(app_state.fit_type, FIT_BEST);
  EXPECT_EQ(app_state.fit_result.fit_state, FIT_EXPONENTIAL);
  // Column 43 marks the kind of fit that is chosen, apart from the pointer in column 41. The mark
  // must have left Linear on row 4.
  EXPECT_EQ(ScriptHost::cell_byte(9, 43), 0x07);
  EXPECT_EQ(ScriptHost::cell_byte(4, 43), ' ');
  EXPECT_EQ(ScriptHost::text_at(11, 50, 9), "       Ax");
  EXPECT_EQ(ScriptHost::text_at(12, 50, 7), "y = B∙e");
  EXPECT_EQ(ScriptHost::text_at(14, 42, 6), "R² = 1");
  // The points lie exactly on y = 2^x, which is e^(x ln 2), so the exponential wins with A = ln 2
  // = 0.693147, B = 1 and R² = 1. Its exponent is drawn on row 11, one row above the equation.
  EXPECT_EQ(ScriptHost::text_at(15, 42, 12), "A = 0.693147");
  EXPECT_EQ(ScriptHost::text_at(16, 42, 5), "B = 1");
  expect_pointer_at(9, 41);
}

TEST_F(MainMenuTest, PlotAndEscapeComeBackToTheMenuAsItWasLeft) {
  set_points({0, 1, 2, 3}, {1, 2, 4, 8});
  app_state.menu_column = 1;
  // Item i of the plot-type column stands on row 4 + i, so item 5 is Best Fit Curve on row 9,
  // where the pointer must be again after the plot.
  app_state.menu_item = {1, 5, 0};
  // Enter fits the best curve; Ctrl+P leaves for the plot, whose menu opens
  // on Plot Graph; Enter draws it and Esc ends it.
  press_keys(host.pause(5), {"Enter", "Ctrl+P"});
  press_keys(host.pause(50), {"Enter"});
  press_keys(host.pause(50), {"Esc"});
  const ScriptRun run = run_program({"quorvex"});
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(video_state().mode, 3);
  expect_pointer_at(9, 41);
  EXPECT_EQ(ScriptHost::cell_byte(9, 43), 0x07);
  EXPECT_EQ(ScriptHost::text_at(15, 42, 12), "A = 0.693147");
  EXPECT_EQ(ScriptHost::text_at(11, 6, 30), "             0               1");
}

TEST_F(MainMenuTest, CountFieldIsOpenAtTheFirstEntry) {
  // No input is queued: the program has to open the field by itself.
  const ScriptRun run = run_program({"quorvex"});
  EXPECT_FALSE(run.exited);
  expect_count_field_open("0");
  EXPECT_EQ(ScriptHost::text_at(1, 1, 13), "Quorvex  1.12");
  EXPECT_EQ(ScriptHost::cell_byte(4, 43), 0x07);  // linear selected
  EXPECT_EQ(ScriptHost::text_at(8, 69, 1), "2");  // degree 2
}

TEST_F(MainMenuTest, CountOpensTheEditorOnZeroPoints) {
  const ScriptRun run = run_menu([](ScriptHost& h) { type_keys(h, "5\r"); });
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(app_state.data.point_count, 5);
  EXPECT_EQ(app_state.data.x_values, std::vector<float>(5, 0.0F));
  EXPECT_EQ(app_state.data.y_values, std::vector<float>(5, 0.0F));
  EXPECT_TRUE(editor_open());
  EXPECT_EQ(ScriptHost::text_at(8, 5, 16), "Data Point #1 = ");
  expect_pointer_at(6, 1);
  // Five points fill rows 11 to 19 in steps of two, X from column 6 and Y from column 22. Row 21,
  // where a sixth would stand, must be blank.
  for (const int row : {11, 13, 15, 17, 19}) {
    EXPECT_EQ(ScriptHost::text_at(row, 6, 14), "             0") << row;
    EXPECT_EQ(ScriptHost::text_at(row, 22, 14), "             0") << row;
  }
  EXPECT_EQ(ScriptHost::text_at(21, 6, 30), std::string(30, ' '));
}

// The count is the low 16 bits of the number typed: 65541 is 5 and -65530
// is 6, as the degree field takes the low 8 bits of its number.
TEST_F(MainMenuTest, CountTakesTheLowSixteenBitsOfTheNumber) {
  const struct {
    const char* typed;
    // 131072 is twice 65536, so its low 16 bits are 0: the number is accepted as a count of zero
    // and the editor stays shut. The two points set beforehand tell this from a count that was
    // refused.
    std::uint16_t count;
  } cases[] = {{"65541\r", 5}, {"-65530\r", 6}, {"131072\r", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The fixture sets up once for the whole test, so each case resets the machine and the program
    // itself; otherwise it would start from the state of the case before.
    pc_reset();
    program_reset();
    set_points({1, 2}, {3, 4});
    ScriptHost one;
    run_menu_on(one, [&](ScriptHost& h) { type_keys(h, c.typed); });
    EXPECT_EQ(app_state.data.point_count, c.count);
    EXPECT_EQ(ScriptHost::text_at(5, 2, 26),
              "Number of Data Points = " + std::to_string(c.count) + " ");
    EXPECT_EQ(editor_open(), c.count > 0);
  }
}

// Whatever the count field holds when a key leaves it is the count: a value
// typed there and then Down cuts the table to its whole number of points,
// and a word or a fraction below 1 empties it.
TEST_F(MainMenuTest, AValueTypedThenDownInTheCountFieldSetsTheCount) {
  const struct {
    const char* typed;
    std::uint16_t count;
  } cases[] = {{"x", 0}, {"0.5", 0}, {"2.5", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    pc_reset();
    program_reset();
    set_points({1, 2, 3}, {4, 5, 6});
    ScriptHost one;
    run_menu_on(one, [&](ScriptHost& h) { press_keys(type_keys(h, c.typed), {"Down"}); });
    // Down accepts the field as Enter does, but moves on to row 6 and leaves the editor closed.
    // The first character typed replaces the 3 that the field showed.
    EXPECT_EQ(app_state.data.point_count, c.count);
    expect_pointer_at(6, 1);
  }
}

TEST_F(MainMenuTest, CountOutsideTheTableReopensTheFieldWithTheOldCount) {
  // The table holds at most 1500 points, and the limit is applied after the cut to 16 bits: -3
  // becomes 65533, and 67037 = 65536 + 1501 becomes 1501, one too many.
  for (const char* typed : {"1501\r", "-3\r", "67037\r", "99999999999\r"}) {
    SCOPED_TRACE(typed);
    pc_reset();
    program_reset();
    set_points({1, 2}, {3, 4});
    ScriptHost one;
    const ScriptRun run = run_menu_on(one, [&](ScriptHost& h) { type_keys(h, typed); });
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(app_state.data.point_count, 2);
    EXPECT_EQ(app_state.data.x_values, (std::vector<float>{1, 2}));
    expect_count_field_open("2");
    EXPECT_FALSE(editor_open());
  }
}

TEST_F(MainMenuTest, EscKeepsTheCountAndUpMovesToClear) {
  set_points({1, 2, 3}, {4, 5, 6});
  // Esc throws away the 7, while Up below accepts the same 7 before the pointer moves.
  run_menu([](ScriptHost& h) { press_keys(type_keys(h, "7"), {"Esc"}); });
  EXPECT_EQ(app_state.data.point_count, 3);
  expect_count_field_open("3");

  ScriptHost up;
  run_menu_on(up, [](ScriptHost& h) { press_keys(type_keys(h, "7"), {"Up"}); });
  EXPECT_EQ(app_state.data.point_count, 7);  // the field was accepted, then the pointer moved
  EXPECT_EQ(app_state.menu_item[0], 0);
  expect_pointer_at(4, 1);
  EXPECT_FALSE(video_state().cursor_visible);
}

TEST_F(MainMenuTest, ClearLeavesTheCountFieldOpenAndKeepsTheStorage) {
  set_points({1, 2, 3}, {4, 5, 6});
  run_menu([](ScriptHost& h) { press_keys(h, {"Up", "Enter"}); });
  EXPECT_EQ(app_state.data.point_count, 0);
  // After Clear the vectors are longer than the count, so code that reads the points has to go by
  // point_count and not by the size of x_values.
  EXPECT_EQ(app_state.data.x_values.size(), 3U);
  expect_count_field_open("0");
  EXPECT_EQ(ScriptHost::text_at(5, 2, 26), "Number of Data Points = 0 ");
  EXPECT_EQ(ScriptHost::text_at(11, 5, 33), std::string(33, ' '));

  // A new count starts from zero points, not from what the storage held.
  ScriptHost again;
  run_menu_on(again, [](ScriptHost& h) { type_keys(h, "2\r"); });
  EXPECT_EQ(app_state.data.x_values, (std::vector<float>{0, 0}));
  EXPECT_EQ(app_state.data.y_values, (std::vector<float>{0, 0}));
}

TEST_F(MainMenuTest, CountZeroReleasesThePoints) {
  set_points({1, 2, 3}, {4, 5, 6});
  run_menu([](ScriptHost& h) { type_keys(h, "0\r"); });
  EXPECT_EQ(app_state.data.point_count, 0);
  // A typed zero frees the vectors, unlike Clear, which sets the count to 0 and keeps their three
  // elements.
  EXPECT_TRUE(app_state.data.x_values.empty());
  EXPECT_TRUE(app_state.data.y_values.empty());
  expect_count_field_open("0");
}

TEST_F(MainMenuTest, ShrinkingCountLeavesNoDigitsBehind) {
  run_menu([](ScriptHost& h) {
    // Enter on 1500 opens the editor, Esc leaves it with the pointer on row 6, and Up reopens the
    // count field on row 5.
    press_keys(type_keys(h, "1500\r"), {"Esc", "Up"});
    type_keys(h, "5");
    press_keys(h, {"Tab"});
  });
  EXPECT_EQ(app_state.data.point_count, 5);
  // All 40 columns are compared, so the last three digits of 1500 would show after the 5. The
  // blank in column 1 is the place the pointer has left.
  EXPECT_EQ(ScriptHost::text_at(5, 1, 40), " Number of Data Points = 5              ");
  expect_pointer_at(4, 41);
}

TEST_F(MainMenuTest, PlotRequestsLeaveOnlyWithPoints) {
  const std::vector<std::pair<const char*, Script>> requests{
      {"Ctrl+P", [](ScriptHost& h) { press_keys(h, {"Ctrl+P"}); }},
      {"Ctrl+Enter", [](ScriptHost& h) { press_keys(h, {"Ctrl+Enter"}); }},
      {"right click", [](ScriptHost& h) { press_cell(h, 15, 60, 1); }},
      {"Plot on the command bar",
       [](ScriptHost& h) {
         // F8 puts the pointer on item 0 of the command bar, which is Plot, and Enter activates
         // it.
         press_keys(h, {"F8", "Enter"});
       }},
  };
  for (const auto& [name, request] : requests) {
    for (const bool with_points : {false, true}) {
      SCOPED_TRACE(testing::Message() << name << (with_points ? " with points" : " without"));
      pc_reset();
      program_reset();
      if (with_points) {
        set_points({1, 2}, {3, 4});
      }
      // Start from the plot-type column, so the move to the count field shows.
      app_state.menu_column = 1;
      // Item 2 of the data column is the editor's row 6, so a refused plot must change both the
      // column and the item to reach the count field.
      app_state.menu_item = {2, 3, 0};
      ScriptHost one;
      const ScriptRun run = run_menu_on(one, request);
      EXPECT_EQ(run.returned, with_points);
      if (!with_points) {
        EXPECT_EQ(app_state.menu_column, 0);
        expect_count_field_open("0");
      }
    }
  }
}

TEST_F(MainMenuTest, F8OnlyMovesToTheCommandBar) {
  set_points({1, 2}, {3, 4});
  // With points present a plot request would make main_menu return, so a false result shows that
  // F8 selects Plot without starting it.
  const ScriptRun run = run_menu([](ScriptHost& h) { press_keys(h, {"F8"}); });
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(app_state.menu_column, 2);
  expect_pointer_at(25, 8);
}

TEST_F(MainMenuTest, ClicksChooseTheColumnAndActivateTheItem) {
  // The fields column, items and pointer are the state expected after the click. The two menu
  // columns put item i on row 4 + i: a click on row 5 at the right gives item 1 and the pointer at
  // (5, 41). Row 11 counts as None too, though None's item 6 has its pointer on row 10.
  struct Case {
    const char* name;
    Place click;
    std::int16_t column;
    std::array<std::int16_t, 3> items;
    Place pointer;
  };
  // From the command bar with Retrieve-PCX selected, three points, linear.
  const std::vector<Case> cases{
      {"row 25 between two words keeps the item", {25, 13}, 2, {1, 0, 5}, {25, 52}},
      {"row 25 on View", {25, 17}, 2, {1, 0, 1}, {25, 15}},
      {"row 3 on the left chooses only the column", {3, 10}, 0, {1, 0, 5}, {5, 1}},
      {"row 3 on the right chooses only the column", {3, 60}, 1, {1, 0, 5}, {4, 41}},
      {"Clear Data Points", {4, 30}, 0, {1, 0, 5}, {5, 1}},
      {"Exponential", {5, 50}, 1, {1, 1, 5}, {5, 41}},
      {"row 11 is None", {11, 70}, 1, {1, 6, 5}, {10, 41}},
      {"row 12 on the right is nothing", {12, 60}, 2, {1, 0, 5}, {25, 52}},
      {"row 20 on the left is nothing", {20, 10}, 2, {1, 0, 5}, {25, 52}},
      {"row 1 is nothing", {1, 10}, 2, {1, 0, 5}, {25, 52}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc_reset();
    program_reset();
    set_points({1, 2, 3}, {2, 4, 6});
    app_state.menu_column = 2;
    // Starting on the command bar lets a click that chooses a column be told from one that does
    // nothing, which must leave column 2 and item 5 as they are.
    app_state.menu_item = {1, 0, 5};
    pc_accept_modes({});  // no graphics: View only redraws the menu
    ScriptHost one;
    run_menu_on(one, [&](ScriptHost& h) { press_cell(h, c.click.row, c.click.column); });
    EXPECT_EQ(app_state.menu_column, c.column);
    EXPECT_EQ(app_state.menu_item, c.items);
    expect_pointer_at(c.pointer.row, c.pointer.column);
  }
}

TEST_F(MainMenuTest, ClickOnTheTableOpensThePointEditor) {
  set_points({1, 2, 3}, {2, 4, 6});
  // Starts in the plot-type column, so the click has to change the column as well as open the
  // editor.
  app_state.menu_column = 1;
  run_menu([](ScriptHost& h) { press_cell(h, 15, 20); });
  EXPECT_TRUE(editor_open());
  EXPECT_EQ(app_state.menu_column, 0);
  EXPECT_EQ(app_state.menu_item[0], 2);
  expect_pointer_at(6, 1);
}

TEST_F(MainMenuTest, EditorEndsIntoTheMenuAndRefits) {
  set_points({1, 2, 3}, {2, 4, 6});
  // Item 2 is the editor's row, so the first Enter in the script opens it.
  app_state.menu_item[0] = 2;
  // Tab to the Y of point 1, then F3: the editor ends and F3 moves the pointer.
  run_menu([](ScriptHost& h) {
    press_keys(h, {"Enter", "Tab"});
    type_keys(h, "5");
    press_keys(h, {"F3"});
  });
  EXPECT_FALSE(editor_open());
  // The 5 was typed without Enter; leaving the editor by F3 must still store it.
  EXPECT_EQ(app_state.data.y_values[0], 5.0F);
  EXPECT_EQ(app_state.menu_column, 1);
  expect_pointer_at(4, 41);
  // No fit was asked for by key. Linear is the kind selected after a reset, and the end of the
  // editor fits it to the changed points.
  EXPECT_EQ(app_state.fit_result.fit_state, FIT_LINEAR);
  EXPECT_EQ(ScriptHost::text_at(12, 50, 11), "y = A∙x + B");
}

TEST_F(MainMenuTest, PolynomialDegreeIsReadAndLimited) {
  struct Case {
    const char* typed;
    std::uint8_t degree;
  };
  // The number is first cut to its low 8 bits and then limited to 9: 256 becomes 0, while -1
  // becomes 255 and then 9. A word counts as 0.
  const std::vector<Case> cases{{"12\r", 9}, {"256\r", 0}, {"-1\r", 9}, {"4\r", 4}, {"x\r", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    pc_reset();
    program_reset();
    set_points({1, 2, 3}, {2, 4, 6});
    ScriptHost one;
    run_menu_on(one, [&](ScriptHost& h) {
      // Four Downs lead from Linear on row 4 to Polynomial on row 8, where Enter opens the degree
      // field.
      press_keys(h, {"F3", "Down", "Down", "Down", "Down", "Enter"});
      type_keys(h, c.typed);
    });
    EXPECT_EQ(app_state.fit_type, FIT_POLYNOMIAL);
    EXPECT_EQ(app_state.fit_result.fit_state, FIT_POLYNOMIAL);
    EXPECT_EQ(app_state.poly_degree, c.degree);
    // The blank after the digit shows that nothing of a longer entry such as 12 or 256 is left on
    // the screen.
    EXPECT_EQ(ScriptHost::text_at(8, 60, 11), "Degree = " + std::to_string(c.degree) + " ");
    EXPECT_EQ(ScriptHost::cell_byte(8, 43), 0x07);
    expect_pointer_at(8, 41);
  }
}

TEST_F(MainMenuTest, DegreeFieldEndedByAnArrowMovesThePointer) {
  set_points({1, 2, 3}, {2, 4, 6});
  run_menu([](ScriptHost& h) {
    press_keys(h, {"F3", "Down", "Down", "Down", "Down", "Enter"});
    type_keys(h, "3");
    press_keys(h, {"Down"});
  });
  // As in the count field, Down accepts the 3 and moves on, here to Best Fit Curve on row 9.
  EXPECT_EQ(app_state.poly_degree, 3);
  expect_pointer_at(9, 41);
  EXPECT_EQ(app_state.fit_type, FIT_POLYNOMIAL);  // moving does not choose
}

TEST_F(MainMenuTest, PointerStopsAtBothEndsOfEveryColumn) {
  struct Case {
    const char* name;
    Script keys;
    Place pointer;
  };
  const std::vector<Case> cases{
      {"Up past Clear",
       [](ScriptHost& h) {
         press_keys(h, {"Up", "Up", "Up"});
       },
       {4, 1}},
      {"Down past None",
       [](ScriptHost& h) {
         // Linear to None is six steps, rows 4 to 10, so the last two of the eight Downs must have
         // no effect.
         press_keys(h, {"F3", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down"});
       },
       {10, 41}},
      {"Up past Linear",
       [](ScriptHost& h) {
         // The second Up is already at the end of the column, and Left must not carry the pointer
         // into the data column.
         press_keys(h, {"F3", "Down", "Up", "Up", "Left"});
       },
       {4, 41}},
      {"Right past Quit",
       [](ScriptHost& h) {
         // Six Rights reach Quit; the seventh must not wrap round to Plot.
         press_keys(h, {"F8", "Right", "Right", "Right", "Right", "Right", "Right", "Right"});
       },
       {25, 67}},
      {"Tab goes round the columns",
       [](ScriptHost& h) {
         press_keys(h, {"Tab", "Tab", "Tab"});
       },
       {5, 1}},
      {"Shift+Tab goes back",
       [](ScriptHost& h) {
         press_keys(h, {"Up", "Shift+Tab"});
       },
       {25, 8}},
      {"F2 comes back to the data column",
       [](ScriptHost& h) {
         // Up moves to Clear on row 4 before the command bar is visited, so coming back there
         // shows that each column remembers its own item.
         press_keys(h, {"Up", "F8", "F2"});
       },
       {4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc_reset();
    program_reset();
    ScriptHost one;
    run_menu_on(one, c.keys);
    expect_pointer_at(c.pointer.row, c.pointer.column);
  }
}

TEST_F(MainMenuTest, UnknownKeySoundsTheToneAndChangesNothing) {
  set_points({1, 2}, {3, 4});
  app_state.menu_column = 1;
  // A key typed while the tone sounds is dropped by the next wait, as on a PC.
  run_menu([](ScriptHost& h) { press_keys(press_keys(h, {"F5"}).pause(150), {"Alt+X"}); });
  ASSERT_EQ(host.tones().size(), 2U);
  for (const ScriptTone& tone : host.tones()) {
    // The PC timer divides its 1193180 Hz clock by a whole number. With the divisor 745 the
    // integer division gives 1601 Hz.
    EXPECT_EQ(tone.frequency_hz, 1193180U / 745U);
    EXPECT_NEAR(static_cast<double>(tone.end_ms - tone.start_ms), 100.0, 2.0);
  }
  EXPECT_EQ(app_state.menu_column, 1);
  expect_pointer_at(4, 41);
}

TEST_F(MainMenuTest, QuitExitsWithCodeZero) {
  const std::vector<std::pair<const char*, Script>> quits{
      {"Ctrl+Q", [](ScriptHost& h) { press_keys(h, {"Ctrl+Q"}); }},
      {"Quit on the command bar",
       [](ScriptHost& h) {
         press_keys(h, {"F8", "Right", "Right", "Right", "Right", "Right", "Right", "Enter"});
       }},
      {"click on Quit", [](ScriptHost& h) { press_cell(h, 25, 70); }},
  };
  for (const auto& [name, quit] : quits) {
    SCOPED_TRACE(name);
    pc_reset();
    program_reset();
    ScriptHost one;
    quit(one.pause(5));
    // Goes through program_entry, so the exit code is that of the whole program and not just of
    // the menu.
    const ScriptRun run = one.run([] {
      const char* argv[] = {"quorvex"};
      program_entry(1, argv);
    });
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 0);
  }
}

TEST_F(MainMenuTest, RunningOutOfMemoryForThePointsStopsWithCodeOne) {
  auto menu_without_heap = [] {
    mouse_reset();
    // Set inside the run and just before the menu, so that it is the storage for the points that
    // cannot be had.
    dos_heap_fail_after(0);
    main_menu();
  };
  type_keys(host.pause(5), "5\r");
  host.run(menu_without_heap);
  // Waiting for a key after the message.
  EXPECT_EQ(ScriptHost::text_at(1, 1, 18), "Not enough memory ");
  EXPECT_TRUE(app_state.data.x_values.empty());

  pc_reset();
  program_reset();
  ScriptHost one;
  // 1400 is within the limit of 1500, so the count is accepted and the stop comes from the memory
  // alone. The x, sent after a pause, answers the message, and then the program exits.
  type_keys(one.pause(5), "1400\r");
  type_keys(one.pause(20), "x");
  const ScriptRun run = one.run(menu_without_heap);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_code, 1);
}

TEST_F(MainMenuTest, WithoutGraphicsViewRedrawsAndThePcxCommandsDoNothing) {
  pc_accept_modes({});
  set_points({1, 2}, {3, 4});
  app_state.menu_column = 2;
  app_state.menu_item = {1, 0, 4};
  // From Save-PCX, item 4, Enter does nothing, Right goes to Retrieve-PCX, whose Enter does
  // nothing either, and Ctrl+V makes View, item 1, the current item.
  run_menu([](ScriptHost& h) { press_keys(h, {"Enter", "Right", "Enter", "Ctrl+V"}); });
  EXPECT_EQ(video_state().mode, 3);
  EXPECT_EQ(app_state.menu_item[2], 1);
  expect_pointer_at(25, 15);
  EXPECT_EQ(ScriptHost::text_at(25, 53, 12), "Retrieve-PCX");
  EXPECT_EQ(ScriptHost::text_at(1, 1, 13), "Quorvex  1.12");
}

TEST_F(MainMenuTest, ViewShowsTheLastImageUntilAKey) {
  set_points({1, 2}, {3, 4});
  // The last plot: a filled square in the top left corner of mode 17.
  app_state.graphics_mode = GFX_VGA_HIRES2;
  gfx_set_video_mode(GFX_VGA_HIRES2);
  gfx_get_video_config(&app_state.video_config);
  gfx_rectangle(true, 0, 0, 9, 9);
  // Both corners belong to the image, so 0 to 639 by 0 to 479 is the full 640 by 480 screen. The
  // buffer must have its size before gfx_get_image writes into it.
  app_state.screen_image.resize(static_cast<std::size_t>(gfx_image_size(0, 0, 639, 479)));
  gfx_get_image(0, 0, 639, 479, app_state.screen_image.data());

  run_menu([](ScriptHost& h) { press_keys(h, {"Ctrl+V"}); });
  EXPECT_EQ(video_state().mode, GFX_VGA_HIRES2);  // waiting on the graphics screen
  // The square covers pixels 0 to 9 each way, so (5, 5) lies inside it and (20, 20) outside.
  EXPECT_NE(video_pixel(5, 5), 0);
  EXPECT_EQ(video_pixel(20, 20), 0);

  ScriptHost back;
  run_menu_on(back, [](ScriptHost& h) { press_keys(h, {"Ctrl+V", "Esc"}); });
  EXPECT_EQ(video_state().mode, 3);
  expect_pointer_at(25, 15);
  EXPECT_EQ(ScriptHost::text_at(1, 1, 13), "Quorvex  1.12");
}

// The picker's line with its entry field, without the trailing blanks.
std::string entry_field_row() {
  for (int row = 1; row <= 25; ++row) {
    std::string text = ScriptHost::row_text(row);
    if (text.starts_with("Enter file name:")) {
      // The prefix just matched holds characters other than blanks, so the search for the last one
      // finds a position.
      return text.erase(text.find_last_not_of(' ') + 1);
    }
  }
  return "";
}

TEST_F(MainMenuTest, FileNameChosenForSaveIsOfferedAgainUntilAPlot) {
  files_test::ScratchDirectory scratch;
  set_points({1, 2}, {3, 4});
  app_state.menu_column = 1;
  run_menu([](ScriptHost& h) {
    press_keys(h, {"Ctrl+S"});
    type_keys(h, "work\r");
    // The script stops with the Retrieve picker open, so its entry field can be read from the
    // screen afterwards.
    press_keys(h, {"Ctrl+R"});
  });
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "work.VNT"));
  EXPECT_EQ(ScriptHost::row_text(1).substr(0, 19), "Retrieve from File:");
  EXPECT_EQ(entry_field_row(), "Enter file name: work.VNT");

  // Retrieve with the name offered, then leave for a plot: the next entry
  // offers no name.
  ScriptHost plot;
  const ScriptRun left = run_menu_on(plot, [](ScriptHost& h) {
    press_keys(h, {"Ctrl+S", "Enter", "Ctrl+R", "Enter", "Ctrl+P"});
  });
  EXPECT_TRUE(left.returned);
  // The points went out to work.VNT and came back from it, so equal values show that the round
  // trip kept them.
  EXPECT_EQ(app_state.data.x_values, (std::vector<float>{1, 2}));
  ScriptHost again;
  run_menu_on(again, [](ScriptHost& h) { press_keys(h, {"Ctrl+R"}); });
  EXPECT_EQ(entry_field_row(), "Enter file name:");
}

// Names that are no file's name when the picker hands them back: a name
// typed after the pattern *.* gets ".*", the empty name after a directory
// pattern is that directory's ".VNT". Save and Retrieve report them as their
// error and write nothing.
TEST_F(MainMenuTest, NamesWithWildcardsOrWithoutAFileNameAreRefused) {
  const struct {
    const char* command;
    const char* pattern;
    const char* name;  // typed into the emptied field
    const char* message;
  } cases[] = {
      {"Ctrl+S", "*.*", "zzz", "Error saving file."},
      {"Ctrl+S", "data\\*.VNT", "", "Error saving file."},
      {"Ctrl+R", "*.*", "zzz", "Error retrieving file."},
      {"Ctrl+R", "data\\*.VNT", "", "Error retrieving file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.pattern);
    files_test::ScratchDirectory scratch;
    std::filesystem::create_directory("data");
    // Files with exactly these odd names exist and begin like data files, so a Save that wrote to
    // them or a Retrieve that opened them would show in the checks below.
    files_test::write_file("zzz.*", "VANT\tData FILE (no blank lines allowed)\r\n");
    files_test::write_file("data/.VNT", "VANT\tData FILE (no blank lines allowed)\r\n");
    set_points({1, 2}, {3, 4});
    bool shown = false;
    ScriptHost h;
    h.set_between_events_hook([&] {
      for (const std::string& line : ScriptHost::screen_lines()) {
        // Enter clears the message before the run ends, so the screen is searched between events
        // and a single sighting is kept.
        shown = shown || line.starts_with(c.message);
      }
    });
    run_menu_on(h, [&](ScriptHost& s) {
      press_keys(s, {c.command});
      type_keys(s, std::string(c.pattern) + "\r");
      press_keys(s, {"End"});
      // Twelve Backspaces are more than the ten characters of the longest pattern, data\*.VNT, so
      // the field is empty before the name is typed.
      type_keys(s, std::string(12, '\b') + c.name + "\r");
      press_keys(s.pause(20), {"Enter"});
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"data", "zzz.*"}));
    EXPECT_EQ(files_test::read_file("data/.VNT"), "VANT\tData FILE (no blank lines allowed)\r\n");
    EXPECT_EQ(app_state.data.point_count, 2);
  }
}

TEST_F(MainMenuTest, PcxCommandsLoadAnImageThatViewAndSaveThenUse) {
  files_test::ScratchDirectory scratch;
  // A PCX file of a filled square in the corner of mode 17, made beforehand.
  gfx_set_video_mode(GFX_VGA_HIRES2);
  gfx_rectangle(true, 0, 0, 9, 9);
  // A char array gives pcx_save a buffer it may write to, which a string literal would not.
  std::array<char, 16> square{"square.pcx"};
  ASSERT_EQ(pcx_save(square.data(), nullptr, 0), 0);
  // The reset wipes the drawn square, so any square seen later has come from the file.
  pc_reset();
  program_reset();
  set_points({1, 2}, {3, 4});
  app_state.menu_column = 2;
  app_state.menu_item = {1, 0, 5};
  // Retrieve-PCX, then Save-PCX under another name, then View.
  press_keys(host.pause(5), {"Enter"});
  type_keys(host, "square.pcx\r");
  // Esc ends the view of the loaded image, Left goes from Retrieve-PCX to Save-PCX, and Enter
  // opens its picker, where copy is given the extension .PCX.
  press_keys(host.pause(50), {"Esc", "Left", "Enter"});
  type_keys(host, "copy\r");
  press_keys(host.pause(50), {"Ctrl+V"});
  const ScriptRun run = run_program({"quorvex"});
  EXPECT_FALSE(run.exited);
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "copy.PCX"));
  EXPECT_EQ(video_state().mode, GFX_VGA_HIRES2);  // View waits on the loaded image
  EXPECT_NE(video_pixel(5, 5), 0);
  EXPECT_EQ(video_pixel(20, 20), 0);
  // Equal bytes show that loading and saving lose nothing, and that Save-PCX writes the image that
  // was loaded.
  EXPECT_EQ(files_test::read_bytes(scratch.path() / "copy.PCX"),
            files_test::read_bytes(scratch.path() / "square.pcx"));
}

}  // namespace
