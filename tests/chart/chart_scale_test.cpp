// What the program relies on finding in the chart record after an analysis
// or a chart: automatic ranges, factors and scale titles, log ranges, typed
// scales kept as they stand, errors that leave the record alone, and the
// data window as the place where the points are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/chart/chart_internal.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/support/fixture.h"

namespace {

// Every test gets a new ChartEnvironment with default settings and a graphics mode already set.
// The tests change single fields, run chart_analyze_scatter() or chart_scatter() on the record,
// and read the results from the same record, since the library writes ranges, factors, scale
// titles and the data window back into it. Later calls within one test therefore start from what
// the earlier ones left, and several tests reset a field for that reason.
class ChartScaleTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    chart_init();
    chart_default(&env_, CHART_SCATTER, CHART_POINTS_ONLY);
    gfx_set_video_mode(17);
  }

  // Works on env_ in place and takes the count from x, so y must be at least as long.
  std::int16_t analyze(const std::vector<float>& x, const std::vector<float>& y) {
    return chart_analyze_scatter(&env_, x.data(), y.data(), static_cast<std::int16_t>(x.size()));
  }

  ChartEnvironment env_{};
};

std::string text_of(const ChartTitle& title) { return title.text.data(); }

// The data value at an axis end as the curve overlay reads it back.
double data_end(float end, float factor) {
  // The product is formed in double because it can exceed a float: an axis end of 400 with factor
  // 1e36 is 4e38, above the largest float of about 3.4e38.
  return static_cast<double>(end) * static_cast<double>(factor);
}

// Splits the interval into a power of ten and a mantissa, and accepts 1, 2 and 5. The interval
// must be positive for the logarithm to exist. The tolerance absorbs float rounding: 0.2F gives a
// mantissa near 2.00000003.
bool is_nice(double interval) {
  const double power = std::pow(10.0, std::floor(std::log10(interval) + 1e-9));
  const double mantissa = interval / power;
  return std::fabs(mantissa - 1) < 1e-5 || std::fabs(mantissa - 2) < 1e-5 ||
         std::fabs(mantissa - 5) < 1e-5;
}

// Not rounded, so callers that need a whole number round it themselves; negative for a reversed
// axis.
double intervals(const ChartAxis& axis) {
  return (static_cast<double>(axis.scale_max) - axis.scale_min) / axis.tick_interval;
}

