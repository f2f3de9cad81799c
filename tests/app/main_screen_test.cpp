/*
 * Draws the main screen and its parts, then reads the text cells back and compares them with text
 * written out by hand. One test sets out the full page in a Page and checks each row; the others
 * look at single lines or cells. The menu, the point count and the plot type column show what
 * app_state holds, so a test sets that before it draws, while show_data_table is handed its
 * arrays, the count and the first point to show. Rows and columns count from 1 throughout.
 */
#include "app/main_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "data/data_table.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "state/state.h"
#include "tests/support/fixture.h"

namespace {

// An 80x25 page built from the screen map, compared row by row as UTF-8.
class Page {
 public:
  // Cells that no put() touches stay blank, so a comparison also catches stray text anywhere else
  // on the screen.
  Page() { rows_.fill(std::u32string(80, U' ')); }
  Page& put(int row, int column, std::u32string_view text) {
    // One char32_t is one cell, so a box character takes one column here though it takes three
    // bytes in UTF-8. As many cells are replaced as text has, which keeps the row at 80 as long as
    // the text ends by column 80.
    rows_.at(static_cast<std::size_t>(row - 1))
        .replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return *this;
  }
  [[nodiscard]] std::string row(int row) const {
    std::string out;
    for (const char32_t c : rows_.at(static_cast<std::size_t>(row - 1))) {
      append_utf8(out, c);
    }
    return out;
  }

 private:
  std::array<std::u32string, 25> rows_;
};

void expect_page(const Page& page) {
  for (int row = 1; row <= 25; ++row) {
    // EXPECT, not ASSERT, so that one run lists all the rows that differ.
    EXPECT_EQ(ScriptHost::row_text(row), page.row(row)) << "row " << row;
  }
}

std::u32string repeat(char32_t c, std::size_t n) { return std::u32string(n, c); }

// The frame of the data table, rows 7 to 23, columns 4 to 38.
void put_frame(Page& page) {
  // 1 + 33 + 1 cells from column 4 end at column 38; the heading line below is 35 cells as well.
  page.put(7, 4, U"┌" + repeat(U'─', 33) + U"┐");
  page.put(8, 4, U"│" + repeat(U' ', 33) + U"│");
  page.put(9, 4, U"├─────────  X  ───────────  Y  ───┤");
  for (int row = 10; row <= 22; ++row) {
    page.put(row, 4, U"│" + repeat(U' ', 33) + U"│");
  }
  page.put(23, 4, U"└" + repeat(U'─', 33) + U"┘");
}

class MainScreenTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    gfx_set_video_mode(GFX_TEXT_C80);
    gfx_wrap_on(0);
  }
  // The count comes from x alone, so y must be at least as long.
  static void set_points(const std::vector<float>& x, const std::vector<float>& y) {
    app_state.data.x_values = x;
    app_state.data.y_values = y;
    app_state.data.point_count = static_cast<std::uint16_t>(x.size());
  }
};

TEST_F(MainScreenTest, DrawsTheWholeMenuAtTheDocumentedPlaces) {
  draw_main_menu();
  Page page;
  page.put(1, 1, U"Quorvex  1.12").put(1, 55, U"Curve fitting and plotting");
  page.put(3, 5, U"<F2> Data:").put(3, 45, U"<F3> Plot Type:");
  page.put(4, 2, U"Clear Data Points").put(5, 2, U"Number of Data Points = 0");
  page.put(6, 2, U"Edit Data Points");
  put_frame(page);
  page.put(4, 42, U"(•) Linear").put(5, 42, U"( ) Exponential").put(6, 42, U"( ) Logarithmic");
  page.put(7, 42, U"( ) Power").put(8, 42, U"( ) Polynomial    Degree = 2");
  page.put(9, 42, U"( ) Best Fit Curve").put(10, 42, U"( ) None");
  page.put(25, 2, U"<F8>   Plot").put(25, 16, U"View").put(25, 23, U"Save");
  page.put(25, 30, U"Retrieve").put(25, 41, U"Save-PCX").put(25, 53, U"Retrieve-PCX");
  page.put(25, 68, U"Quit");
  expect_page(page);
  // The marks are the PC's own bytes, and the window is the whole screen again.
  EXPECT_EQ(ScriptHost::cell_byte(4, 43), 0x07);
  // 0xDA and 0xB4 are the corner and the right-hand tee of code page 437. The page comparison sees
  // only their UTF-8 form, so the bytes are checked here.
  EXPECT_EQ(ScriptHost::cell_byte(7, 4), 0xDA);
  EXPECT_EQ(ScriptHost::cell_byte(9, 38), 0xB4);
  gfx_set_text_position(25, 80);
  EXPECT_EQ(gfx_get_text_position().row, 25);
  EXPECT_EQ(gfx_get_text_position().column, 80);
}

