// How the chart looks, in each of the four graphics modes: texts inside the
// chart window and clear of each other, of the plotting area and of the
// ticks; titles centred; tick labels on their ticks and telling their
// values; automatic axes with 5 to 10 nice intervals where there is room.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/chart/chart_internal.h"
#include "platform/gfx/gfx.h"
#include "tests/support/fixture.h"

namespace {

using ChartLayoutTest = ProgramTest;

// Each Work is one data set with the titles and axis kinds to draw it with. works() lists them,
// environment_for() turns one into a chart record, chart_layout() places every text and tick, and
// the check functions measure the ChartLayout that comes out. The video mode has to be set before
// the layout, since chart_layout() is given none. The later tests build a single Work of their own
// and pin exact texts, counts and axis ends.
struct Work {
  const char* name;
  // x and y must have the same length, because x.size() alone is handed to chart_layout() as the
  // count for both.
  std::vector<float> x;
  std::vector<float> y;
  const char* main_title = "Main Title";
  const char* subtitle = "Subtitle of the chart";
  const char* x_title = "x axis title";
  const char* y_title = "y axis title";
  std::int16_t log_x = 0;
  std::int16_t log_y = 0;
  // Typed x scale (autoscale off) when interval is nonzero.
  float x_min = 0;
  // May lie below x_min, which makes the axis run backwards; x_interval stays positive even then.
  float x_max = 0;
  float x_interval = 0;
};

const char* const kLong = "A title of sixty-nine characters, which is the most a title can hold";

std::vector<Work> works() {
  std::vector<Work> list;
  list.push_back({"thousands and decimals", {0, 12000, 25000}, {-3.5F, 0, 2.25F}});
  Work titles{"long titles on log axes", {1e-3F, 1, 1e5F}, {2, 3e4F, 7e8F}};
  // All four titles ask for the most room at the same time, on top of two log axes.
  titles.main_title = titles.subtitle = titles.x_title = titles.y_title = kLong;
  titles.log_x = titles.log_y = 1;
  list.push_back(titles);
  // No title is an empty string rather than a null pointer, because set_text() hands the pointer
  // to strncpy.
  Work bare{"no titles, billions", {-1, 1}, {0, 4e9F}};
  bare.main_title = bare.subtitle = bare.x_title = bare.y_title = "";
  list.push_back(bare);
  list.push_back({"small fractions", {0.00012F, 0.00031F}, {-1e-6F, 7e-6F}});
  list.push_back({"negative millions", {-1.5e7F, -2e6F}, {1e12F, 3e12F}});
  Work reversed{"typed reversed x", {1, 5, 9}, {1, 2, 3}};
  reversed.x_min = 10;
  reversed.x_max = 0;
  reversed.x_interval = 1;
  list.push_back(reversed);
  // 0 to 1000 by 5 makes 201 ticks, too many to label each one, which is why check_labels()
  // compares the counts on automatic axes only.
  Work dense{"typed dense x", {1, 500, 999}, {1, 2, 3}};
  dense.x_min = 0;
  dense.x_max = 1000;
  dense.x_interval = 5;
  list.push_back(dense);
  return list;
}

void set_text(ChartTitle& title, const char* text) {
  // Clearing the whole buffer first keeps its last byte zero, since the copy stops one short of
  // the end. A text that is too long is cut there and still terminated.
  title.text.fill('\0');
  std::strncpy(title.text.data(), text, title.text.size() - 1);
}

ChartEnvironment environment_for(const Work& work) {
  ChartEnvironment env{};
  // The defaults go in first, so that the titles and scales below override them instead of being
  // overwritten.
  chart_default(&env, CHART_SCATTER, CHART_POINTS_ONLY);
  set_text(env.main_title, work.main_title);
  set_text(env.subtitle, work.subtitle);
  set_text(env.x_axis.axis_title, work.x_title);
  set_text(env.y_axis.axis_title, work.y_title);
  env.x_axis.range_type = work.log_x != 0 ? RANGE_LOG : RANGE_LINEAR;
  env.y_axis.range_type = work.log_y != 0 ? RANGE_LOG : RANGE_LINEAR;
  if (work.x_interval != 0) {
    env.x_axis.autoscale_on = 0;
    env.x_axis.scale_min = work.x_min;
    env.x_axis.scale_max = work.x_max;
    env.x_axis.tick_interval = work.x_interval;
  }
  return env;
}

// Both rectangles include their edge pixels, so sharing a single column or row counts: a right
// edge at 10 overlaps a left edge at 10, but not one at 11.
bool overlap(const ChartText& a, int left, int top, int right, int bottom) {
  return a.left <= right && left <= a.right && a.top <= bottom && top <= a.bottom;
}

// The pointers lead into layout.texts, so they hold only while the layout lives and its texts are
// not changed.
std::vector<const ChartText*> of_kind(const ChartLayout& layout, ChartTextKind kind) {
  std::vector<const ChartText*> found;
  for (const ChartText& text : layout.texts) {
    if (text.kind == kind) {
      found.push_back(&text);
    }
  }
  return found;
}

void check_clear(const ChartLayout& layout) {
  const ChartWindow& chart = layout.env.chart_window;
  const ChartWindow& data = layout.env.data_window;
  const std::vector<ChartText>& texts = layout.texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const ChartText& a = texts[i];
    SCOPED_TRACE("text \"" + a.text + "\"");
    // The comparisons are strict: a text may not even use the outermost pixels of the chart
    // window.
    EXPECT_GT(a.left, chart.x1);
    EXPECT_GT(a.top, chart.y1);
    EXPECT_LT(a.right, chart.x2);
    EXPECT_LT(a.bottom, chart.y2);
    // The ticks stick out to the left of the plotting area and below it, so the forbidden
    // rectangle grows on those two sides only.
    EXPECT_FALSE(
        overlap(a, data.x1 - layout.tick_left, data.y1, data.x2, data.y2 + layout.tick_down))
        << "over the plotting area or its ticks";
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      // Widening the other text by one pixel on each side demands a blank column between
      // neighbours: if one ends at 10, the next may start at 12 but not at 11. Rows may follow
      // each other directly.
      EXPECT_FALSE(overlap(a, texts[j].left - 1, texts[j].top, texts[j].right + 1, texts[j].bottom))
          << "touches \"" << texts[j].text << "\"";
    }
  }
}