TEST_F(ChartScaleTest, AutomaticLinearRangesGetFactorsAndScaleTitles) {
  struct Case {
    float low;
    float high;
    float factor;
    const char* title;
  };
  // Factors move in steps of a thousand. Words name them up to 1e12 and powers of ten after that,
  // and 1e20 still counts as 100 units of 10^18. Small values keep factor 1 and an empty scale
  // title.
  const std::vector<Case> cases{
      {0, 500, 1, ""},
      {0, 25000, 1e3F, "Thousands"},
      {-2e7F, 0, 1e6F, "Millions"},
      {1e6F, 2.5e6F, 1e6F, "Millions"},
      {0, 7e9F, 1e9F, "Billions"},
      {0, 3e12F, 1e12F, "Trillions"},
      {0, 4e15F, 1e15F, "10^15"},
      {0, 5e18F, 1e18F, "10^18"},
      {0, 1e20F, 1e18F, "10^18"},
      {-3e38F, 3.4e38F, 1e36F, "10^36"},
      {0.001F, 0.0042F, 1, ""},
      {-3.5F, 2.25F, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
    // The factor found on entry divides the data, so the one chosen for the previous case must not
    // remain.
    env_.x_axis.scale_factor = 1.0F;
    // The third point lies midway, so that low and high stay the extremes of the data.
    ASSERT_GE(analyze({c.low, c.high, (c.low + c.high) / 2}, {0, 1, 2}), 0);
    const ChartAxis& x = env_.x_axis;
    EXPECT_EQ(x.scale_factor, c.factor);
    EXPECT_EQ(text_of(x.scale_title), c.title);
    // The ends are compared in data units, after multiplying the factor back in: the axis may be
    // wider than the data but never narrower.
    EXPECT_LE(data_end(x.scale_min, x.scale_factor), c.low);
    EXPECT_GE(data_end(x.scale_max, x.scale_factor), c.high);
    EXPECT_TRUE(is_nice(x.tick_interval)) << x.tick_interval;
    EXPECT_GE(std::round(intervals(x)), 4);
    EXPECT_LE(std::round(intervals(x)), 10);
    // The ends are whole multiples of the interval.
    EXPECT_NEAR(std::remainder(x.scale_min, x.tick_interval), 0.0, x.tick_interval * 1e-4);
    // std::remainder measures to the nearest multiple, so an end a hair below a multiple gives a
    // tiny negative value and not almost a whole interval.
    EXPECT_NEAR(std::remainder(x.scale_max, x.tick_interval), 0.0, x.tick_interval * 1e-4);
  }
}

TEST_F(ChartScaleTest, ThousandsForDataUpTo25000) {
  ASSERT_GE(analyze({0, 12500, 25000}, {1, 2, 3}), 0);
  EXPECT_EQ(env_.x_axis.scale_factor, 1000.0F);
  EXPECT_EQ(text_of(env_.x_axis.scale_title), "Thousands");
  // Axis ends are kept in units of the factor, so data up to 25000 needs an end of at least 25.
  EXPECT_GE(env_.x_axis.scale_max, 25.0F);
  EXPECT_EQ(env_.x_axis.scale_min, 0.0F);
}

TEST_F(ChartScaleTest, AutomaticScaleDividesByTheFactorFoundOnEntry) {
  // The program sets 1 before every automatic chart; a stale 1000 would
  // make the library see the data in thousands.
  env_.x_axis.scale_factor = 1000.0F;
  // Divided by 1000 the data runs from 0 to 0.5, which needs no factor. The record then ends with
  // factor 1 and an axis end of 0.5, although the data reaches 500.
  ASSERT_GE(analyze({0, 250, 500}, {1, 2, 3}), 0);
  EXPECT_EQ(env_.x_axis.scale_factor, 1.0F);
  EXPECT_EQ(text_of(env_.x_axis.scale_title), "");
  EXPECT_FLOAT_EQ(env_.x_axis.scale_max, 0.5F);

  env_.x_axis.scale_factor = 1.0F;
  ASSERT_GE(analyze({0, 250, 500}, {1, 2, 3}), 0);
  EXPECT_EQ(env_.x_axis.scale_max, 500.0F);
}

TEST_F(ChartScaleTest, LogRangesAreWholeExponents) {
  struct Case {
    std::vector<float> y;
    float low;
    float high;
  };
  // Exponents are widened outwards: 0.05 and 2000 have logarithms near -1.3 and 3.3, giving -2 to
  // 4. Values of zero or less are passed over, and if none is left the range is 0 to 1. The last
  // case spans 33 decades, too many for steps of 1, so its low end moves from -3 to -5 to suit a
  // coarser step.
  const std::vector<Case> cases{
      {{1, 10, 1000}, 0, 3}, {{0.05F, 2000}, -2, 4}, {{-1, 0, 10, 100}, 1, 2},
      {{5}, 0, 1},           {{0, -3}, 0, 1},        {{1e-3F, 1e30F}, -5, 30},
  };
  // Set once for all cases, which relies on the analysis leaving the range type as it is.
  env_.y_axis.range_type = RANGE_LOG;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y.front());
    const std::vector<float> x(c.y.size(), 1.0F);
    ASSERT_GE(analyze(x, c.y), 0);
    const ChartAxis& y = env_.y_axis;
    EXPECT_EQ(y.scale_min, c.low);
    EXPECT_EQ(y.scale_max, c.high);
    EXPECT_EQ(y.scale_factor, 1.0F);
    EXPECT_EQ(text_of(y.scale_title), "Log 10");
    EXPECT_EQ(y.tick_decimals, 0);
    EXPECT_LE(intervals(y), 10);
    EXPECT_EQ(y.log_base, 10.0F);
  }
}