// Point p stands in row 11 + 2 * (p - first), with blank lines between: from point 1, point 6 is
// in row 21. The x values end at column 19 and the y values at column 35.
TEST_F(MainScreenTest, TableShowsSixPointsFromTheFirstOneShown) {
  std::vector<float> x;
  std::vector<float> y;
  for (int i = 1; i <= 9; ++i) {
    // Thirds do not end, so they show where the digits are cut: 2 / 3 reads 0.6666667 and 7 / 3
    // reads 2.333333, seven significant digits each.
    x.push_back(static_cast<float>(i) / 3.0F);
    y.push_back(static_cast<float>(-1000000 * i));
  }
  x[0] = 1e-20F;
  set_points(x, y);
  draw_main_menu();
  EXPECT_EQ(ScriptHost::text_at(11, 5, 33), "          1e-20        -1000000  ");
  EXPECT_EQ(ScriptHost::text_at(13, 5, 33), "      0.6666667        -2000000  ");
  EXPECT_EQ(ScriptHost::text_at(21, 6, 30), "             2        -6000000");
  for (const int blank_row : {10, 12, 14, 16, 18, 20, 22}) {
    EXPECT_EQ(ScriptHost::text_at(blank_row, 5, 33), std::string(33, ' ')) << blank_row;
  }

  // From point 7 only three of the nine are left, in rows 11, 13 and 15. Row 17 held point 4
  // before, so it must be blanked, not just passed over.
  show_data_table(app_state.data.x_values.data(), app_state.data.y_values.data(), 9, 7);
  EXPECT_EQ(ScriptHost::text_at(11, 6, 30), "      2.333333        -7000000");
  EXPECT_EQ(ScriptHost::text_at(15, 6, 30), "             3        -9000000");
  EXPECT_EQ(ScriptHost::text_at(17, 5, 33), std::string(33, ' '));

  // A first point past the last one is allowed and leaves the table empty.
  show_data_table(app_state.data.x_values.data(), app_state.data.y_values.data(), 9, 10);
  for (int row = 10; row <= 22; ++row) {
    EXPECT_EQ(ScriptHost::text_at(row, 5, 33), std::string(33, ' ')) << row;
  }
}

TEST_F(MainScreenTest, PointCountLeavesNoDigitsOfALongerNumber) {
  set_points(std::vector<float>(1500), std::vector<float>(1500));
  draw_main_menu();
  EXPECT_EQ(ScriptHost::text_at(5, 2, 38), "Number of Data Points = 1500          ");
  // Only the count changes, and only its line is drawn again. Were the old digits left, 5 over
  // 1500 would read 5500.
  app_state.data.point_count = 5;
  draw_point_count();
  EXPECT_EQ(ScriptHost::text_at(5, 1, 40), " Number of Data Points = 5              ");
}

TEST_F(MainScreenTest, ExactlyOnePlotTypeCarriesTheMark) {
  // In the order of the screen, top to bottom: item 0 belongs to row 4 and item 6 to row 10.
  const std::array<FitType, 7> codes{FIT_LINEAR,     FIT_EXPONENTIAL, FIT_LOGARITHMIC, FIT_POWER,
                                     FIT_POLYNOMIAL, FIT_BEST,        FIT_NONE};
  for (std::size_t item = 0; item < codes.size(); ++item) {
    SCOPED_TRACE(static_cast<int>(codes[item]));
    app_state.fit_type = codes[item];
    // The mark must follow fit_type, not this: with FIT_BEST it stays in row 9 and does not move
    // to Exponential in row 5.
    app_state.fit_result.fit_state = FIT_EXPONENTIAL;  // what a best fit might have chosen
    draw_plot_type_column();
    for (std::size_t row = 0; row < codes.size(); ++row) {
      EXPECT_EQ(ScriptHost::cell_byte(static_cast<int>(4 + row), 43), row == item ? 0x07 : ' ');
    }
  }
  // fit_type is still FIT_NONE from the last turn, so the degree shows even when Polynomial is not
  // chosen.
  app_state.poly_degree = 9;
  draw_plot_type_column();
  EXPECT_EQ(ScriptHost::text_at(8, 60, 10), "Degree = 9");
}

TEST_F(MainScreenTest, CellBoxesSitBetweenTheValueLines) {
  struct Case {
    std::int16_t view_row;
    std::int16_t column;
    int top_row;
    int left;
  };
  const std::vector<Case> cases{{1, 1, 10, 5}, {1, 2, 10, 21}, {6, 1, 20, 5}, {6, 2, 20, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.view_row << "," << c.column);
    draw_data_table_frame();
    draw_cell_box(c.view_row, c.column);
    EXPECT_EQ(ScriptHost::text_at(c.top_row, c.left, 16), "┌──────────────┐");
    EXPECT_EQ(ScriptHost::text_at(c.top_row + 1, c.left, 1), "│");
    EXPECT_EQ(ScriptHost::text_at(c.top_row + 1, c.left + 1, 14), std::string(14, ' '));
    EXPECT_EQ(ScriptHost::text_at(c.top_row + 1, c.left + 15, 1), "│");
    EXPECT_EQ(ScriptHost::text_at(c.top_row + 2, c.left, 16), "└──────────────┘");
  }
  // A redraw of the values erases the box.
  show_data_table(nullptr, nullptr, 0, 1);
  EXPECT_EQ(ScriptHost::text_at(20, 5, 33), std::string(33, ' '));
}

TEST_F(MainScreenTest, PromptLineClearsInsideTheFrameOnly) {
  draw_data_table_frame();
  gfx_set_text_position(8, 5);
  gfx_out_text("Data Point #12 = 345");
  clear_point_prompt();
  // Columns 4 to 38 take in both side bars, so clearing one cell too many on either side fails as
  // well.
  EXPECT_EQ(ScriptHost::text_at(8, 4, 35), "│" + std::string(33, ' ') + "│");
}

}  // namespace