void check_titles(const ChartLayout& layout) {
  const ChartWindow& chart = layout.env.chart_window;
  const ChartWindow& data = layout.env.data_window;
  const int fw = layout.font_width;
  for (const ChartTextKind kind : {ChartTextKind::kMainTitle, ChartTextKind::kSubtitle}) {
    for (const ChartText* title : of_kind(layout, kind)) {
      // The difference between the two margins is twice the distance from the centre, so with a
      // font 8 pixels wide the title may stand at most 4.5 pixels off.
      EXPECT_LE(std::abs((title->left - chart.x1) - (chart.x2 - title->right)), fw + 1)
          << title->text;
    }
  }
  for (const ChartText* title : of_kind(layout, ChartTextKind::kXTitle)) {
    // A title as wide as the plotting area or wider need not be centred on it; it only has to stay
    // below.
    if (title->right - title->left < data.x2 - data.x1) {
      EXPECT_LE(std::abs((title->left + title->right) - (data.x1 + data.x2)), fw + 1);
    }
    EXPECT_GT(title->top, data.y2);
  }
  for (const ChartText* title : of_kind(layout, ChartTextKind::kYTitle)) {
    EXPECT_TRUE(title->upward);
    // Sums of the two ends stand for doubled centres, which avoids halving in integers.
    EXPECT_LE(std::abs((title->top + title->bottom) - (data.y1 + data.y2)), fw + 1);
    EXPECT_GE(title->top, data.y1);
    EXPECT_LE(title->bottom, data.y2);
    for (const ChartText* label : of_kind(layout, ChartTextKind::kYLabel)) {
      EXPECT_LT(title->right, label->left);
    }
  }
}