TEST_F(ChartScaleTest, TypedScalesStandAsTheyAre) {
  ChartAxis& x = env_.x_axis;
  x.autoscale_on = 0;
  x.scale_min = 0;
  x.scale_max = 10;
  x.scale_factor = 2;
  x.tick_interval = 2.5F;
  std::strcpy(x.scale_title.text.data(), "Pairs");
  ChartAxis& y = env_.y_axis;
  y.autoscale_on = 0;
  y.range_type = RANGE_LOG;
  y.scale_min = -1;
  y.scale_max = 2;
  y.scale_factor = 1;
  y.tick_interval = 1;
  std::strcpy(y.scale_title.text.data(), "Decades");
  // x and y refer into env_, which the analysis writes to, so the state before it has to be copied
  // out.
  const ChartAxis x_before = x;
  const ChartAxis y_before = y;
  // The value 500 lies far outside the typed x scale of 0 to 10 times 2. It neither widens the
  // scale nor changes the result from CHART_OK.
  ASSERT_EQ(analyze({1, 500, 3}, {0.5F, 4, 9}), CHART_OK);
  for (const auto& [after, before] : {std::pair{x, x_before}, std::pair{y, y_before}}) {
    EXPECT_EQ(after.scale_min, before.scale_min);
    EXPECT_EQ(after.scale_max, before.scale_max);
    EXPECT_EQ(after.scale_factor, before.scale_factor);
    EXPECT_EQ(after.tick_interval, before.tick_interval);
    EXPECT_EQ(text_of(after.scale_title), text_of(before.scale_title));
  }
  // The number of decimals is still worked out for a typed scale.
  EXPECT_EQ(x.tick_decimals, 1);  // 0.0, 2.5, ... 10.0
}

TEST_F(ChartScaleTest, TypedScalesThatCannotBeDrawnAreCorrected) {
  ChartAxis& x = env_.x_axis;
  x.autoscale_on = 0;
  x.scale_min = 3;
  x.scale_max = 3;
  x.scale_factor = 0;
  x.tick_interval = 0;
  ChartAxis& y = env_.y_axis;
  y.autoscale_on = 0;
  y.scale_min = 0;
  y.scale_max = 1000;
  y.tick_interval = 1e-3F;  // a million ticks
  // One call corrects both axes and reports a single warning. The empty x range is opened around
  // 3, its zero factor becomes 1 and its zero interval a positive one; y gets 1000 / 100 = 10
  // intervals.
  EXPECT_EQ(analyze({3}, {1}), CHART_WARN_CORRECTED);
  EXPECT_LT(x.scale_min, 3.0F);
  EXPECT_GT(x.scale_max, 3.0F);
  EXPECT_EQ(x.scale_factor, 1.0F);
  EXPECT_GT(x.tick_interval, 0.0F);
  EXPECT_EQ(y.tick_interval, 100.0F);
}

TEST_F(ChartScaleTest, ErrorsDrawNothingAndLeaveTheRecordAlone) {
  const std::vector<float> one{1};
  env_.x_axis.autoscale_on = 0;
  env_.x_axis.scale_min = 5;
  ChartEnvironment before;
  // Copied and compared as raw bytes, so that padding between the fields cannot make equal records
  // look different.
  std::memcpy(&before, &env_, sizeof env_);
  const auto unchanged = [&] { return std::memcmp(&before, &env_, sizeof env_) == 0; };

  EXPECT_EQ(chart_scatter(&env_, one.data(), one.data(), 0), CHART_ERR_NO_POINTS);
  EXPECT_TRUE(unchanged());
  EXPECT_EQ(chart_scatter(&env_, nullptr, nullptr, 1), CHART_ERR_NO_POINTS);
  EXPECT_TRUE(unchanged());
  env_.x_axis.scale_max = std::numeric_limits<float>::infinity();
  // The test itself has just changed the record, so the copy to compare with is taken again.
  std::memcpy(&before, &env_, sizeof env_);
  EXPECT_EQ(chart_scatter(&env_, one.data(), one.data(), 1), CHART_ERR_BAD_RANGE);
  EXPECT_TRUE(unchanged());
  // The three failed calls above must not have lit a single pixel. ASSERT stops at the first one
  // instead of reporting each.
  for (const std::uint8_t pixel : video_state().pixels) {
    ASSERT_EQ(pixel, 0);
  }

  // Automatic scaling of values divided by a minute factor found on entry.
  env_.x_axis.scale_max = 5;
  env_.x_axis.autoscale_on = 1;
  env_.x_axis.scale_factor = 1e-38F;
  // 3e38 / 1e-38 is about 3e76, far beyond a float, so no axis end could hold it.
  const std::vector<float> large{3e38F};
  std::memcpy(&before, &env_, sizeof env_);
  EXPECT_EQ(chart_scatter(&env_, large.data(), one.data(), 1), CHART_ERR_BAD_RANGE);
  EXPECT_TRUE(unchanged());

  gfx_set_video_mode(3);
  EXPECT_EQ(chart_scatter(&env_, one.data(), one.data(), 1), CHART_ERR_BAD_MODE);
  EXPECT_TRUE(unchanged());
  // A valid mode is set again before chart_reset(), so that only the lost initialization can cause
  // the next error.
  gfx_set_video_mode(17);
  chart_reset();
  EXPECT_EQ(chart_scatter(&env_, one.data(), one.data(), 1), CHART_ERR_NOT_INITIALIZED);
  EXPECT_TRUE(unchanged());
}

