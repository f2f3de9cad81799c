// The Plot Information Menu shown before every plot.
#pragma once

void plot_information_menu();
// The menu as it opens, before it waits for a key: with automatic axis
// values on, the chart analysed for them (analyze_chart, which draws the
// menu); otherwise the menu drawn.
void open_plot_information_menu();
void draw_plot_information_menu();
