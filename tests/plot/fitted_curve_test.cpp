// The fitted curve, through a recording of its window-coordinate moves and
// lines: sampling from end to end of the x range, domains, log axes, pen up
// outside the y range, the single line of the linear model, and the copy of
// the screen.
#include "plot/fitted_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_recorder.h"
#include "platform/video.h"
#include "tests/plot/plot_work.h"
#include "tests/support/fixture.h"

namespace {

class FittedCurveTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    gfx_set_video_mode(17);
    gfx_get_video_config(&app_state.video_config);
    app_state.screen_image.assign(static_cast<std::size_t>(gfx_image_size(0, 0, 639, 479)), 0);
    ChartWindow& data = chart_environment.data_window;
    data.x1 = 100;
    data.y1 = 50;
    data.x2 = 600;
    data.y2 = 400;
    axes(0, 10, -100, 100);
  }

  static void axes(float x_min, float x_max, float y_min, float y_max) {
    ChartAxis& x = chart_environment.x_axis;
    ChartAxis& y = chart_environment.y_axis;
    x.scale_min = x_min;
    x.scale_max = x_max;
    x.scale_factor = 1;
    y.scale_min = y_min;
    y.scale_max = y_max;
    y.scale_factor = 1;
  }

  static void model(std::int16_t fit_state, std::initializer_list<double> coefficients) {
    app_state.fit_result.fit_state = fit_state;
    app_state.fit_result.coefficients.fill(0.0);
    std::size_t k = 0;
    for (const double c : coefficients) {
      app_state.fit_result.coefficients.at(k++) = c;
    }
    if (fit_state == FIT_POLYNOMIAL) {
      app_state.poly_degree = static_cast<std::uint8_t>(coefficients.size() - 1);
    }
  }

  std::vector<GfxPenCall> draw() {
    std::vector<GfxPenCall> calls;
    gfx_record_pen_calls(&calls);
    draw_fitted_curve();
    gfx_record_pen_calls(nullptr);
    return calls;
  }
};

GfxPenCall move(double x, double y) { return {false, x, y}; }
GfxPenCall line(double x, double y) { return {true, x, y}; }

// The x of every call, and which of them start a new piece.
std::vector<double> xs(const std::vector<GfxPenCall>& calls) {
  std::vector<double> values;
  for (const GfxPenCall& call : calls) {
    values.push_back(call.x);
  }
  return values;
}

std::vector<std::size_t> moves(const std::vector<GfxPenCall>& calls) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!calls[i].line) {
      at.push_back(i);
    }
  }
  return at;
}

TEST_F(FittedCurveTest, SamplesStepsPlusOnePointsFromEndToEnd) {
  model(FIT_EXPONENTIAL, {1.0, 0.1});
  const std::vector<GfxPenCall> calls = draw();
  ASSERT_EQ(calls.size(), 161U);
  EXPECT_EQ(moves(calls), std::vector<std::size_t>{0});
  for (std::size_t k = 0; k < calls.size(); ++k) {
    EXPECT_EQ(calls[k].x, 0.0625 * static_cast<double>(k));
    EXPECT_DOUBLE_EQ(calls[k].y, std::exp(0.1 * calls[k].x));
  }
  EXPECT_EQ(calls.back().x, 10.0);
}

// Ranges where adding up dx ends short of X1 (0 to 1 by tenths) or past it
// (exponents 0 to 4.7 by 160ths, where the curve stopped at 10^4.67, about
// 47 thousand, of 50 thousand): the last sample falls on X1 all the same.
TEST_F(FittedCurveTest, TheLastSampleFallsOnTheEndOfTheRange) {
  struct Case {
    std::int16_t log_x;
    std::int16_t steps;
    float x_max;
    float y_max;
  };
  for (const Case& c : {Case{0, 10, 1.0F, 10.0F}, Case{1, 160, 4.7F, 1e5F}}) {
    SCOPED_TRACE(c.x_max);
    app_state.plot_settings.log_x = c.log_x;
    app_state.plot_settings.steps = c.steps;
    axes(0, c.x_max, 0, c.y_max);
    model(FIT_POLYNOMIAL, {0.0, 1.0});  // y = x
    const std::vector<GfxPenCall> calls = draw();
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(c.steps) + 1);
    EXPECT_EQ(calls.back().x, static_cast<double>(c.x_max));
    const double u = c.log_x != 0 ? std::pow(10.0, static_cast<double>(c.x_max)) : c.x_max;
    EXPECT_DOUBLE_EQ(calls.back().y, u);
  }
}