TEST_F(ChartScaleTest, TheChartWindowIsTheScreenAndTheDataWindowLiesInsideIt) {
  for (const std::int16_t mode : {17, 15, 6, 8}) {
    SCOPED_TRACE(mode);
    gfx_set_video_mode(mode);
    // Rebuilt after each change of mode, so that no window from the previous mode is carried over.
    chart_default(&env_, CHART_SCATTER, CHART_POINTS_ONLY);
    ASSERT_EQ(analyze({0, 1}, {0, 1}), CHART_OK);
    VideoConfig config;
    gfx_get_video_config(&config);
    EXPECT_EQ(env_.chart_window.x1, 0);
    EXPECT_EQ(env_.chart_window.y1, 0);
    // Window edges are inclusive and count from 0, so 640 pixels across end at 639.
    EXPECT_EQ(env_.chart_window.x2, config.pixels_across - 1);
    EXPECT_EQ(env_.chart_window.y2, config.pixels_down - 1);
    const ChartWindow& data = env_.data_window;
    EXPECT_GT(data.x1, 0);
    EXPECT_GT(data.y1, 0);
    EXPECT_LT(data.x2, config.pixels_across - 1);
    EXPECT_LT(data.y2, config.pixels_down - 1);
    // Even with labels and ticks beside it, the plotting area must keep over three quarters of the
    // width and half of the height.
    EXPECT_GT(data.x2 - data.x1, config.pixels_across * 3 / 4);
    EXPECT_GT(data.y2 - data.y1, config.pixels_down / 2);
  }
}

// A marker is a small hollow square centred where the data window's linear
// mapping puts the point.
TEST_F(ChartScaleTest, PointsAreDrawnWhereTheDataWindowMapsThem) {
  struct Case {
    std::int16_t log_y;
    float x;
    float y;
  };
  for (const Case& c : {Case{0, 3.0F, 42.0F}, Case{1, 3.0F, 100.0F}}) {
    SCOPED_TRACE(c.log_y);
    chart_default(&env_, CHART_SCATTER, CHART_POINTS_ONLY);
    gfx_set_video_mode(17);
    env_.y_axis.range_type = c.log_y != 0 ? RANGE_LOG : RANGE_LINEAR;
    // The outer two points fix the ranges and the middle one is the point under test.
    const std::vector<float> x{0, c.x, 10};
    const std::vector<float> y{1, c.y, 1000};
    ASSERT_EQ(chart_scatter(&env_, x.data(), y.data(), 3), CHART_OK);
    const ChartWindow& data = env_.data_window;
    // Read after chart_scatter(), which has written the automatic ranges and the data window into
    // the record.
    const double x0 = data_end(env_.x_axis.scale_min, env_.x_axis.scale_factor);
    const double x1 = data_end(env_.x_axis.scale_max, env_.x_axis.scale_factor);
    const double y0 = data_end(env_.y_axis.scale_min, env_.y_axis.scale_factor);
    const double y1 = data_end(env_.y_axis.scale_max, env_.y_axis.scale_factor);
    // The ends of a log axis are exponents, so the value must become one too: 100 gives 2, two
    // thirds of the way from 0 to 3.
    const double y_value = c.log_y != 0 ? std::log10(c.y) : c.y;
    const int px =
        data.x1 + static_cast<int>(std::lround((c.x - x0) / (x1 - x0) * (data.x2 - data.x1)));
    // Measured upwards from the bottom edge, because rows count downwards on the screen.
    const int py =
        data.y2 - static_cast<int>(std::lround((y_value - y0) / (y1 - y0) * (data.y2 - data.y1)));
    EXPECT_EQ(video_pixel(px, py), 0) << "hollow centre";
    // The offsets are the four corners, the middle of the lower side and the middle of the left
    // side of a square 5 pixels wide.
    for (const auto& [dx, dy] : {std::pair{-2, -2}, {2, -2}, {-2, 2}, {2, 2}, {0, 2}, {-2, 0}}) {
      EXPECT_NE(video_pixel(px + dx, py + dy), 0) << dx << "," << dy;
    }
  }
}

