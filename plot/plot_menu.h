// The Plot Information Menu shown before every plot.
#pragma once

void plot_information_menu();
void draw_plot_information_menu();
