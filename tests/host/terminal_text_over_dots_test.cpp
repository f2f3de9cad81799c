// Plots in terminals without pictures: the text that the program and its
// chart wrote shows as terminal characters, every text whole and apart from
// the others, in each graphics mode and at 80x25 and larger; each point
// marker as a marker character in the cell of its centre; the rest as
// braille dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/terminal/text_over_dots.h"
#include "platform/chart/chart.h"
#include "platform/chart/chart_internal.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "platform/video_output.h"
#include "tests/support/fixture.h"

void PrintTo(const TerminalMarker& marker, std::ostream* out) {
  *out << "{row " << marker.row << ", column " << marker.column << ", colour " << int{marker.color}
       << "}";
}

namespace {

using TextOverDotsTest = ProgramTest;

void set_text(ChartTitle& title, const char* text) {
  title.text.fill('\0');
  std::strncpy(title.text.data(), text, title.text.size() - 1);
}

struct Titles {
  const char* main;
  const char* sub;
  const char* x;
  const char* y;
};

std::wstring wide(std::string_view text) {
  std::wstring out;
  for (const char c : text) {
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

// Draws a chart and says which texts it drew.
std::vector<std::wstring> draw_chart(const Titles& titles, bool log, std::vector<float> x,
                                     std::vector<float> y) {
  chart_init();
  ChartEnvironment env{};
  chart_default(&env, CHART_SCATTER, CHART_POINTS_ONLY);
  set_text(env.main_title, titles.main);
  set_text(env.subtitle, titles.sub);
  set_text(env.x_axis.axis_title, titles.x);
  set_text(env.y_axis.axis_title, titles.y);
  env.x_axis.range_type = env.y_axis.range_type = log ? RANGE_LOG : RANGE_LINEAR;
  env.x_axis.grid_on = env.y_axis.grid_on = 1;
  const auto count = static_cast<std::int16_t>(x.size());
  ChartLayout layout;
  EXPECT_GE(chart_layout(env, x.data(), y.data(), count, layout), 0);
  EXPECT_GE(chart_scatter(&env, x.data(), y.data(), count), 0);
  std::vector<std::wstring> texts;
  for (const ChartText& text : layout.texts) {
    if (!text.text.empty()) {
      texts.push_back(wide(text.text));
    }
  }
  return texts;
}

// No two labels share a cell or touch along a row; all lie inside.
void expect_apart(const TextOverDots& shown, const std::string& where) {
  std::vector<int> owner(static_cast<std::size_t>(shown.columns) * shown.rows, -1);
  for (std::size_t n = 0; n < shown.labels.size(); ++n) {
    const TerminalLabel& label = shown.labels[n];
    for (std::size_t i = 0; i < label.text.size(); ++i) {
      const int row = label.upward ? label.row - static_cast<int>(i) : label.row;
      const int column = label.upward ? label.column : label.column + static_cast<int>(i);
      ASSERT_TRUE(row >= 0 && row < shown.rows && column >= 0 && column < shown.columns) << where;
      int& cell = owner[static_cast<std::size_t>(row) * shown.columns + column];
      ASSERT_EQ(cell, -1) << where << ": two texts in one cell";
      cell = static_cast<int>(n);
    }
  }
  for (int row = 0; row < shown.rows; ++row) {
    for (int column = 0; column + 1 < shown.columns; ++column) {
      const int a = owner[static_cast<std::size_t>(row) * shown.columns + column];
      const int b = owner[static_cast<std::size_t>(row) * shown.columns + column + 1];
      EXPECT_FALSE(a >= 0 && b >= 0 && a != b)
          << where << ": texts touch at " << row << "," << column;
    }
  }
}

TEST_F(TextOverDotsTest, EveryChartTextWholeAndApartInEachModeAndSize) {
  const char* const longest =
      "A title of sixty-nine characters, which is the most a title can hold";
  struct Work {
    const char* name;
    Titles titles;
    bool log;
    std::vector<float> x;
    std::vector<float> y;
  };
  const std::vector<Work> works{
      {"titled, thousands",
       {"Growth of a culture", "Second run, 37 C", "Time (hours)", "Cells per ml"},
       false,
       {0, 5000, 12000, 25000},
       {-3.5F, 0, 2.25F, 7}},
      {"longest titles, log axes",
       {longest, longest, longest, longest},
       true,
       {1e-3F, 1, 1e5F},
       {2, 3e4F, 7e8F}},
      {"millions", {"M", "", "", "y"}, false, {-1.5e7F, -2e6F}, {1e12F, 3e12F}},
  };
  struct Size {
    int columns;
    int rows;
  };
  for (const std::int16_t mode : {GFX_VGA_HIRES2, GFX_EGA_MONO, GFX_CGA_HIRES, GFX_HERC_MONO}) {
    for (const Work& work : works) {
      ASSERT_NE(gfx_set_video_mode(mode), 0);
      std::vector<std::wstring> expected = draw_chart(work.titles, work.log, work.x, work.y);
      std::sort(expected.begin(), expected.end());
      const VideoFrame frame = render_video_frame(video_state(), BlinkPhase{});
      for (const Size size : {Size{80, 25}, Size{120, 40}, Size{200, 62}}) {
        const std::string where = std::string(work.name) + " in mode " + std::to_string(mode) +
                                  " at " + std::to_string(size.columns) + "x" +
                                  std::to_string(size.rows);
        const TextOverDots shown = text_over_dots(frame, size.columns, size.rows);
        std::vector<std::wstring> got;
        for (const TerminalLabel& label : shown.labels) {
          got.push_back(label.text);
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << where;
        expect_apart(shown, where);
      }
    }
  }
}

TEST_F(TextOverDotsTest, YTitleUpwardWhereItFitsAndOverTheAxisWhereNot) {
  ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
  draw_chart({"T", "", "x", "Cells per ml"}, false, {0, 1}, {0, 1});
  TextOverDots shown = text_over_dots(render_video_frame(video_state(), {}), 80, 25);
  const auto y_title = [&]() {
    return *std::find_if(shown.labels.begin(), shown.labels.end(),
                         [](const TerminalLabel& l) { return l.text.size() > 5; });
  };
  // Reading upward in one column, left of the tick labels, in the rows of
  // the plotting area.
  EXPECT_TRUE(y_title().upward);
  EXPECT_LE(y_title().column, 2);
  EXPECT_GT(y_title().row - 11, 2);
  EXPECT_LT(y_title().row, 23);
  ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
  draw_chart({"T", "", "x", "Cells per ml of the culture, second run"}, false, {0, 1}, {0, 1});
  shown = text_over_dots(render_video_frame(video_state(), {}), 80, 25);
  EXPECT_FALSE(y_title().upward);
  EXPECT_LE(y_title().row, 3);  // above the plotting area
  // With the rows of a taller terminal it reads upward again.
  shown = text_over_dots(render_video_frame(video_state(), {}), 80, 50);
  EXPECT_TRUE(y_title().upward);
}

TEST_F(TextOverDotsTest, AMessageOverThePlotShowsWhereItWasWritten) {
  ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
  draw_chart({"Growth of a culture", "", "Time", "Count"}, false, {0, 1, 2}, {1, 2, 4});
  gfx_set_text_position(1, 1);
  gfx_out_text("Error saving file.\n");
  const TextOverDots shown = text_over_dots(render_video_frame(video_state(), {}), 80, 25);
  const TerminalLabel message{0, 0, false, L"Error saving file.", 1};
  EXPECT_NE(std::find(shown.labels.begin(), shown.labels.end(), message), shown.labels.end());
  EXPECT_EQ(std::count_if(shown.labels.begin(), shown.labels.end(),
                          [](const TerminalLabel& l) { return l.text == L"Growth of a culture"; }),
            1);
  // No dots where text is; dots of the frame around it.
  for (std::size_t column = 0; column < 18; ++column) {
    EXPECT_EQ(shown.dots[column].dots, 0) << column;
  }
  EXPECT_NE(shown.dots[79].dots, 0);
}

// The cells whose braille dots show the pixel (x, y) of a frame of this
// size: where a marker centred there has to be to sit among the dots around
// it. One cell, unless the terminal has more dots than the frame pixels.
std::set<std::pair<int, int>> cells_of_dot(int width_px, int height_px, int x, int y, int columns,
                                           int rows) {
  VideoFrame lone;
  lone.graphics = true;
  lone.width_px = width_px;
  lone.height_px = height_px;
  lone.pixels.assign(static_cast<std::size_t>(width_px) * height_px, 0);
  lone.pixels[static_cast<std::size_t>(y) * width_px + x] = 1;
  const std::vector<BrailleCell> cells = braille_picture(lone, columns, rows);
  std::set<std::pair<int, int>> lit;
  for (std::size_t at = 0; at < cells.size(); ++at) {
    if (cells[at].dots != 0) {
      lit.insert({static_cast<int>(at) / columns, static_cast<int>(at) % columns});
    }
  }
  return lit;
}

bool no_dots(const TextOverDots& shown) {
  return std::all_of(shown.dots.begin(), shown.dots.end(),
                     [](const BrailleCell& cell) { return cell.dots == 0; });
}

// One marker is one mark in the cell of its centre, the cell whose dots
// would show that pixel (the first cell of a row or column need not start
// at a whole multiple of the cell's width), and none of its pixels is a dot.
TEST_F(TextOverDotsTest, AMarkerIsOneMarkInTheCellOfItsCentre) {
  struct Case {
    int x;
    int y;
    int columns;
    int rows;
    int row;
    int column;
  };
  const Case cases[] = {
      {303, 205, 80, 25, 10, 37}, {7, 18, 80, 25, 0, 0},        {8, 19, 80, 25, 1, 1},
      {639, 479, 80, 25, 24, 79}, {303, 205, 200, 62, 26, 94},  {3, 7, 200, 62, 1, 1},
      {2, 6, 200, 62, 0, 0},      {639, 479, 200, 62, 61, 199},
  };
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(wcwidth(kMarkerGlyph), 1);  // one cell, as the braille beside it
  std::setlocale(LC_CTYPE, previous.c_str());
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.x) + "," + std::to_string(c.y) + " at " +
                              std::to_string(c.columns) + "x" + std::to_string(c.rows);
    ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
    gfx_point_marker(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), 2, 2);
    const TextOverDots shown =
        text_over_dots(render_video_frame(video_state(), {}), c.columns, c.rows);
    EXPECT_EQ(shown.markers, (std::vector<TerminalMarker>{{c.row, c.column, 1}})) << where;
    EXPECT_EQ(cells_of_dot(640, 480, c.x, c.y, c.columns, c.rows),
              (std::set<std::pair<int, int>>{{c.row, c.column}}))
        << where;
    EXPECT_TRUE(no_dots(shown)) << where;
  }
}

// A chart's every point in every mode and size: a mark in the cell of its
// centre unless text holds that cell, one a cell, no dots under a mark.
TEST_F(TextOverDotsTest, EveryPointOfAChartIsAMarkInEachModeAndSize) {
  std::vector<float> x;
  std::vector<float> y;
  for (int i = 0; i <= 20; ++i) {  // a parabola, points close at the bottom
    x.push_back(static_cast<float>(i) / 2);
    y.push_back(static_cast<float>((i - 10) * (i - 10)));
  }
  for (const std::int16_t mode : {GFX_VGA_HIRES2, GFX_EGA_MONO, GFX_CGA_HIRES, GFX_HERC_MONO}) {
    ASSERT_NE(gfx_set_video_mode(mode), 0);
    draw_chart({"Parabola", "", "x", "y"}, false, x, y);
    const VideoFrame frame = render_video_frame(video_state(), {});
    ASSERT_EQ(frame.point_markers.size(), x.size()) << mode;
    for (const auto& [columns, rows] : {std::pair{80, 25}, {120, 40}, {200, 62}}) {
      const std::string where = "mode " + std::to_string(mode) + " at " + std::to_string(columns) +
                                "x" + std::to_string(rows);
      const TextOverDots shown = text_over_dots(frame, columns, rows);
      std::set<std::pair<int, int>> text;
      for (const TerminalLabel& label : shown.labels) {
        for (int i = 0; i < static_cast<int>(label.text.size()); ++i) {
          text.insert(label.upward ? std::pair{label.row - i, label.column}
                                   : std::pair{label.row, label.column + i});
        }
      }
      std::set<std::pair<int, int>> got;
      for (const TerminalMarker& m : shown.markers) {
        EXPECT_TRUE(got.insert({m.row, m.column}).second) << where << ": two marks in a cell";
        EXPECT_EQ(shown.dots[static_cast<std::size_t>(m.row) * columns + m.column].dots, 0)
            << where;
      }
      // Each marker a mark in a cell that shows its centre, unless text is
      // there; each mark a marker's.
      std::set<std::pair<int, int>> of_markers;
      for (const PointMarker& m : frame.point_markers) {
        const std::set<std::pair<int, int>> cells =
            cells_of_dot(frame.width_px, frame.height_px, m.x, m.y, columns, rows);
        of_markers.insert(cells.begin(), cells.end());
        const bool under_text = std::any_of(
            cells.begin(), cells.end(), [&](const auto& cell) { return text.count(cell) != 0; });
        const bool marked = std::any_of(cells.begin(), cells.end(),
                                        [&](const auto& cell) { return got.count(cell) != 0; });
        EXPECT_TRUE(marked || under_text) << where << ": no mark for " << m.x << "," << m.y;
      }
      for (const auto& cell : got) {
        EXPECT_EQ(of_markers.count(cell), 1U) << where << ": a mark of no marker";
      }
      // Apart at the ends of the parabola, where the points are far apart.
      EXPECT_GE(got.size(), 8U) << where;
    }
  }
}

// Text keeps its cells; markers in one cell are one mark, in cells side by
// side two; a marker in the background colour shows nothing; the curve
// through a marker stays dots on both sides of its mark.
TEST_F(TextOverDotsTest, MarksBesideTextAndCurveAndOneAnother) {
  ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
  gfx_point_marker(14, 100, 2, 2);  // cell 1 of row 5; its box reaches cell 2
  gfx_draw_text(8, 92, "A", GFX_TEXT_HORIZONTAL);
  gfx_point_marker(200, 300, 2, 2);  // two in cell 25 of row 15
  gfx_point_marker(203, 302, 2, 2);
  gfx_point_marker(208, 300, 2, 2);  // cell 25's neighbour
  gfx_set_color(0);
  gfx_point_marker(400, 300, 2, 2);
  gfx_set_color(1);
  gfx_point_marker(503, 205, 2, 2);  // cell 62 of row 10, on a line
  gfx_moveto(300, 205);
  gfx_lineto(600, 205);
  const TextOverDots shown = text_over_dots(render_video_frame(video_state(), {}), 80, 25);
  EXPECT_EQ(shown.labels, (std::vector<TerminalLabel>{{5, 1, false, L"A", 1}}));
  EXPECT_EQ(shown.markers, (std::vector<TerminalMarker>{{15, 25, 1}, {15, 26, 1}, {10, 62, 1}}));
  const auto dots = [&](int row, int column) {
    return shown.dots[static_cast<std::size_t>(row) * 80 + column].dots;
  };
  EXPECT_NE(dots(5, 2), 0);  // the rest of the marker under the text
  EXPECT_EQ(dots(15, 50), 0);
  EXPECT_NE(dots(10, 61), 0);
  EXPECT_NE(dots(10, 63), 0);
}

}  // namespace

