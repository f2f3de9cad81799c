// Ticks and their labels: every tick inside an axis range is drawn and
// labelled, both ends included where floats hold them; each label reads as
// the value at its tick's pixel; labels carry no more digits than they need,
// keep one style per axis and never repeat; minor ticks fall on round values
// and keep their distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/chart/chart_internal.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/support/fixture.h"
#include "tests/support/random_charts.h"

namespace {

// Checks the tick positions and label texts that chart_layout() works out, and at the end the
// pixels chart_scatter() draws from them. Cases give either data for an automatic axis or an
// AxisSetup, whose values are used here as a log flag followed by minimum, maximum and interval.
// The fixture initializes the chart library but sets no video mode, so each test with its own
// table of cases sets one before asking for a layout.
class ChartTicksTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    chart_init();
  }
};

using random_charts::AxisSetup;
using random_charts::ends_fault;
using random_charts::environment;
using random_charts::labels_of;

TEST_F(ChartTicksTest, BothEndsOfEveryAxisAreTickedAndLabelled) {
  struct Case {
    const char* name;
    std::vector<float> x;
    std::vector<float> y;
    AxisSetup x_setup{};
    AxisSetup y_setup{};
    std::int16_t mode = 17;
    bool y_from_20_1_to_20_9_by_0_1 = false;  // the scale the record keeps
  };
  const std::vector<float> five{0, 1, 2, 3, 4, 5};
  const std::vector<Case> cases{
      {"rising line", five, {20.13F, 20.31F, 20.42F, 20.58F, 20.66F, 20.87F}, {}, {}, 17, true},
      {"typed y 6.6 to 8.4 by 0.2",
       five,
       {7, 7.2F, 7.5F, 7.7F, 8, 8.1F},
       {},
       {0, 6.6F, 8.4F, 0.2F}},
      {"one point", {3}, {5}},
      {"all y equal", five, {2.5F, 2.5F, 2.5F, 2.5F, 2.5F, 2.5F}},
      {"all y equal, mode 6", five, {0.7F, 0.7F, 0.7F, 0.7F, 0.7F, 0.7F}, {}, {}, 6},
      {"tenths, mode 15", {0.1F, 0.7F}, {0.3F, 0.9F}, {}, {}, 15},
      {"typed x 0.3 to 2.1 by 0.3, mode 8", {1, 2}, {1, 2}, {0, 0.3F, 2.1F, 0.3F}, {}, 8},
      {"log y", five, {0.02F, 0.5F, 3, 40, 600, 9000}, {}, {1}},
      {"thousands", {1200, 1300, 1700}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gfx_set_video_mode(c.mode);
    ChartLayout layout;
    ASSERT_GE(chart_layout(environment(c.x_setup, c.y_setup), c.x.data(), c.y.data(),
                           static_cast<std::int16_t>(c.x.size()), layout),
              0);
    EXPECT_EQ(ends_fault(layout), "");
    EXPECT_EQ(random_charts::truth_fault(layout, c.x, c.y), "");
    if (c.y_from_20_1_to_20_9_by_0_1) {
      EXPECT_EQ(layout.env.y_axis.scale_min, 20.1F);
      EXPECT_EQ(layout.env.y_axis.scale_max, 20.9F);
      EXPECT_EQ(layout.env.y_axis.tick_interval, 0.1F);
    }
  }
}

TEST_F(ChartTicksTest, RandomDataSetsHaveTrueLabelsFromEndToEndAndPointsWhereTheyBelong) {
  const random_charts::SetFaults faults = random_charts::random_set_faults(
      [](const ChartLayout& layout, const random_charts::RandomWork& work) {
        const std::string truth = random_charts::truth_fault(layout, work.x, work.y);
        return truth.empty() ? random_charts::reach_fault(layout) : truth;
      });
  EXPECT_EQ(faults.failing, 0) << faults.failing << " of " << random_charts::kRandomSets
                               << " data sets" << faults.first;
}

TEST_F(ChartTicksTest, RandomDataSetsHaveLabelsOfOneStyleWithTheDigitsTheyNeedThatNeverRepeat) {
  const random_charts::SetFaults faults = random_charts::random_set_faults(
      [](const ChartLayout& layout, const random_charts::RandomWork&) {
        return random_charts::labels_fault(layout);
      });
  EXPECT_EQ(faults.failing, 0) << faults.failing << " of " << random_charts::kRandomSets
                               << " data sets" << faults.first;
}

// Narrow spans on large offsets, where a float cannot hold the round ends:
// the labels still read as the values where they stand, and so do the
// points.
TEST_F(ChartTicksTest, DataSetsOnLargeOffsetsHaveTrueLabelsAndPoints) {
  const random_charts::SetFaults faults = random_charts::random_set_faults(
      random_charts::any_fault, random_charts::kOffsetSets, random_charts::random_offset_work);
  EXPECT_EQ(faults.failing, 0) << faults.failing << " of " << random_charts::kOffsetSets
                               << " data sets" << faults.first;
}

// Where six significant digits leave the data in less than half the axis
// with fewer than three labels, a finer interval uses the axis; the factor
// and its title stay those of the ends.
TEST_F(ChartTicksTest, NarrowSpansOnLargeOffsetsUseTheAxis) {
  struct Case {
    const char* name;
    std::vector<float> values;
    bool x_axis;
    std::int16_t mode;
    const char* scale_title;
  };
  const std::vector<Case> cases{
      {"1e6 to 1e6 + 2.5", {1e6F, 1000001.0F, 1000002.5F}, true, 17, "Millions"},
      {"81546400 to 81546432 by 8",
       {81546400, 81546408, 81546416, 81546424, 81546432},
       true,
       17,
       "Millions"},
      {"below -2e9, on y in 640x200", {-2000000100.0F, -2000000000.0F}, false, 6, "Billions"},
      {"1000 to 1000.001 on y", {1000.0F, 1000.001F}, false, 15, "Thousands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gfx_set_video_mode(c.mode);
    const std::vector<float> other(c.values.size(), 1.0F);
    const std::vector<float>& x = c.x_axis ? c.values : other;
    const std::vector<float>& y = c.x_axis ? other : c.values;
    ChartLayout layout;
    ASSERT_GE(chart_layout(environment({}, {}), x.data(), y.data(),
                           static_cast<std::int16_t>(c.values.size()), layout),
              0);
    const ChartAxis& axis = c.x_axis ? layout.env.x_axis : layout.env.y_axis;
    EXPECT_STREQ(axis.scale_title.text.data(), c.scale_title);
    const auto [low, high] = std::minmax_element(c.values.begin(), c.values.end());
    const double span = (static_cast<double>(axis.scale_max) - axis.scale_min) * axis.scale_factor;
    EXPECT_GE((static_cast<double>(*high) - *low) / span, 0.5);
    EXPECT_GE(labels_of(layout, c.x_axis).size(), 3U);
    EXPECT_EQ(random_charts::truth_fault(layout, x, y), "");
    EXPECT_EQ(random_charts::labels_fault(layout), "");
  }
}

// The labels of the y axis for some data or a typed scale.
std::vector<std::string> y_labels(const std::vector<float>& y, const AxisSetup& setup = {}) {
  // The x values do not matter here, but there must be one for each y.
  const std::vector<float> x(y.size(), 1.0F);
  ChartLayout layout;
  // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
  // functions.
  EXPECT_GE(chart_layout(environment({}, setup), x.data(), y.data(),
                         static_cast<std::int16_t>(y.size()), layout),
            0);
  std::vector<std::string> texts;
  for (const ChartText* label : labels_of(layout, false)) {
    // The text is copied, since the label belongs to the layout, which ends with this function.
    texts.push_back(label->text);
  }
  return texts;
}

TEST_F(ChartTicksTest, LabelsKeepOneStyleAndTheDigitsTheyNeed) {
  gfx_set_video_mode(17);
  struct Case {
    const char* name;
    std::vector<float> y;
    AxisSetup setup;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases{
      {"tiny values from 0: all in exponent notation",
       {0, 1.5e-8F},
       {},
       {"0.0e+00", "2.0e-09", "4.0e-09", "6.0e-09", "8.0e-09", "1.0e-08", "1.2e-08", "1.4e-08",
        "1.6e-08"}},
      {"typed from 0 by 5e-9",
       {1e-8F},
       {0, 0, 1.5e-8F, 5e-9F},
       {"0.0e+00", "5.0e-09", "1.0e-08", "1.5e-08"}},
      {"0.3 to 2.1: the floats' noise left out",
       {0.3F, 2.1F},
       {},
       {"0.2", "0.4", "0.6", "0.8", "1.0", "1.2", "1.4", "1.6", "1.8", "2.0", "2.2"}},
      {"typed from a float that is not 0.1: as many decimals as read true",
       {7},
       {0, 0.123456789F, 1.123456789F, 0.1F},
       {"0.123", "0.223", "0.323", "0.423", "0.523", "0.623", "0.723", "0.823", "0.923", "1.023",
        "1.123"}},
      {"typed interval finer than six digits: the digits it needs",
       {7},
       {0, 1, 1.00002F, 2e-6F},
       {"1.000000", "1.000002", "1.000004", "1.000006", "1.000008", "1.000010", "1.000012",
        "1.000014", "1.000016", "1.000018", "1.000020"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(y_labels(c.y, c.setup), c.labels);
  }
}

// Pixel positions of the minor ticks of one axis (x or y) and of its major
// ticks, for data or a typed scale on the other axis held fixed.
struct AxisPixels {
  std::vector<int> major;
  std::vector<int> minor;
  int length = 0;
};

AxisPixels axis_pixels(bool x_axis, const std::vector<float>& values, const AxisSetup& setup) {
  // The other axis gets a constant value and stays automatic, so that the setup affects one axis
  // alone.
  const std::vector<float> other(values.size(), 1.0F);
  ChartLayout layout;
  const ChartEnvironment env = x_axis ? environment(setup, {}) : environment({}, setup);
  EXPECT_GE(chart_layout(env, x_axis ? values.data() : other.data(),
                         x_axis ? other.data() : values.data(),
                         static_cast<std::int16_t>(values.size()), layout),
            0);
  const ChartWindow& data = layout.env.data_window;
  return x_axis ? AxisPixels{layout.x_ticks, layout.x_minor, data.x2 - data.x1}
                : AxisPixels{layout.y_ticks, layout.y_minor, data.y2 - data.y1};
}

TEST_F(ChartTicksTest, MinorTicksFallOnRoundValuesAndKeepTheirDistance) {
  gfx_set_video_mode(17);
  struct Case {
    const char* name;
    bool x_axis;
    std::vector<float> values;
    AxisSetup setup;
    // Also selects the spacing to test: 8 is taken to mean a log decade and other nonzero counts
    // an even division.
    std::size_t per_interval;  // minor ticks between two major ones
  };
  // An interval of 1 splits into fifths of 0.2, but 0.2 splits into quarters of 0.05, as fifths
  // would be 0.04. In the case from 0 to 1000 by 10, fifths would make 500 steps, and at 3 pixels
  // each they would need 1500 pixels.
  const std::vector<Case> cases{
      {"interval 1: fifths", true, {1}, {0, 0, 10, 1}, 4},
      {"interval 5: fifths", false, {1}, {0, 0, 30, 5}, 4},
      {"interval 0.2: quarters", false, {1}, {0, 0, 1.2F, 0.2F}, 3},
      {"interval 2.5: none, they would not be round", true, {1}, {0, 0, 10, 2.5F}, 0},
      {"interval 0.3: none", true, {1}, {0, 0, 3, 0.3F}, 0},
      {"fifths closer than 3 pixels: none", true, {1}, {0, 0, 1000, 10}, 0},
      {"one decade: 2 to 9", false, {1, 10}, {1}, 8},
      {"typed log decades: 2 to 9", true, {1}, {1, -2, 3, 1}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AxisPixels at = axis_pixels(c.x_axis, c.values, c.setup);
    // At least two major ticks are needed, because the first two are used below to measure an
    // interval.
    ASSERT_GE(at.major.size(), 2U);
    // Minor ticks stand only between major ones: 11 major ticks with 4 in each gap make 40.
    EXPECT_EQ(at.minor.size(), (at.major.size() - 1) * c.per_interval);
    // Major and minor ticks are merged and sorted, so that neighbours of either kind can be
    // compared; a minor tick on top of a major one would show as a distance of 0.
    std::vector<int> all = at.major;
    all.insert(all.end(), at.minor.begin(), at.minor.end());
    std::sort(all.begin(), all.end());
    for (std::size_t i = 1; i < all.size(); ++i) {
      EXPECT_GE(all[i] - all[i - 1], 3) << "ticks at " << all[i - 1] << " and " << all[i];
    }
    if (c.per_interval == 8) {
      // On a log axis the minor ticks stand at log10(2) ... log10(9) of each
      // decade, from its lower power.
      const int low = at.major[0];
      // Negative on the y axis, where higher values have smaller row numbers; the formula below
      // works with either sign.
      const int decade = at.major[1] - at.major[0];
      for (int k = 2; k <= 9; ++k) {
        // The tick for 2 stands 0.301 of the way through the decade and the one for 9 stands 0.954
        // of the way.
        const double expected = low + decade * std::log10(k);
        EXPECT_NEAR(at.minor[static_cast<std::size_t>(k - 2)], expected, 1.0) << k;
      }
    } else if (c.per_interval != 0) {
      // Evenly between the first two major ticks.
      const double step = (at.major[1] - at.major[0]) / (c.per_interval + 1.0);
      for (std::size_t k = 0; k < c.per_interval; ++k) {
        // Between major ticks at 100 and 150 with 4 minor ones the step is 10, so they belong at
        // 110, 120, 130 and 140. One pixel is allowed for rounding.
        EXPECT_NEAR(at.minor[k], at.major[0] + step * static_cast<double>(k + 1), 1.0) << k;
      }
    }
  }
}

TEST_F(ChartTicksTest, CrowdedLogDecadesGetFewerMinorTicks) {
  gfx_set_video_mode(17);
  struct Case {
    const char* name;
    std::vector<float> values;
    std::size_t minor;
  };
  // The data ends are exact powers here, so the decades can be counted from the exponents: -3 to 5
  // is 8, and -5 to 30 is 35. The second case then expects 70 + 28 = 98 minor ticks.
  const std::vector<Case> cases{
      {"eight decades: at 2 and 5 in each", {1e-3F, 1e5F}, 8 * 2},
      // Labels every 5 decades; the 28 powers between are minor ticks too.
      {"35 decades: at 2 and 5 and the powers between", {1e-5F, 1e30F}, 35 * 2 + 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AxisPixels at = axis_pixels(false, c.values, {1});
    EXPECT_EQ(at.minor.size(), c.minor);
    std::vector<int> all = at.major;
    all.insert(all.end(), at.minor.begin(), at.minor.end());
    std::sort(all.begin(), all.end());
    // Checked over major and minor ticks together, as this distance is the reason why crowded
    // decades get fewer.
    for (std::size_t i = 1; i < all.size(); ++i) {
      EXPECT_GE(all[i] - all[i - 1], 3);
    }
  }
}

// Lit pixels along a row or column of the data window, inside its frame.
int lit_along(const ChartWindow& data, bool row, int at) {
  // The loops leave out the first and last pixel, where the frame would be counted as lit.
  int lit = 0;
  if (row) {
    for (int x = data.x1 + 1; x < data.x2; ++x) {
      lit += video_pixel(x, at) != 0 ? 1 : 0;
    }
  } else {
    for (int y = data.y1 + 1; y < data.y2; ++y) {
      lit += video_pixel(at, y) != 0 ? 1 : 0;
    }
  }
  return lit;
}

TEST_F(ChartTicksTest, LogAxesGetADottedMinorGridAndLinearAxesNone) {
  gfx_set_video_mode(17);
  // One point in the corner, so that the grid alone lights the inside.
  const std::vector<float> x{0, 10};
  const std::vector<float> y{1, 10};
  ChartEnvironment env = environment({}, {1});
  env.x_axis.grid_on = 1;
  env.y_axis.grid_on = 1;
  ChartLayout layout;
  // Laid out separately to learn where the minor ticks are; chart_scatter() then draws the same
  // chart.
  ASSERT_EQ(chart_layout(env, x.data(), y.data(), 2, layout), CHART_OK);
  ASSERT_EQ(layout.y_minor.size(), 8U);
  // Without minor ticks on the linear axis, the loop over its columns below would pass without
  // testing anything.
  ASSERT_FALSE(layout.x_minor.empty());
  ASSERT_EQ(chart_scatter(&env, x.data(), y.data(), 2), CHART_OK);
  const ChartWindow& data = env.data_window;
  const int width = data.x2 - data.x1 - 1;
  for (const int row : layout.y_minor) {
    const int lit = lit_along(data, true, row);
    // These limits ask for a sparser line than the grid at major ticks: with a width of 480, from
    // 41 to 95 lit pixels.
    EXPECT_GT(lit, width / 12) << "row " << row;
    EXPECT_LT(lit, width / 5) << "row " << row;
  }
  for (const int column : layout.x_minor) {
    // A column between the x grid lines crosses the 8 minor rows of the y grid, and each crossing
    // can light a pixel. A dotted line of its own would light far more than 12.
    EXPECT_LE(lit_along(data, false, column), 12) << "column " << column;  // crossings only
  }
}

}  // namespace
