// The main menu screen: header, data column, point table, plot-type column,
// fit boxes and command bar, and the two partial redraws the commands use.
#include "app/main_screen.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "console/events.h"
#include "core/fit_models.h"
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

// Columns must agree with kCommandPointer and kCommandWords in the menu: "<F8>   Plot" from column
// 2 puts Plot at 9 to 12, leaving column 8 for its pointer.
constexpr std::array<ScreenText, 7> kCommandBar{{{25, 2, "<F8>   Plot"},
                                                 {25, 16, "View"},
                                                 {25, 23, "Save"},
                                                 {25, 30, "Retrieve"},
                                                 {25, 41, "Save-PCX"},
                                                 {25, 53, "Retrieve-PCX"},
                                                 {25, 68, "Quit"}}};

// The items after the models, which are not one model each.
struct PlotTypeItem {
  std::string_view name;
  FitType fit_type;
};
// Order matters: an item number minus the model count indexes this array, so best fit follows the
// last model directly.
constexpr std::array<PlotTypeItem, 2> kOtherKinds{
    {{"Best Fit Curve", FIT_BEST}, {"None", FIT_NONE}}};

void write_at(std::int16_t row, std::int16_t column, std::string_view text) {
  gfx_set_text_position(row, column);
  gfx_out_text(text);
}

void draw_header() {
  auto& text = app_state.scratch_text;
  // Two 40-character fields fill the 80-column row, the title flush left and the other text flush
  // right.
  std::snprintf(text.data(), text.size(), "%-40s%40s", kTitle, kAttribution);
  write_at(1, 1, text.data());
}

void draw_data_column() {
  write_at(3, 5, "<F2> Data:");
  write_at(4, 2, "Clear Data Points");
  draw_point_count();
  write_at(6, 2, "Edit Data Points");
}

// "(", the radio mark, ") " and the name: a model's with a capital, the
// polynomial's followed by its degree.
void draw_plot_type_item(std::size_t item) {
  const FitType kind = plot_type_code(item);
  const char mark = app_state.fit_type == kind ? RADIO_MARK : ' ';
  // These two characters have no terminating zero, so the view below carries their length; column
  // 41 stays free for the menu's pointer.
  const std::array<char, 2> opening{'(', mark};
  write_at(static_cast<std::int16_t>(kPlotTypeRow + item), 42,
           std::string_view(opening.data(), opening.size()));
  gfx_out_text(") ");
  const FitModelRow* model = fit_model_row(kind);
  if (model == nullptr) {
    // A kind without a model row comes after the models, so the first such item gives index 0
    // here.
    gfx_out_text(kOtherKinds.at(item - fit_models().size()).name);
    return;
  }
  // Capitalizing works on a copy, leaving the model table's name as it is.
  std::string name(model->name);
  name.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(name.front())));
  gfx_out_text(name);
  if (kind == FIT_POLYNOMIAL) {
    // The name starts at column 46; "Polynomial" ends at 55 and these 13 characters at 68, so the
    // degree lands on column 69, where the menu edits it.
    gfx_out_text("    Degree = ");
    auto& text = app_state.scratch_text;
    // This overwrites scratch_text, so an edited field must be read before the column is redrawn.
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

std::size_t plot_type_count() { return fit_models().size() + kOtherKinds.size(); }

FitType plot_type_code(std::size_t item) {
  const std::span<const FitModelRow> models = fit_models();
  if (item < models.size()) {
    return static_cast<FitType>(models[item].fit_state);
  }
  // Past the end of the list, at() throws instead of reading beyond the array.
  return kOtherKinds.at(item - models.size()).fit_type;
}

std::int16_t plot_type_row(FitType kind) {
  for (std::size_t item = 0; item < plot_type_count(); ++item) {
    if (plot_type_code(item) == kind) {
      return static_cast<std::int16_t>(kPlotTypeRow + item);
    }
  }
  return kPlotTypeRow;
}

void draw_main_menu() {
  // The full window comes first, so that the rows and columns below count from the screen's
  // corner.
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
  // A polynomial has one coefficient more than its degree: degree 2 passes 3.
  show_fit_result(fit.coefficients.data(), fit.fit_state,
                  static_cast<std::int16_t>(app_state.poly_degree + 1));
  draw_command_bar();
}

void draw_point_count() {
  constexpr std::string_view kBlanks = "                                      ";
  static_assert(kBlanks.size() == 38);
  // Blanks columns 2 to 39 first, or going from 1500 to 7 would leave "500" behind. The
  // 24-character label then puts the number at column 26, where the menu edits it.
  write_at(5, 2, kBlanks);
  auto& text = app_state.scratch_text;
  std::snprintf(text.data(), text.size(), "Number of Data Points = %u",
                static_cast<unsigned>(app_state.data.point_count));
  write_at(5, 2, text.data());
}

// Overwrites in place without blanking, so longer text typed in the degree field must be cleared
// by the caller beforehand.
void draw_plot_type_column() {
  write_at(3, 45, "<F3> Plot Type:");
  for (std::size_t item = 0; item < plot_type_count(); ++item) {
    draw_plot_type_item(item);
  }
}