TEST_F(FittedCurveTest, LogXEvaluatesAtPowersAndDrawsAtExponents) {
  app_state.plot_settings.log_x = 1;
  app_state.plot_settings.steps = 3;
  axes(0, 3, 0, 1000);
  model(FIT_POWER, {1.0, 1.0});  // y = x
  EXPECT_EQ(draw(),
            (std::vector<GfxPenCall>{move(0, 1), line(1, 10), line(2, 100), line(3, 1000)}));
}

TEST_F(FittedCurveTest, LogarithmicModelStartsAtTheFirstSampleAboveZero) {
  app_state.plot_settings.steps = 10;
  axes(-5, 5, -1, 2);
  model(FIT_LOGARITHMIC, {0.0, 1.0});
  const std::vector<GfxPenCall> calls = draw();
  EXPECT_EQ(xs(calls), (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(moves(calls), std::vector<std::size_t>{0});
  EXPECT_DOUBLE_EQ(calls[4].y, std::log(5.0));
}

TEST_F(FittedCurveTest, PolynomialIsDefinedAtZeroWithoutAGap) {
  axes(-10, 10, 0, 110);
  model(FIT_POLYNOMIAL, {5.0, 0.0, 1.0});  // y = x² + 5, 105 at both ends, inside
  const std::vector<GfxPenCall> calls = draw();
  ASSERT_EQ(calls.size(), 161U);
  EXPECT_EQ(moves(calls), std::vector<std::size_t>{0});
  EXPECT_EQ(calls[80], line(0, 5));  // A_0
  EXPECT_EQ(calls.front(), move(-10, 105));
  EXPECT_EQ(calls.back(), line(10, 105));
}

TEST_F(FittedCurveTest, LinearModelIsOneLineToTheWindowEdges) {
  axes(0, 10, 0, 10);
  model(FIT_LINEAR, {0.0, 2.0});  // leaves the y range at x = 5
  EXPECT_EQ(draw(), (std::vector<GfxPenCall>{move(0, 0), line(10, 20)}));
  const ChartWindow& data = chart_environment.data_window;
  EXPECT_NE(video_pixel(data.x1, data.y2), 0);
  EXPECT_NE(video_pixel((data.x1 + data.x2) / 2, data.y1), 0);
  EXPECT_EQ(video_pixel(data.x2, data.y1 - 1), 0);  // clipped at the data window

  // Sampled on a log x axis, it stops at the last sample inside the range.
  app_state.plot_settings.log_x = 1;
  app_state.plot_settings.steps = 10;
  axes(0, 1, 0, 10);
  const std::vector<GfxPenCall> sampled = draw();
  ASSERT_EQ(sampled.size(), 7U);
  EXPECT_EQ(moves(sampled), std::vector<std::size_t>{0});
  EXPECT_NEAR(sampled.back().x, 0.6, 1e-12);
}

TEST_F(FittedCurveTest, LogYBreaksWhereTheModelIsZeroOrBelow) {
  app_state.plot_settings.log_y = 1;
  app_state.plot_settings.steps = 10;
  axes(1, 11, -1, 2);
  model(FIT_POLYNOMIAL, {24.0, -10.0, 1.0});  // (x - 4)(x - 6): 0 at 4 and 6, below between
  const std::vector<GfxPenCall> calls = draw();
  EXPECT_EQ(xs(calls), (std::vector<double>{1, 2, 3, 7, 8, 9, 10, 11}));
  EXPECT_EQ(moves(calls), (std::vector<std::size_t>{0, 3}));
  EXPECT_DOUBLE_EQ(calls[3].y, std::log10(3.0));
}

TEST_F(FittedCurveTest, ALoneValidSampleIsAMoveWithoutALine) {
  app_state.plot_settings.steps = 4;
  axes(-2, 2, -0.5F, 0.5F);
  model(FIT_POLYNOMIAL, {0.0, 0.0, 0.0, 1.0});  // x³: only the 0 at 0 inside the range
  const std::vector<GfxPenCall> calls = draw();
  EXPECT_EQ(calls, (std::vector<GfxPenCall>{move(0, 0)}));
  const ChartWindow& data = chart_environment.data_window;
  for (int y = data.y1; y <= data.y2; ++y) {
    for (int x = data.x1; x <= data.x2; ++x) {
      ASSERT_EQ(video_pixel(x, y), 0);
    }
  }
}

TEST_F(FittedCurveTest, ReversedRangesLeaveOnlyTheLinearLine) {
  axes(10, 0, -100, 100);
  model(FIT_EXPONENTIAL, {1.0, 0.1});
  EXPECT_TRUE(draw().empty());
  model(FIT_LINEAR, {1.0, 2.0});
  EXPECT_EQ(draw(), (std::vector<GfxPenCall>{move(10, 21), line(0, 1)}));
  axes(0, 10, 100, -100);
  model(FIT_EXPONENTIAL, {1.0, 0.1});
  EXPECT_TRUE(draw().empty());
}

TEST_F(FittedCurveTest, NoPositiveStepDrawsNoSampledCurve) {
  model(FIT_EXPONENTIAL, {1.0, 0.1});
  for (const std::int16_t steps : {0, -5}) {
    app_state.plot_settings.steps = steps;
    EXPECT_TRUE(draw().empty()) << steps;
  }
  app_state.plot_settings.steps = 160;
  axes(3, 3, -100, 100);
  EXPECT_TRUE(draw().empty());
  model(FIT_LINEAR, {1.0, 2.0});
  EXPECT_TRUE(draw().empty()) << "no mapping for an axis of width 0";
  // A step too small to move x in its last bits still ends.
  model(FIT_EXPONENTIAL, {1.0, 0.1});
  app_state.plot_settings.steps = 32767;
  axes(1, std::nextafter(1.0F, 2.0F), -100, 100);
  EXPECT_LE(draw().size(), 32769U);
}

TEST_F(FittedCurveTest, EveryPlotEndsWithACopyOfTheScreen) {
  gfx_set_pixel(7, 9);
  gfx_set_viewport(100, 100, 200, 200);
  model(FIT_NONE, {});
  EXPECT_TRUE(draw().empty());
  EXPECT_EQ(gfx_image_get_pixel(app_state.screen_image.data(), 7, 9), 1);
  EXPECT_EQ(gfx_image_get_pixel(app_state.screen_image.data(), 8, 9), 0);

  model(FIT_LINEAR, {0.0, 10.0});
  draw();
  std::vector<std::uint8_t> screen(app_state.screen_image.size());
  gfx_get_image(0, 0, 639, 479, screen.data());
  EXPECT_EQ(app_state.screen_image, screen);
}

// Chart and curve share one mapping: a work whose points lie on its curve
// has a marker centred on each point and the curve through each centre.
TEST_F(FittedCurveTest, TheCurveRunsThroughThePointsOfTheChart) {
  struct Case {
    std::int16_t fit;
    std::int16_t log_y;
    std::vector<float> x;
    std::vector<float> y;
  };
  const std::vector<Case> cases{
      {FIT_LINEAR, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 3, 5, 7, 9, 11, 13, 15}},
      {FIT_POWER, 1, {0.5F, 1, 2, 4, 8, 16}, {0.5F, 1, 2, 4, 8, 16}},  // y = x, log y
  };
  for (const std::int16_t mode : {17, 15, 6, 8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " log y " + std::to_string(c.log_y));
      program_reset();
      PlotWork work;
      work.x = c.x;
      work.y = c.y;
      work.log_y = c.log_y;
      load_work(work);
      model(c.fit, {1.0, c.fit == FIT_LINEAR ? 2.0 : 1.0});
      plot_in_mode(mode);
      const ChartEnvironment& env = chart_environment;
      const ChartWindow& data = env.data_window;
      gfx_set_viewport(data.x1, data.y1, data.x2, data.y2);
      ASSERT_NE(gfx_set_window(1, env.x_axis.scale_min * env.x_axis.scale_factor,
                               env.y_axis.scale_min * env.y_axis.scale_factor,
                               env.x_axis.scale_max * env.x_axis.scale_factor,
                               env.y_axis.scale_max * env.y_axis.scale_factor),
                0);
      std::vector<ViewPoint> centres;
      for (std::size_t i = 0; i < c.x.size(); ++i) {
        const double y = c.log_y != 0 ? std::log10(c.y[i]) : c.y[i];
        const ViewPoint at = gfx_window_to_view(c.x[i], y);
        centres.push_back(
            {static_cast<std::int16_t>(data.x1 + at.x), static_cast<std::int16_t>(data.y1 + at.y)});
      }
      const int half_y = mode == 6 ? 1 : 2;
      for (const ViewPoint& p : centres) {
        EXPECT_NE(video_pixel(p.x - 2, p.y - half_y), 0) << "marker at " << p.x << "," << p.y;
        EXPECT_NE(video_pixel(p.x + 2, p.y + half_y), 0) << "marker at " << p.x << "," << p.y;
      }
      // The curve alone: through each centre, to within the pixel that a
      // line between rounded ends may differ by.
      gfx_clear_screen(GFX_CLEAR_SCREEN);
      draw_fitted_curve();
      for (const ViewPoint& p : centres) {
        const bool lit = video_pixel(p.x, p.y) != 0 || video_pixel(p.x, p.y - 1) != 0 ||
                         video_pixel(p.x, p.y + 1) != 0;
        EXPECT_TRUE(lit) << "curve misses " << p.x << "," << p.y;
      }
    }
  }
}

}  // namespace
