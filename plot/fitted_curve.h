// The fitted curve drawn over the chart, and the copy of the finished plot.
#pragma once

#include <cstdint>
#include <functional>

void draw_fitted_curve();

// y(u) of a curve at the data's x = u; false where it is undefined.
using CurveAt = std::function<bool(double u, double& y)>;
// Draws `curve` over the finished plot as the fitted curve is sampled (at
// the plot settings' steps, in the chart's window, the pen lifted where it
// is undefined or off the y range), in the line style given, and copies the
// plot into screen_image again. Used for what the batch tool draws beside
// the fitted curve (a confidence band).
void draw_curve_over_plot(const CurveAt& curve, std::uint16_t line_style);
