// The main menu screen and its partial redraws.
#pragma once

void draw_main_menu();
void draw_point_count();
void draw_plot_type_column();
