// The fitted curve drawn over the chart, and the copy of the finished plot.
#pragma once

void draw_fitted_curve();
