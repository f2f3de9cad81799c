// Random input for the whole program and the properties that must hold
// between any two events; shared by the program fuzz target and the
// random-session test.
//
// A gesture is one event for the program: a named key of the screens' key
// tables (and a few keys that no table names), a typed character, a raw
// keystroke, a click of any button anywhere on the screen, both buttons
// together, a drag, a pause. Typed characters never include the separators
// of directories (\ /), so every name typed into the file picker stays in
// the current directory or names a drive, which the callers leave unset.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_screen.h"
#include "core/fit_models.h"
#include "host/script/script_host.h"
#include "platform/bios_keyboard.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_internal.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "state/state.h"

// One of six displays for a session, by `choice` modulo 6: every mode, EGA
// alone, CGA alone, Hercules alone, no graphics, or every mode with the "cga"
// argument (spelt `cga`) added to `arguments`.
inline void choose_display(unsigned choice, std::vector<const char*>& arguments, const char* cga) {
  switch (choice % 6) {
    case 1:
      pc_accept_modes({GFX_EGA_MONO});
      break;
    case 2:
      pc_accept_modes({GFX_CGA_HIRES});
      break;
    case 3:
      pc_accept_modes({GFX_HERC_MONO});
      break;
    case 4:
      pc_accept_modes({});
      break;
    case 5:
      arguments.push_back(cga);
      break;
    default:
      break;
  }
}

inline constexpr std::array<std::string_view, 44> kProgramKeys{
    "Enter",  "Esc",      "Tab",    "Shift+Tab", "Backspace",  "Space",      "Up",
    "Down",   "Left",     "Right",  "Home",      "End",        "PgUp",       "PgDn",
    "Ins",    "Del",      "F2",     "F3",        "F8",         "Ctrl+Enter", "Ctrl+P",
    "Ctrl+R", "Ctrl+S",   "Ctrl+V", "Ctrl+Left", "Ctrl+Right", "Ctrl+Home",  "Ctrl+End",
    "Enter",  "Enter",    "Down",   "Up",        "Tab",        "Esc",        "F1",
    "F10",    "Shift+F1", "Alt+X",  "Ctrl+A",    "Ctrl+Up",    "Ctrl+PgDn",  "Alt+F4",
    "Ctrl+Q", "Shift+Tab"};
// Ctrl+Q, the last but one, ends the program: left out where sessions should
// run long.
inline constexpr std::size_t kKeysWithoutQuit = kProgramKeys.size() - 2;

// A character that a person could type into a field: mostly what numbers
// and names are made of, sometimes any code from 32 to 255 but the
// directory separators.
inline std::uint8_t typed_character(std::uint32_t kind, std::uint32_t code) {
  constexpr std::string_view kCommon = "0123456789.-+eE*?VNTPCXvntpcx FIT PLOT A:";
  if (kind < 3) {
    return static_cast<std::uint8_t>(kCommon[code % kCommon.size()]);
  }
  auto c = static_cast<std::uint8_t>(32 + code % 224);
  if (c == '\\' || c == '/') {
    c = '_';
  }
  return c;
}

// Driver coordinates of a point in a text cell (1-based), in the text modes
// of the menus.
inline std::int16_t cell_x(std::uint32_t column, std::uint32_t offset) {
  return static_cast<std::int16_t>((column - 1) * 8 + offset % 8);
}
inline std::int16_t cell_y(std::uint32_t row, std::uint32_t offset) {
  return static_cast<std::int16_t>((row - 1) * 8 + offset % 8);
}