// Labels sit on their ticks and read as the tick values.
void check_labels(const ChartLayout& layout, const ChartAxis& axis, const std::vector<int>& ticks,
                  ChartTextKind kind, bool horizontal) {
  const std::vector<const ChartText*> labels = of_kind(layout, kind);
  // A failed ASSERT leaves this helper only; the test that called it goes on with its next check.
  ASSERT_FALSE(labels.empty());
  if (axis.autoscale_on != 0) {
    ASSERT_EQ(labels.size(), ticks.size()) << "every automatic tick is labelled";
  }
  // The interval is positive on a reversed axis too, so the sign is kept apart: from 10 to 0 by 1,
  // tick 3 reads 10 - 3 = 7.
  const double direction = axis.scale_max >= axis.scale_min ? 1.0 : -1.0;
  std::set<std::string> seen;
  for (const ChartText* label : labels) {
    // Edges are inclusive, so a label from 100 to 107 has its centre at (207 + 1) / 2 = 104.
    const int centre =
        horizontal ? (label->left + label->right + 1) / 2 : (label->top + label->bottom + 1) / 2;
    // Needs at least one tick, since ticks[0] is read at once. The index found also gives the
    // value, as ticks run from scale_min onwards one interval apart.
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      if (std::abs(ticks[i] - centre) < std::abs(ticks[nearest] - centre)) {
        nearest = i;
      }
    }
    EXPECT_LE(std::abs(ticks[nearest] - centre), 1) << "label " << label->text << " off its tick";
    // This is in units of the scale, after division by its factor, and on a log axis it is the
    // exponent, so the labels there must read as exponents.
    const double value =
        axis.scale_min + direction * static_cast<double>(nearest) * axis.tick_interval;
    // strtod also reads exponent notation. The tolerance follows the interval, so that it suits
    // tiny and huge scales alike: 0.005 for an interval of 5.
    EXPECT_NEAR(std::strtod(label->text.c_str(), nullptr), value,
                std::fabs(axis.tick_interval) * 1e-3)
        << label->text;
    EXPECT_TRUE(seen.insert(label->text).second) << "repeated label " << label->text;
  }
}

void check_automatic_ticks(const ChartAxis& axis, int length_px, int font_h, bool horizontal) {
  if (axis.autoscale_on == 0) {
    return;
  }
  // Rounded, because the float ends and interval seldom divide to an exact whole number.
  const double intervals = std::round((axis.scale_max - axis.scale_min) / axis.tick_interval);
  EXPECT_LE(intervals, 10);
  // Vertical room for 5 intervals needs that many label heights and gaps.
  const bool room = horizontal || length_px >= 5 * (font_h + font_h / 4) + 5;
  // With a font 16 pixels high, room begins at 5 * (16 + 4) + 5 = 105 pixels. A shorter vertical
  // axis may come down to 2 intervals.
  EXPECT_GE(intervals, room ? 4 : 2);
}

TEST_F(ChartLayoutTest, TextsStayClearAndCentredInEveryMode) {
  chart_init();
  for (const std::int16_t mode : {17, 15, 6, 8}) {
    gfx_set_video_mode(mode);
    for (const Work& work : works()) {
      SCOPED_TRACE(std::string(work.name) + ", mode " + std::to_string(mode));
      const ChartEnvironment env = environment_for(work);
      ChartLayout layout;
      // Results above zero pass here, while the tests below demand exactly 0.
      ASSERT_GE(chart_layout(env, work.x.data(), work.y.data(),
                             static_cast<std::int16_t>(work.x.size()), layout),
                0);
      check_clear(layout);
      check_titles(layout);
      check_labels(layout, layout.env.x_axis, layout.x_ticks, ChartTextKind::kXLabel, true);
      check_labels(layout, layout.env.y_axis, layout.y_ticks, ChartTextKind::kYLabel, false);
      const ChartWindow& data = layout.env.data_window;
      check_automatic_ticks(layout.env.x_axis, data.x2 - data.x1, layout.font_height, true);
      check_automatic_ticks(layout.env.y_axis, data.y2 - data.y1, layout.font_height, false);
      // None of the works holds a point that cannot be shown: values on log axes are positive and
      // the typed x scales enclose their data.
      EXPECT_EQ(layout.points.size(), work.x.size());
    }
  }
}

