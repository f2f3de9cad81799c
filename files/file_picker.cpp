// The file picker: a title, the files that match a wildcard pattern, and an
// entry field for a name, which a click on a listed name fills in.
#include "files/file_picker.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "console/console.h"
#include "console/line_editor.h"
#include "platform/dos_files.h"
#include "platform/gfx/gfx.h"
#include "state/state.h"

namespace {

constexpr int kColumnWidth = 13;   // each listed name
constexpr int kShownNameMax = 12;  // longer names are shown cut
constexpr std::int16_t kFieldWidth = 20;
constexpr std::int16_t kFieldMax = kPickerFieldMax;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

bool has_wildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// Copies text into a name buffer; false (buffer untouched) when it is too long.
bool store_name(char* name, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(kFileNameMax)) {
    return false;
  }
  std::memcpy(name, text.data(), text.size());
  name[text.size()] = '\0';
  return true;
}

// What the screen shows: where the list begins and how many names it holds.
struct PickerScreen {
  TextPosition origin{1, 1};  // text position right after the title
  bool has_list = false;
  int listed = 0;
};

// How many names the screen holds between the list origin and the prompt:
// all of them when the prompt still fits, else whole lines and a line
// saying how many more match.
int names_that_fit(int total, int per_line, int origin_row, int rows) {
  const int lines = (total + per_line - 1) / per_line;
  const int prompt_row = origin_row + lines + 3 + (total % per_line == 0 ? 1 : 0);
  if (prompt_row <= rows) {
    return total;
  }
  return std::max(0, rows - origin_row - 4) * per_line;
}

std::string grid_cell(std::string_view name) {
  std::string text(name.substr(0, kShownNameMax));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32) {
      c = '?';
    }
  }
  text.resize(kColumnWidth, ' ');
  return text;
}

void list_names(DosFindData& found, int shown, int per_line) {
  for (int index = 0; index < shown; ++index) {
    gfx_out_text(grid_cell(found.name));
    if ((index + 1) % per_line == 0) {
      gfx_out_text("\n");
    }
    dos_find_next(&found);
  }
}

PickerScreen show_picker(const char* title, const FileNameParts& pattern, int per_line, int rows) {
  PickerScreen screen;
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  gfx_out_text(title);
  screen.origin = gfx_get_text_position();
  const std::string pattern_text = compose_file_name(pattern);
  DosFindData found;
  if (dos_find_first(pattern_text, &found) == 0) {
    gfx_out_text("Files matching ");
    gfx_out_text(pattern_text);
    gfx_out_text(":\n\n");
    const int total = static_cast<int>(found.matches.size());
    screen.listed = names_that_fit(total, per_line, screen.origin.row, rows);
    screen.has_list = true;
    list_names(found, screen.listed, per_line);
    if (screen.listed < total) {
      std::array<char, 80> more{};
      std::snprintf(more.data(), more.size(),
                    "%d more files match; type a pattern to narrow the list.",
                    total - screen.listed);
      gfx_out_text(more.data());
    }
  } else {
    gfx_out_text("No files matching ");
    gfx_out_text(pattern_text);
  }
  gfx_out_text("\n\nEnter file name: ");
  return screen;
}

// The listed name under the pointer, found by searching again from the
// first match.
std::optional<std::string> clicked_name(const PickerScreen& screen, int per_line,
                                        const std::string& pattern_text) {
  std::uint16_t buttons = 0;
  mouse_get_state(&buttons, &app_state.mouse_x, &app_state.mouse_y);
  const CellPosition cell = mouse_pixel_to_cell(app_state.mouse_x, app_state.mouse_y);
  app_state.mouse_row = cell.row;
  app_state.mouse_column = cell.column;
  const int row_index = cell.row - (screen.origin.row + 2);
  const int column_offset = cell.column - screen.origin.column;
  // The columns right of a line's last name (79 and 80 of six names) hold
  // none: a click there is nothing, not the first name of the next line.
  if (!screen.has_list || row_index < 0 || column_offset < 0 ||
      column_offset / kColumnWidth >= per_line) {
    return std::nullopt;
  }
  const int index = row_index * per_line + column_offset / kColumnWidth;
  if (index >= screen.listed) {
    return std::nullopt;
  }
  DosFindData found;
  if (dos_find_first(pattern_text, &found) != 0) {
    return std::nullopt;
  }
  for (int step = 0; step < index; ++step) {
    if (dos_find_next(&found) != 0) {
      return std::nullopt;
    }
  }
  return found.name;
}

