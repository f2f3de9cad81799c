// The main menu screen: header, data column, point table, plot-type column,
// fit boxes and command bar, and the two partial redraws the commands use.
#include "app/main_screen.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "console/events.h"
#include "data/data_table.h"
#include "fit/fit_driver.h"
#include "platform/gfx/gfx.h"
#include "state/state.h"

namespace {

constexpr const char* kTitle = "Quorvex  1.12";
constexpr const char* kAttribution = "Curve fitting and plotting";

struct ScreenText {
  std::int16_t row;
  std::int16_t column;
  std::string_view text;
};

constexpr std::array<ScreenText, 7> kCommandBar{{{25, 2, "<F8>   Plot"},
                                                 {25, 16, "View"},
                                                 {25, 23, "Save"},
                                                 {25, 30, "Retrieve"},
                                                 {25, 41, "Save-PCX"},
                                                 {25, 53, "Retrieve-PCX"},
                                                 {25, 68, "Quit"}}};

// The plot-type items from row 4, with the fit_type code each one marks.
struct PlotTypeItem {
  std::string_view text;
  FitType fit_type;
};
constexpr std::array<PlotTypeItem, 7> kPlotTypes{{{") Linear", FIT_LINEAR},
                                                  {") Exponential", FIT_EXPONENTIAL},
                                                  {") Logarithmic", FIT_LOGARITHMIC},
                                                  {") Power", FIT_POWER},
                                                  {") Polynomial    Degree = ", FIT_POLYNOMIAL},
                                                  {") Best Fit Curve", FIT_BEST},
                                                  {") None", FIT_NONE}}};

void write_at(std::int16_t row, std::int16_t column, std::string_view text) {
  gfx_set_text_position(row, column);
  gfx_out_text(text);
}

void draw_header() {
  auto& text = app_state.scratch_text;
  std::snprintf(text.data(), text.size(), "%-40s%40s", kTitle, kAttribution);
  write_at(1, 1, text.data());
}

void draw_data_column() {
  write_at(3, 5, "<F2> Data:");
  write_at(4, 2, "Clear Data Points");
  draw_point_count();
  write_at(6, 2, "Edit Data Points");
}

void draw_plot_type_item(std::size_t index) {
  const PlotTypeItem& item = kPlotTypes.at(index);
  const auto row = static_cast<std::int16_t>(4 + index);
  const char mark = app_state.fit_type == item.fit_type ? RADIO_MARK : ' ';
  const std::array<char, 2> opening{'(', mark};
  write_at(row, 42, std::string_view(opening.data(), opening.size()));
  gfx_out_text(item.text);
  if (item.fit_type == FIT_POLYNOMIAL) {
    auto& text = app_state.scratch_text;
    std::snprintf(text.data(), text.size(), "%u", static_cast<unsigned>(app_state.poly_degree));
    gfx_out_text(text.data());
  }
}

void draw_command_bar() {
  for (const ScreenText& word : kCommandBar) {
    write_at(word.row, word.column, word.text);
  }
}

}  // namespace

void draw_main_menu() {
  gfx_set_text_window(1, 1, 25, 80);
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  draw_header();
  draw_data_column();
  draw_data_table_frame();
  const DataSet& data = app_state.data;
  show_data_table(data.x_values.data(), data.y_values.data(), data.point_count, 1);
  draw_plot_type_column();
  show_equation_form();
  const FitResult& fit = app_state.fit_result;
  show_fit_result(fit.coefficients.data(), fit.fit_state,
                  static_cast<std::int16_t>(app_state.poly_degree + 1));
  draw_command_bar();
}

void draw_point_count() {
  constexpr std::string_view kBlanks = "                                      ";
  static_assert(kBlanks.size() == 38);
  write_at(5, 2, kBlanks);
  auto& text = app_state.scratch_text;
  std::snprintf(text.data(), text.size(), "Number of Data Points = %u",
                static_cast<unsigned>(app_state.data.point_count));
  write_at(5, 2, text.data());
}

void draw_plot_type_column() {
  write_at(3, 45, "<F3> Plot Type:");
  for (std::size_t index = 0; index < kPlotTypes.size(); ++index) {
    draw_plot_type_item(index);
  }
}