TEST_F(ChartScaleTest, GridLinesAreDottedAtTheInnerTicks) {
  env_.x_axis.grid_on = 1;
  env_.y_axis.grid_on = 1;
  const std::vector<float> x{0, 10};
  const std::vector<float> y{0, 10};
  ChartLayout layout;
  // The layout supplies the tick pixels, which chart_scatter() does not return. Both get the same
  // settings and data, so the positions agree.
  ASSERT_EQ(chart_layout(env_, x.data(), y.data(), 2, layout), CHART_OK);
  ASSERT_EQ(chart_scatter(&env_, x.data(), y.data(), 2), CHART_OK);
  const ChartWindow& data = env_.data_window;
  // Index 0 is the tick at the low end, on the frame itself, so the first inner grid line belongs
  // to index 1.
  const int grid_x = layout.x_ticks.at(1);
  int lit = 0;
  for (int y = data.y1 + 1; y < data.y2; ++y) {
    lit += video_pixel(grid_x, y) != 0 ? 1 : 0;
  }
  const int height = data.y2 - data.y1 - 1;
  // A solid line would light nearly every pixel and a missing one hardly any. Over 300 rows the
  // count must lie from 51 to 149.
  EXPECT_GT(lit, height / 6);
  EXPECT_LT(lit, height / 2);
  const int grid_y = layout.y_ticks.at(1);
  lit = 0;
  for (int x = data.x1 + 1; x < data.x2; ++x) {
    lit += video_pixel(x, grid_y) != 0 ? 1 : 0;
  }
  EXPECT_GT(lit, (data.x2 - data.x1) / 6);
  EXPECT_LT(lit, (data.x2 - data.x1) / 2);
}

TEST_F(ChartScaleTest, AnalysisFillsTheRecordAsTheChartDoes) {
  const std::vector<float> x{0, 12500, 25000};
  const std::vector<float> y{-2, 0.5F, 7};
  std::strcpy(env_.y_axis.scale_title.text.data(), "Thousands");  // stale: written anew
  // Copied before the analysis, so that both calls start from the same record, stale title
  // included.
  ChartEnvironment drawn = env_;
  ASSERT_EQ(analyze(x, y), CHART_OK);
  ASSERT_EQ(chart_scatter(&drawn, x.data(), y.data(), 3), CHART_OK);
  EXPECT_EQ(std::memcmp(&drawn, &env_, sizeof env_), 0);

  ChartEnvironment fresh{};
  chart_default(&fresh, CHART_SCATTER, CHART_POINTS_ONLY);
  ASSERT_EQ(chart_analyze_scatter(&fresh, x.data(), y.data(), 3), CHART_OK);
  // The scale title stands above the y axis, so a row reserved for it would push the top of the
  // plotting area down.
  EXPECT_EQ(fresh.data_window.y1, env_.data_window.y1) << "no row kept for the stale title";
}

}  // namespace
