// The main menu loop: the pointer over three columns of items, the key table,
// the mouse hit test, and the actions of every item.
#include "app/main_menu.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_offer.h"
#include "app/main_cycle.h"
#include "app/main_screen.h"
#include "app/start_file.h"
#include "console/console.h"
#include "console/field_numbers.h"
#include "console/line_editor.h"
#include "console/speaker.h"
#include "data/data_table.h"
#include "files/data_file.h"
#include "files/file_picker.h"
#include "files/pcx.h"
#include "fit/fit_driver.h"
#include "platform/dos.h"
#include "platform/gfx/gfx.h"
#include "plot/graphics_mode.h"
#include "state/state.h"

namespace {

// What a step of the loop leads to: the next step, the loop's first step
// with the event in hand, or back to the main cycle for a plot.
enum class Flow : std::uint8_t { kNext, kRestart, kLeave };

constexpr std::int16_t kDataColumn = 0;
constexpr std::int16_t kPlotTypeColumn = 1;
constexpr std::int16_t kCommandBar = 2;

constexpr std::int16_t kClearItem = 0;
constexpr std::int16_t kCountItem = 1;
constexpr std::int16_t kEditItem = 2;

constexpr std::int16_t kPlotItem = 0;
constexpr std::int16_t kViewItem = 1;
constexpr std::int16_t kSaveItem = 2;
constexpr std::int16_t kRetrieveItem = 3;
constexpr std::int16_t kSavePcxItem = 4;
constexpr std::int16_t kRetrievePcxItem = 5;
constexpr std::int16_t kQuitItem = 6;

// The last item of a column; the plot-type column's follows its list.
std::int16_t last_item(std::int16_t column) {
  if (column == kPlotTypeColumn) {
    return static_cast<std::int16_t>(plot_type_count() - 1);
  }
  return column == kDataColumn ? kEditItem : kQuitItem;
}

// Pointer places on row 25, and the columns of the words a click selects.
constexpr std::int16_t kCommandRow = 25;
constexpr std::array<std::int16_t, 7> kCommandPointer{8, 15, 22, 29, 40, 52, 67};
struct ColumnRange {
  std::int16_t first;
  std::int16_t last;
};
constexpr std::array<ColumnRange, 7> kCommandWords{
    {{9, 12}, {16, 19}, {23, 26}, {30, 37}, {41, 48}, {53, 64}, {68, 71}}};

constexpr std::int16_t kFieldWidth = 11;
// The degree field, after "(x) Polynomial    Degree = " on its row.
constexpr std::int16_t kDegreeColumn = 69;
constexpr std::int16_t kFieldMaxLength = 20;
constexpr std::uint8_t kMaxDegree = 9;
constexpr std::uint16_t kBeepMs = 100;
constexpr std::uint16_t kBeepHz = 1600;

// The name the file commands offer to the picker and get back from it; kept
// from one file command to the next until the menu is left for a plot, with
// the kind of file it was last used for and whether reading it failed.
std::array<char, 81> file_name{};
FileKind file_kind = FileKind::kData;
bool file_unread = false;

void keep_file_name(const std::string& name) {
  std::snprintf(file_name.data(), file_name.size(), "%s", name.c_str());
}

// Puts the kept name, made fit for a command on files of `kind`, into the
// buffer that the picker offers.
void offer_file_name(FileKind kind, bool saves) {
  keep_file_name(offered_file_name({file_name.data(), file_kind, file_unread}, kind, saves));
}

// After a command on files of `kind` with the name the picker gave.
void remember_file_kind(FileKind kind, bool read_failed) {
  file_kind = kind;
  file_unread = read_failed;
}

bool have_screen_image() { return app_state.graphics_mode != 0 && !app_state.screen_image.empty(); }

void draw_pointer(std::int16_t row, std::int16_t column) {
  gfx_set_text_position(row, column);
  constexpr std::array<char, 1> kPointer{MARKER_POINTER};
  gfx_out_text(std::string_view(kPointer.data(), kPointer.size()));
}

void clear_column(std::int16_t first_row, std::int16_t last_row, std::int16_t column) {
  gfx_set_text_window(first_row, column, last_row, column);
  gfx_clear_screen(GFX_CLEAR_WINDOW);
  gfx_set_text_window(1, 1, 25, 80);
}

void erase_pointers() {
  clear_column(3, 6, 1);
  clear_column(3, 24, 41);
  for (const std::int16_t column : kCommandPointer) {
    gfx_set_text_position(kCommandRow, column);
    gfx_out_text(" ");
  }
}

void write_number(unsigned value) {
  auto& text = app_state.scratch_text;
  std::snprintf(text.data(), text.size(), "%u", value);
}

void edit_field(std::int16_t row, std::int16_t column) {
  auto& text = app_state.scratch_text;
  gfx_set_text_position(row, column);
  edit_line(text.data(), text.data(), kFieldWidth, kFieldMaxLength, &app_state.last_event);
}

void release_points() {
  app_state.data.x_values = std::vector<float>();
  app_state.data.y_values = std::vector<float>();
}

[[noreturn]] void out_of_memory_stop() {
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  gfx_out_text("Not enough memory");
  release_points();
  app_state.data.point_count = 0;
  std::int16_t scratch = 0;
  get_event(EVENT_FLUSH_WAIT, &scratch, &scratch);
  restore_screen_at_exit();
  dos_exit(1);
}

bool resize_values(std::vector<float>& values, std::size_t count) {
  if (count > values.size() && !dos_heap_available(count * sizeof(float))) {
    return false;
  }
  try {
    values.resize(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Both arrays to `count` values, the points up to the smaller count kept and
// the new ones 0; a count of 0 releases them.
void resize_points(std::uint16_t count) {
  DataSet& data = app_state.data;
  if (count == 0) {
    release_points();
  } else {
    if (!resize_values(data.x_values, count) || !resize_values(data.y_values, count)) {
      out_of_memory_stop();
    }
    for (std::size_t i = data.point_count; i < count; ++i) {
      data.x_values[i] = 0.0F;
      data.y_values[i] = 0.0F;
    }
  }
  data.point_count = count;
}

void show_points() {
  const DataSet& data = app_state.data;
  show_data_table(data.x_values.data(), data.y_values.data(), data.point_count, 1);
}

// The count field: edited again until it holds a count the table can take.
// The count is the low 16 bits of the number typed, so 65541 is 5 and a
// negative number mostly lands above 1500.
Flow edit_point_count() {
  std::uint16_t count = 0;
  do {
    write_number(app_state.data.point_count);
    edit_field(5, 26);
    count = static_cast<std::uint16_t>(field_integer(app_state.scratch_text.data()));
  } while (count > kMaxPoints);
  if (count != app_state.data.point_count) {
    resize_points(count);
    draw_point_count();
    show_points();
  } else {
    draw_point_count();  // the field may hold another spelling of the count
  }
  if (app_state.last_event == EVENT_ENTER && app_state.data.point_count > 0) {
    app_state.menu_item[kDataColumn] = kEditItem;
    app_state.last_event = EVENT_SPACE;
  }
  return Flow::kRestart;
}

void ask_for_count() {
  app_state.menu_column = kDataColumn;
  app_state.menu_item[kDataColumn] = kCountItem;
  app_state.last_event = EVENT_NONE;
}

Flow data_column_action() {
  std::int16_t& item = app_state.menu_item[kDataColumn];
  item = std::min(item, last_item(kDataColumn));
  draw_pointer(static_cast<std::int16_t>(item + 4), 1);
  const bool activated = app_state.last_event == EVENT_SPACE;
  DataSet& data = app_state.data;
  switch (item) {
    case kClearItem:
      if (!activated) {
        return Flow::kNext;
      }
      data.point_count = 0;
      draw_point_count();
      show_points();
      item = kCountItem;
      return Flow::kRestart;
    case kCountItem:
      return edit_point_count();
    default:
      if (!activated || data.point_count == 0) {
        return Flow::kNext;
      }
      edit_data_points(data.x_values.data(), data.y_values.data(), data.point_count);
      run_fit();
      return Flow::kRestart;
  }
}

Flow edit_polynomial_degree() {
  app_state.fit_type = FIT_POLYNOMIAL;
  app_state.fit_result.fit_state = FIT_POLYNOMIAL;
  draw_plot_type_column();
  const std::int16_t row = plot_type_row(FIT_POLYNOMIAL);
  draw_pointer(row, 41);
  write_number(app_state.poly_degree);
  edit_field(row, kDegreeColumn);
  const auto degree = static_cast<std::uint8_t>(field_integer(app_state.scratch_text.data()));
  app_state.poly_degree = std::min(degree, kMaxDegree);
  // The field shows the degree in use, not the text typed.
  constexpr std::string_view kBlankField = "           ";
  static_assert(kBlankField.size() == kFieldWidth);
  gfx_set_text_position(row, kDegreeColumn);
  gfx_out_text(kBlankField);
  draw_plot_type_column();
  run_fit();
  if (app_state.last_event == EVENT_ENTER) {
    app_state.last_event = EVENT_NONE;
  }
  return Flow::kRestart;
}

Flow plot_type_action() {
  std::int16_t& item = app_state.menu_item[kPlotTypeColumn];
  item = std::min(item, last_item(kPlotTypeColumn));
  draw_pointer(static_cast<std::int16_t>(kPlotTypeRow + item), 41);
  if (app_state.last_event != EVENT_SPACE) {
    return Flow::kNext;
  }
  const FitType kind = plot_type_code(static_cast<std::size_t>(item));
  if (kind == FIT_POLYNOMIAL) {
    return edit_polynomial_degree();
  }
  app_state.fit_type = kind;
  if (kind != FIT_BEST) {
    app_state.fit_result.fit_state = kind;
  }
  run_fit();
  draw_plot_type_column();
  return Flow::kNext;
}

// Waits for one key or button on a graphics screen, then back to text.
void wait_then_text_mode() {
  std::int16_t scratch = 0;
  get_event(EVENT_FLUSH_WAIT, &scratch, &scratch);
  gfx_set_video_mode(GFX_TEXT_C80);
  gfx_wrap_on(0);
}

void view_last_image() {
  if (have_screen_image()) {
    if (select_graphics_mode() != 0) {
      gfx_put_image(0, 0, app_state.screen_image.data(), GFX_GPSET);
    }
    wait_then_text_mode();
  }
  draw_main_menu();
}

void save_file() {
  offer_file_name(FileKind::kData, true);
  pick_file("Save to File:\n\n", file_name.data(), kDataFileExtension);
  if (file_name[0] != '\0') {
    save_data_file(file_name.data());
    remember_file_kind(FileKind::kData, false);
  }
  draw_main_menu();
}

void retrieve_file() {
  offer_file_name(FileKind::kData, false);
  pick_file("Retrieve from File:\n\n", file_name.data(), kDataFileExtension);
  if (file_name[0] != '\0') {
    remember_file_kind(FileKind::kData, retrieve_data_file(file_name.data()) != 0);
  }
  run_fit();
  draw_main_menu();
}

void save_pcx() {
  if (!have_screen_image()) {
    return;
  }
  offer_file_name(FileKind::kImage, true);
  pick_file("Save to File (PCX format):\n\n", file_name.data(), kPcxExtension);
  if (file_name[0] != '\0') {
    remember_file_kind(FileKind::kImage, false);
  }
  if (file_name[0] != '\0' && select_graphics_mode() != 0) {
    gfx_put_image(0, 0, app_state.screen_image.data(), GFX_GPSET);
    if (pcx_save(file_name.data(), nullptr, 0) != 0) {
      gfx_out_text("Error saving file.\n");
      std::int16_t scratch = 0;
      get_event(EVENT_FLUSH_WAIT, &scratch, &scratch);
    }
    gfx_set_video_mode(GFX_TEXT_C80);
    gfx_wrap_on(0);
  }
  draw_main_menu();
}

void retrieve_pcx() {
  if (!have_screen_image()) {
    return;
  }
  offer_file_name(FileKind::kImage, false);
  pick_file("Retrieve from File (PCX format):\n\n", file_name.data(), kPcxExtension);
  if (file_name[0] != '\0') {
    remember_file_kind(FileKind::kImage, false);
  }
  if (file_name[0] != '\0' && select_graphics_mode() != 0) {
    if (pcx_load(file_name.data(), 0, 0, GFX_GPSET, nullptr, 0) != 0) {
      remember_file_kind(FileKind::kImage, true);
      gfx_out_text("Error retrieving file.\n");
    } else {
      const VideoConfig& config = app_state.video_config;
      gfx_get_image(0, 0, static_cast<std::int16_t>(config.pixels_across - 1),
                    static_cast<std::int16_t>(config.pixels_down - 1),
                    app_state.screen_image.data());
    }
    wait_then_text_mode();
  }
  draw_main_menu();
}

void run_command(std::int16_t item) {
  switch (item) {
    case kViewItem:
      view_last_image();
      break;
    case kSaveItem:
      save_file();
      break;
    case kRetrieveItem:
      retrieve_file();
      break;
    case kSavePcxItem:
      save_pcx();
      break;
    case kRetrievePcxItem:
      retrieve_pcx();
      break;
    case kQuitItem:
      dos_exit(0);
    default:
      break;
  }
}

Flow command_bar_action() {
  std::int16_t& item = app_state.menu_item[kCommandBar];
  item = std::min(item, last_item(kCommandBar));
  const bool activated = app_state.last_event == EVENT_SPACE;
  if (item == kPlotItem) {
    draw_pointer(kCommandRow, kCommandPointer[kPlotItem]);
    if (!activated) {
      return Flow::kNext;
    }
    if (app_state.data.point_count == 0) {
      ask_for_count();
      return Flow::kRestart;
    }
    return Flow::kLeave;
  }
  if (activated) {
    run_command(item);
  }
  draw_pointer(kCommandRow, kCommandPointer.at(static_cast<std::size_t>(item)));
  return Flow::kNext;
}

Flow act_on_column() {
  switch (app_state.menu_column) {
    case kDataColumn:
      return data_column_action();
    case kPlotTypeColumn:
      return plot_type_action();
    default:
      return command_bar_action();
  }
}

void select_command(std::int16_t item) {
  app_state.menu_column = kCommandBar;
  app_state.menu_item[kCommandBar] = item;
  app_state.last_event = EVENT_SPACE;
}

// Where a left click fell: an item of one of the three columns, activated,
// or only the column.
void hit_test() {
  const CellPosition at = locate_left_press();
  const std::int16_t row = at.row;
  const std::int16_t column = at.column;
  if (row == kCommandRow) {
    app_state.menu_column = kCommandBar;
    for (std::size_t item = 0; item < kCommandWords.size(); ++item) {
      if (column >= kCommandWords[item].first && column <= kCommandWords[item].last) {
        select_command(static_cast<std::int16_t>(item));
      }
    }
    return;
  }
  const bool left_half = column <= 40;
  // The data column's area reaches over the table, the plot types' one row
  // below their list (that row takes the last item).
  const std::int16_t last_row = left_half ? 19 : 11;
  if (row < 3 || row > last_row) {
    return;
  }
  const std::int16_t menu = left_half ? kDataColumn : kPlotTypeColumn;
  app_state.menu_column = menu;
  if (row >= 4) {
    app_state.menu_item[static_cast<std::size_t>(menu)] = static_cast<std::int16_t>(row - 4);
    app_state.last_event = EVENT_SPACE;
  }
}

void move_item(std::int16_t step) {
  std::int16_t& item = app_state.menu_item.at(static_cast<std::size_t>(app_state.menu_column));
  item = std::max<std::int16_t>(0, static_cast<std::int16_t>(item + step));
}

// The key table: moves the pointer, turns shortcuts and Enter into Space,
// asks for a plot, or sounds the tone for a code it does not know.
Flow translate_event() {
  EventCode& event = app_state.last_event;
  std::int16_t& column = app_state.menu_column;
  switch (event) {
    case EVENT_NONE:
    case EVENT_SPACE:
    case EVENT_ESC:
      break;
    case EVENT_TAB:
      column = static_cast<std::int16_t>((column + 1) % 3);
      break;
    case EVENT_SHIFT_TAB:
      column = static_cast<std::int16_t>((column + 2) % 3);
      break;
    case EVENT_ENTER:
      event = EVENT_SPACE;
      break;
    case EVENT_F2:
      column = kDataColumn;
      break;
    case EVENT_F3:
      column = kPlotTypeColumn;
      break;
    case EVENT_F8:
      column = kCommandBar;
      break;
    case EVENT_UP:
    case EVENT_LEFT:
      move_item(-1);
      break;
    case EVENT_DOWN:
    case EVENT_RIGHT:
      move_item(1);
      break;
    case EVENT_CTRL_ENTER:
    case EVENT_CTRL_P:
    case EVENT_RIGHT_CLICK:
      if (app_state.data.point_count > 0) {
        return Flow::kLeave;
      }
      ask_for_count();
      return Flow::kRestart;
    case EVENT_CTRL_Q:
      select_command(kQuitItem);
      break;
    case EVENT_CTRL_R:
      select_command(kRetrieveItem);
      break;
    case EVENT_CTRL_S:
      select_command(kSaveItem);
      break;
    case EVENT_CTRL_V:
      select_command(kViewItem);
      break;
    case EVENT_LEFT_CLICK:
      hit_test();
      break;
    default:
      beep_tone(kBeepMs, kBeepHz);
      break;
  }
  return Flow::kNext;
}

void read_event() {
  const bool mouse = app_state.mouse_present != 0;
  if (mouse) {
    mouse_show();
  }
  app_state.last_event = get_event(EVENT_FLUSH_WAIT, &app_state.mouse_x, &app_state.mouse_y);
  if (mouse) {
    mouse_hide();
  }
}

}  // namespace

void main_menu() {
  keep_file_name(name_that_fits(take_start_file_name()));  // a FILE opened at start, offered once
  remember_file_kind(FileKind::kData, false);
  app_state.last_event = EVENT_NONE;
  gfx_set_video_mode(GFX_TEXT_C80);
  gfx_wrap_on(0);
  if (app_state.mouse_present != 0) {
    mouse_set_position(0, 0);
  }
  draw_main_menu();
  for (;;) {
    erase_pointers();
    Flow flow = translate_event();
    if (flow == Flow::kNext) {
      flow = act_on_column();
    }
    if (flow == Flow::kLeave) {
      return;
    }
    if (flow == Flow::kNext) {
      read_event();
    }
  }
}
