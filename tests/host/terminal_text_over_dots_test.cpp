// Plots in terminals without pictures: the text that the program and its
// chart wrote shows as terminal characters, every text whole and apart from
// the others, in each graphics mode and at 80x25 and larger; the rest as
// braille dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/terminal/text_over_dots.h"
#include "platform/chart/chart.h"
#include "platform/chart/chart_internal.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "platform/video_output.h"
#include "tests/support/fixture.h"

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

}  // namespace