TEST_F(ChartLayoutTest, ScaleTitlesStandBesideTheirAxes) {
  chart_init();
  gfx_set_video_mode(17);
  const Work work{"both factors", {0, 25000}, {0, 4e6F}};
  ChartLayout layout;
  ASSERT_EQ(chart_layout(environment_for(work), work.x.data(), work.y.data(), 2, layout), 0);
  const ChartWindow& data = layout.env.data_window;
  const std::vector<const ChartText*> x_scale = of_kind(layout, ChartTextKind::kXScaleTitle);
  const std::vector<const ChartText*> y_scale = of_kind(layout, ChartTextKind::kYScaleTitle);
  // The sizes are asserted before element 0 is used, as an empty list would otherwise be indexed.
  ASSERT_EQ(x_scale.size(), 1U);
  ASSERT_EQ(y_scale.size(), 1U);
  EXPECT_EQ(x_scale[0]->text, "Thousands");
  EXPECT_EQ(x_scale[0]->right, data.x2);  // at the high end, below the axis
  EXPECT_GT(x_scale[0]->top, data.y2);
  EXPECT_EQ(y_scale[0]->text, "Millions");  // above the y axis
  EXPECT_LT(y_scale[0]->bottom, data.y1);
  EXPECT_LT(y_scale[0]->left, data.x1);
}

TEST_F(ChartLayoutTest, PointsThatCannotBeShownAreLeftOut) {
  chart_init();
  gfx_set_video_mode(17);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // On the log x axis -1 and 0 have no logarithm, the sixth point has no x and the last has an
  // infinite y. That leaves x at 1, 10 and 100, hence three points and exponents from 0 to 2.
  Work work{"log", {-1, 0, 1, 10, 100, nan, 10}, {5, 5, 5, 5, 5, 5, inf}};
  work.log_x = 1;
  ChartLayout layout;
  ASSERT_EQ(chart_layout(environment_for(work), work.x.data(), work.y.data(), 7, layout), 0);
  EXPECT_EQ(layout.points.size(), 3U);
  EXPECT_EQ(layout.env.x_axis.scale_min, 0.0F);
  EXPECT_EQ(layout.env.x_axis.scale_max, 2.0F);
  EXPECT_EQ(layout.env.y_axis.scale_max, 5.5F);  // 5 widened: the infinity is left out
}

// A title too long for its room is cut, and its last character shown is
// replaced by a mark that says so; a title that fits is shown whole.
TEST_F(ChartLayoutTest, ATitleCutToFitShowsThatItWasCut) {
  chart_init();
  gfx_set_video_mode(6);
  Work work{"cut", {0, 10}, {0, 10}};
  // These 26 characters have to exceed the height of the plotting area for the test to mean
  // anything, which the ASSERT_LT below makes sure of.
  work.y_title = "Response (arbitrary units)";
  work.x_title = "Time (s)";
  ChartLayout layout;
  ASSERT_EQ(chart_layout(environment_for(work), work.x.data(), work.y.data(), 2, layout), 0);
  const std::vector<const ChartText*> y_title = of_kind(layout, ChartTextKind::kYTitle);
  const std::vector<const ChartText*> x_title = of_kind(layout, ChartTextKind::kXTitle);
  ASSERT_EQ(y_title.size(), 1U);
  ASSERT_EQ(x_title.size(), 1U);
  const std::string& cut = y_title[0]->text;
  const ChartWindow& data = layout.env.data_window;
  // The title is written upwards, so each character takes one font width of rows: 100 rows at 8
  // pixels hold 12 characters, of which 11 are text and the last is the mark.
  EXPECT_EQ(cut.size(), static_cast<std::size_t>((data.y2 - data.y1 + 1) / layout.font_width));
  ASSERT_LT(cut.size(), std::strlen(work.y_title));
  EXPECT_EQ(cut.substr(0, cut.size() - 1), std::string(work.y_title).substr(0, cut.size() - 1));
  EXPECT_EQ(cut.back(), '>');
  EXPECT_EQ(x_title[0]->text, "Time (s)");
}

}  // namespace
