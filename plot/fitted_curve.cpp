// The fitted curve over the scatter chart, in the chart's own coordinates
// (the curve of the model table's row), and the copy of the finished plot
// into screen_image.
#include "plot/fitted_curve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/fit_models.h"
#include "platform/chart/chart.h"
#include "platform/gfx/gfx.h"
#include "state/state.h"

namespace {

struct WindowBounds {
  double x0;
  double y0;
  double x1;
  double y1;
};

// The data values at the axis ends (exponents on a log axis), each the
// product of the two floats of the record.
WindowBounds window_bounds() {
  const ChartAxis& x = chart_environment.x_axis;
  const ChartAxis& y = chart_environment.y_axis;
  return {static_cast<double>(x.scale_min) * static_cast<double>(x.scale_factor),
          static_cast<double>(y.scale_min) * static_cast<double>(y.scale_factor),
          static_cast<double>(x.scale_max) * static_cast<double>(x.scale_factor),
          static_cast<double>(y.scale_max) * static_cast<double>(y.scale_factor)};
}

const double* coefficients() { return app_state.fit_result.coefficients.data(); }

// The highest power of the polynomial, as far as the coefficients hold.
int curve_degree() { return std::min<int>(app_state.poly_degree, kMaxCoefficients - 1); }

// The model's value at u; false outside its domain or when it cannot be
// represented.
bool model_value(const FitModelRow& model, double u, double& y) {
  return model.curve(coefficients(), curve_degree(), u, y) && !std::isnan(y);
}

// The single line of a straight-line model on linear axes, clipped by the
// viewport.
void draw_straight_line(const FitModelRow& model, const WindowBounds& w) {
  double y0 = 0.0;
  double y1 = 0.0;
  model.curve(coefficients(), curve_degree(), w.x0, y0);
  model.curve(coefficients(), curve_degree(), w.x1, y1);
  gfx_moveto_w(w.x0, y0);
  gfx_lineto_w(w.x1, y1);
}

// Samples the model at the steps + 1 interval ends X0 + k dx, the last on X1
// itself (a running sum of dx may end short of X1 or just past it, and so
// lose the curve's last piece); a sample that is undefined or outside the
// y range lifts the pen.
void draw_sampled_curve(const CurveAt& value, const WindowBounds& w) {
  const PlotSettings& settings = app_state.plot_settings;
  const double dx = (w.x1 - w.x0) / settings.steps;
  if (settings.steps < 1 || !(dx > 0.0) || !std::isfinite(dx)) {
    return;  // no positive step: nothing to sample
  }
  bool pen_up = true;
  for (long k = 0; k <= settings.steps; ++k) {
    const double x = k == settings.steps ? w.x1 : w.x0 + static_cast<double>(k) * dx;
    const double u = settings.log_x != 0 ? std::pow(10.0, x) : x;
    double y = 0.0;
    bool valid = value(u, y);
    if (valid && settings.log_y != 0) {
      valid = y > 0.0;
      y = valid ? std::log10(y) : y;
    }
    if (!valid || y < w.y0 || y > w.y1) {
      pen_up = true;
    } else if (pen_up) {
      gfx_moveto_w(x, y);
      pen_up = false;
    } else {
      gfx_lineto_w(x, y);
    }
  }
}

// The chart's data window as the viewport, the axis ranges as its window;
// false when an axis has width 0 (no mapping, no curve).
bool set_chart_window(const WindowBounds& w) {
  const ChartWindow& data = chart_environment.data_window;
  gfx_set_viewport(data.x1, data.y1, data.x2, data.y2);
  return gfx_set_window(1, w.x0, w.y0, w.x1, w.y1) != 0;
}

void draw_curve(const FitModelRow& model) {
  const WindowBounds w = window_bounds();
  if (!set_chart_window(w)) {
    return;
  }
  const PlotSettings& settings = app_state.plot_settings;
  if (model.straight_line && settings.log_x == 0 && settings.log_y == 0) {
    draw_straight_line(model, w);
  } else {
    draw_sampled_curve([&model](double u, double& y) { return model_value(model, u, y); }, w);
  }
}

void copy_screen() {
  const auto right = static_cast<std::int16_t>(app_state.video_config.pixels_across - 1);
  const auto bottom = static_cast<std::int16_t>(app_state.video_config.pixels_down - 1);
  gfx_set_viewport(0, 0, right, bottom);
  if (right < 0 || bottom < 0) {
    return;
  }
  const std::int32_t size = gfx_image_size(0, 0, right, bottom);
  if (app_state.screen_image.size() < static_cast<std::size_t>(size)) {
    return;  // no copy was allocated for this screen
  }
  gfx_get_image(0, 0, right, bottom, app_state.screen_image.data());
}

}  // namespace

void draw_fitted_curve() {
  if (const FitModelRow* model = fit_model_row(app_state.fit_result.fit_state)) {
    draw_curve(*model);
  }
  copy_screen();
}

void draw_curve_over_plot(const CurveAt& curve, std::uint16_t line_style) {
  const WindowBounds w = window_bounds();
  if (set_chart_window(w)) {
    const std::uint16_t style = gfx_get_line_style();
    gfx_set_line_style(line_style);
    draw_sampled_curve(curve, w);
    gfx_set_line_style(style);
  }
  copy_screen();
}
