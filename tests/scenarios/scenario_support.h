// Helpers for the scenario tests of the main menu and the point editor.
//
// The script host hands the program one event per poll, a millisecond
// apart, and every field edit empties the keyboard buffer when it opens and
// when it closes, as the program does for a person at the keys. A script
// therefore leaves a moment after each key, as a hand does.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "host/script/script_host.h"

inline constexpr std::int64_t kKeyGapMs = 10;

// Typed text, one key at a time.
inline ScriptHost& type_keys(ScriptHost& host, std::string_view text) {
  for (const char c : text) {
    host.type(std::string_view(&c, 1)).pause(kKeyGapMs);
  }
  return host;
}

// Named keys ("Enter", "F3", "Ctrl+P", ...), one at a time.
inline ScriptHost& press_keys(ScriptHost& host, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    host.press(name).pause(kKeyGapMs);
  }
  return host;
}

// A click on a 1-based text cell held for a moment, so that the button is
// down over a few of the program's polls.
inline ScriptHost& press_cell(ScriptHost& host, int row, int column, int button = 0) {
  const auto x = static_cast<std::int16_t>((column - 1) * 8 + 4);
  const auto y = static_cast<std::int16_t>((row - 1) * 8 + 4);
  return host.mouse_down(button, x, y).pause(20).mouse_up(button, x, y).pause(kKeyGapMs);
}