namespace {

// The cells across (columns, or rows for `upright` false) of a braille
// picture that hold the dots of a line running the other way: those with
// dots in at least a quarter of the cells along the data window, inside it
// (a sparsely dotted line at a wide terminal lights no more).
std::vector<int> line_cells(const TextOverDots& shown, const ChartWindow& data, bool upright) {
  const int first_column = picture_cell_of(data.x1, shown.columns, 640);
  const int last_column = picture_cell_of(data.x2, shown.columns, 640);
  const int first_row = picture_cell_of(data.y1, shown.rows, 480);
  const int last_row = picture_cell_of(data.y2, shown.rows, 480);
  const auto dotted = [&](int row, int column) {
    return shown.dots[static_cast<std::size_t>(row) * shown.columns + column].dots != 0;
  };
  std::vector<int> cells;
  const int from = upright ? first_column : first_row;
  const int to = upright ? last_column : last_row;
  for (int across = from; across <= to; ++across) {
    int lit = 0;
    const int along_from = upright ? first_row + 1 : first_column + 1;
    const int along_to = upright ? last_row - 1 : last_column - 1;
    for (int along = along_from; along <= along_to; ++along) {
      lit += (upright ? dotted(along, across) : dotted(across, along)) ? 1 : 0;
    }
    if (lit * 4 >= along_to - along_from + 1) {
      cells.push_back(across);
    }
  }
  return cells;
}

}  // namespace