// The name the result would be for a picked name, drive, directory and
// default extension included.
std::string result_for(const FileNameParts& pattern, std::string_view name) {
  std::string result = compose_file_name({pattern.drive, pattern.directory, std::string(name), ""});
  if (split_file_name(result).extension.empty()) {
    result =
        compose_file_name({pattern.drive, pattern.directory, std::string(name), pattern.extension});
  }
  return result;
}

// The field holds at most kFieldMax characters: a longer name that a click
// put there comes back whole as long as the field still holds its start.
std::string field_text(const char* name, const std::string& last_pick) {
  const std::string_view text = name;
  if (last_pick.size() > static_cast<std::size_t>(kFieldMax) &&
      text == std::string_view(last_pick).substr(0, static_cast<std::size_t>(kFieldMax))) {
    return last_pick;
  }
  return std::string(text);
}

}  // namespace

FileNameParts split_file_name(std::string_view path) {
  FileNameParts parts;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  const auto last_separator = std::find_if(path.rbegin(), path.rend(), is_separator);
  const std::size_t directory_length = static_cast<std::size_t>(path.rend() - last_separator);
  parts.directory = std::string(path.substr(0, directory_length));
  path.remove_prefix(directory_length);
  const std::size_t stop = path.rfind('.');
  if (stop != std::string_view::npos) {
    parts.extension = std::string(path.substr(stop));
    path = path.substr(0, stop);
  }
  parts.name = std::string(path);
  return parts;
}

std::string compose_file_name(const FileNameParts& parts) {
  std::string text;
  if (!parts.drive.empty()) {
    text += parts.drive.front();
    text += ':';
  }
  text += parts.directory;
  if (!parts.directory.empty() && !is_separator(parts.directory.back())) {
    text += '\\';
  }
  text += parts.name;
  if (!parts.extension.empty() && parts.extension.front() != '.') {
    text += '.';
  }
  text += parts.extension;
  return text;
}

char* add_default_extension(char* name, const char* extension) {
  FileNameParts parts = split_file_name(name);
  if (parts.extension.empty()) {
    parts.extension = extension;
    store_name(name, compose_file_name(parts));
  }
  return name;
}

char* pick_file(const char* title, char* name, const char* default_extension) {
  FileNameParts pattern{"", "", "*", default_extension};
  VideoConfig config{};
  gfx_get_video_config(&config);
  gfx_set_text_window(1, 1, config.text_rows, config.text_columns);
  const int per_line = std::max(1, config.text_columns / kColumnWidth);
  PickerScreen screen = show_picker(title, pattern, per_line, config.text_rows);
  std::string last_pick;  // the whole name that the last click put in the field
  for (;;) {
    edit_line(name, name, kFieldWidth, kFieldMax, &app_state.last_event);
    std::string typed = field_text(name, last_pick);
    if (app_state.last_event == EVENT_LEFT_CLICK) {
      const std::optional<std::string> picked =
          clicked_name(screen, per_line, compose_file_name(pattern));
      if (!picked || result_for(pattern, *picked).size() > static_cast<std::size_t>(kFileNameMax)) {
        continue;
      }
      if (!same_ignoring_case(*picked, typed)) {
        store_name(name, *picked);
        last_pick = *picked;
        continue;
      }
      typed = *picked;  // a second click on the same name picks it
    } else if (app_state.last_event != EVENT_ENTER) {
      continue;
    } else if (has_wildcard(typed)) {
      pattern = split_file_name(typed);
      last_pick.clear();
      screen = show_picker(title, pattern, per_line, config.text_rows);
      continue;
    }
    store_name(name, compose_file_name({pattern.drive, pattern.directory, typed, ""}));
    break;
  }
  gfx_out_text("\n");
  if (name[0] != '\0') {
    add_default_extension(name, pattern.extension.c_str());
  }
  return name;
}