// Adds one gesture to the script. `pick(n)` gives a number from 0 to n - 1;
// each pick is a statement of its own, so that the same numbers give the
// same script whatever the compiler.
template <typename Pick>
void add_random_gesture(ScriptHost& host, Pick&& pick, bool allow_quit = true) {
  const std::uint32_t kind = pick(32);
  const auto row = [&] { return 1 + pick(25); };
  const auto column = [&] { return 1 + pick(80); };
  if (kind < 10) {
    host.press(kProgramKeys[pick(allow_quit ? kProgramKeys.size() : kKeysWithoutQuit)]);
  } else if (kind < 18) {
    const std::uint32_t character_kind = pick(4);
    const auto c = static_cast<char>(typed_character(character_kind, pick(256)));
    host.type(std::string_view(&c, 1));
  } else if (kind < 24) {
    const std::uint32_t r = row();
    const std::uint32_t c = column();
    const std::int16_t x = cell_x(c, pick(8));
    const std::int16_t y = cell_y(r, pick(8));
    host.click(x, y, 0);
  } else if (kind == 24 || kind == 25) {
    const std::uint32_t r = row();
    const std::uint32_t c = column();
    host.click(cell_x(c, 4), cell_y(r, 4), kind == 24 ? 1 : 2);
  } else if (kind < 28) {
    const std::uint32_t r = row();
    host.chord_cell(static_cast<int>(r), static_cast<int>(column()));
  } else if (kind == 28) {
    const std::uint32_t r = row();
    const std::uint32_t c = column();
    const std::uint32_t r2 = row();
    const std::uint32_t c2 = column();
    const std::uint32_t hold_ms = pick(200);
    host.mouse_down(0, cell_x(c, 4), cell_y(r, 4))
        .pause(hold_ms)
        .mouse_move(cell_x(c2, 4), cell_y(r2, 4))
        .mouse_up(0, cell_x(c2, 4), cell_y(r2, 4));
  } else if (kind == 29) {
    const std::uint32_t r = row();
    const std::uint32_t c = column();
    const auto shift = static_cast<std::uint8_t>(1U << pick(4));
    const auto button = static_cast<int>(pick(2));
    host.mouse_down(button, cell_x(c, 4), cell_y(r, 4), shift)
        .pause(10)
        .mouse_up(0, cell_x(c, 4), cell_y(r, 4))
        .mouse_up(1, cell_x(c, 4), cell_y(r, 4));
  } else if (kind == 30) {
    host.pause(pick(300));
  } else {
    // Any keystroke: a character or an extended key with any shift state.
    const std::uint32_t character = pick(4) == 0 ? typed_character(3, pick(256)) : 0;
    const auto scan = static_cast<std::uint8_t>(pick(256));
    const auto shift = static_cast<std::uint8_t>(pick(16));
    host.key(static_cast<std::uint8_t>(character), scan, shift);
  }
}

// What must hold between any two events; empty when it does, else what broke.
inline std::string broken_program_invariant() {
  const DataSet& data = app_state.data;
  if (data.point_count > kMaxPoints) {
    return "point_count " + std::to_string(data.point_count) + " above 1500";
  }
  if (data.point_count > 0 &&
      (data.x_values.size() < data.point_count || data.y_values.size() < data.point_count)) {
    return "point arrays hold fewer values than point_count";
  }
  if (data.x_values.size() != data.y_values.size()) {
    return "point arrays of different sizes";
  }
  const std::array<std::int16_t, 3> kLastItem{2, static_cast<std::int16_t>(plot_type_count() - 1),
                                              6};
  if (app_state.menu_column < 0 || app_state.menu_column > 2) {
    return "menu_column " + std::to_string(app_state.menu_column);
  }
  for (std::size_t column = 0; column < kLastItem.size(); ++column) {
    const std::int16_t item = app_state.menu_item[column];
    if (item < 0 || item > kLastItem[column]) {
      return "menu_item[" + std::to_string(column) + "] " + std::to_string(item);
    }
  }
  const std::int16_t state = app_state.fit_result.fit_state;
  if (state != FIT_NONE && fit_model_row(state) == nullptr) {
    return "fit_state " + std::to_string(state);
  }
  if (app_state.poly_degree > 9) {
    return "poly_degree " + std::to_string(app_state.poly_degree);
  }
  if (!is_fit_kind(app_state.fit_type)) {
    return "fit_type " + std::to_string(app_state.fit_type);
  }
  // View, Save-PCX and Retrieve-PCX copy the whole graphics screen into it.
  const VideoConfig& config = app_state.video_config;
  if (app_state.graphics_mode != 0 && !app_state.screen_image.empty() &&
      (config.mode != app_state.graphics_mode ||
       app_state.screen_image.size() !=
           static_cast<std::size_t>(
               gfx_image_size_for(config.pixels_across, config.pixels_down, config.planes)))) {
    return "screen_image does not hold the screen of mode " +
           std::to_string(app_state.graphics_mode);
  }
  const GfxState& gfx = gfx_state();
  const VideoState& video = video_state();
  if (gfx.window_top != 0 || gfx.window_left != 0 || gfx.window_bottom != video.text_rows - 1 ||
      gfx.window_right != video.text_columns - 1) {
    return "text window rows " + std::to_string(gfx.window_top + 1) + "-" +
           std::to_string(gfx.window_bottom + 1) + ", columns " +
           std::to_string(gfx.window_left + 1) + "-" + std::to_string(gfx.window_right + 1) +
           " between events";
  }
  return {};
}