// With the grid on, the dotted minor grid of a log axis shows only where its
// lines stand at least two cells apart, from each other and from the major
// grid and the frame; it never fills the cells between the powers of ten.
TEST_F(TextOverDotsTest, TheMinorGridOfALogAxisOnlyWhereItsLinesStandTwoCellsApart) {
  struct Case {
    bool log_x;
    int columns;
    int rows;
  };
  const std::vector<Case> cases{{true, 80, 25}, {true, 160, 50}, {false, 80, 25}, {false, 200, 62}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.log_x ? "log x at " : "log y at ") + std::to_string(c.columns) +
                 "x" + std::to_string(c.rows));
    ASSERT_NE(gfx_set_video_mode(GFX_VGA_HIRES2), 0);
    chart_init();
    ChartEnvironment env{};
    chart_default(&env, CHART_SCATTER, CHART_POINTS_ONLY);
    // The grid of the log axis alone, and two points in the corners: its
    // lines alone light the inside.
    (c.log_x ? env.x_axis : env.y_axis).range_type = RANGE_LOG;
    (c.log_x ? env.x_axis : env.y_axis).grid_on = 1;
    const std::vector<float> x = c.log_x ? std::vector<float>{1, 1000} : std::vector<float>{0, 10};
    const std::vector<float> y = c.log_x ? std::vector<float>{0, 10} : std::vector<float>{1, 10000};
    ASSERT_EQ(chart_scatter(&env, x.data(), y.data(), 2), CHART_OK);
    const VideoFrame frame = render_video_frame(video_state(), {});
    const TextOverDots shown = text_over_dots(frame, c.columns, c.rows);
    const std::vector<int> cells = line_cells(shown, env.data_window, c.log_x);
    ASSERT_GE(cells.size(), 2U);
    for (std::size_t i = 1; i < cells.size(); ++i) {
      EXPECT_GE(cells[i] - cells[i - 1], 2)
          << "lines of dots in cells " << cells[i - 1] << " and " << cells[i];
    }
    // Some of the minor grid shows: more lines than the major grid and the
    // frame draw.
    std::set<int> major;
    for (const GridLine& line : frame.grid_lines) {
      const bool upright = line.x1 == line.x2;
      if (!line.fine && upright == c.log_x) {
        major.insert(picture_cell_of(c.log_x ? line.x1 : line.y1, c.log_x ? c.columns : c.rows,
                                     c.log_x ? 640 : 480));
      }
    }
    EXPECT_GT(cells.size(), major.size());
  }
}
