#include "host/script/script_host.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/bios_keyboard.h"
#include "platform/cp437.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"
#include "platform/video.h"

namespace {

// Thrown through the program to end a run; nothing in the program catches it.
struct ScriptStop {
  bool exited;
  int exit_code;
  bool hung;
};

// A click holds its button this long, so that the program's next look at the
// buttons finds it held.
constexpr std::int64_t kClickHoldMs = 10;

// PC scan codes of the printable ASCII characters on a US keyboard, and
// whether Shift is held for them.
struct KeyCap {
  std::uint8_t scan_code;
  bool shifted;
};

std::optional<KeyCap> key_cap(std::uint8_t c) {
  static constexpr std::string_view kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                               "\\zxcvbnm,./"};
  static constexpr std::string_view kShiftedRows[] = {"!@#$%^&*()_+", "QWERTYUIOP{}",
                                                      "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static constexpr std::array<std::uint8_t, 4> kFirstScan{0x02, 0x10, 0x1E, 0x2B};
  if (c == ' ') {
    return KeyCap{0x39, false};
  }
  for (std::size_t row = 0; row < 4; ++row) {
    for (const bool shifted : {false, true}) {
      const std::string_view keys = shifted ? kShiftedRows[row] : kRows[row];
      const auto at = keys.find(static_cast<char>(c));
      if (at != std::string_view::npos) {
        return KeyCap{static_cast<std::uint8_t>(kFirstScan[row] + at), shifted};
      }
    }
  }
  return std::nullopt;
}

struct NamedKey {
  std::string_view name;
  std::uint8_t character;
  std::uint8_t scan_code;
};

constexpr std::array<NamedKey, 16> kNamedKeys{{{"Enter", 0x0D, 0x1C},
                                               {"Esc", 0x1B, 0x01},
                                               {"Tab", 0x09, 0x0F},
                                               {"Backspace", 0x08, 0x0E},
                                               {"Space", 0x20, 0x39},
                                               {"Up", 0, 0x48},
                                               {"Down", 0, 0x50},
                                               {"Left", 0, 0x4B},
                                               {"Right", 0, 0x4D},
                                               {"Home", 0, 0x47},
                                               {"End", 0, 0x4F},
                                               {"PgUp", 0, 0x49},
                                               {"PgDn", 0, 0x51},
                                               {"Ins", 0, 0x52},
                                               {"Del", 0, 0x53},
                                               {"F11", 0, 0x85}}};

// Ctrl with a grey key gives its own scan code.
constexpr std::array<NamedKey, 9> kCtrlKeys{{{"Enter", 0x0A, 0x1C},
                                             {"Left", 0, 0x73},
                                             {"Right", 0, 0x74},
                                             {"End", 0, 0x75},
                                             {"PgDn", 0, 0x76},
                                             {"Home", 0, 0x77},
                                             {"PgUp", 0, 0x84},
                                             {"Up", 0, 0x8D},
                                             {"Down", 0, 0x91}}};

[[noreturn]] void unknown_key(std::string_view name) {
  std::fprintf(stderr, "script host: unknown key name \"%.*s\"\n", static_cast<int>(name.size()),
               name.data());
  std::abort();
}

}  // namespace

ScriptHost::ScriptHost() = default;

ScriptHost::~ScriptHost() {
  if (pc_host() == this) {
    pc_attach_host(nullptr);
  }
}

ScriptHost& ScriptHost::add(Event event) {
  events_.push_back(event);
  return *this;
}

ScriptHost& ScriptHost::key(std::uint8_t character, std::uint8_t scan_code, std::uint8_t shift) {
  Event event{Kind::kKey};
  event.character = character;
  event.scan_code = scan_code;
  event.shift = shift;
  return add(event);
}

ScriptHost& ScriptHost::type(std::string_view text) {
  for (const char byte : text) {
    const auto c = static_cast<std::uint8_t>(byte);
    switch (c) {
      case '\r':
      case '\n':
        key(0x0D, 0x1C);
        continue;
      case '\t':
        key(0x09, 0x0F);
        continue;
      case '\b':
        key(0x08, 0x0E);
        continue;
      case 0x1B:
        key(0x1B, 0x01);
        continue;
      default:
        break;
    }
    const std::optional<KeyCap> cap = key_cap(c);
    if (cap) {
      key(c, cap->scan_code, cap->shifted ? BIOS_SHIFT_LEFT : 0);
    } else {
      key(c, 0);  // typed on the numeric pad with Alt held
    }
  }
  return *this;
}

ScriptHost& ScriptHost::press(std::string_view name) {
  std::uint8_t shift = 0;
  for (;;) {
    if (name.starts_with("Shift+")) {
      shift |= BIOS_SHIFT_LEFT;
      name.remove_prefix(6);
    } else if (name.starts_with("Ctrl+")) {
      shift |= BIOS_SHIFT_CTRL;
      name.remove_prefix(5);
    } else if (name.starts_with("Alt+")) {
      shift |= BIOS_SHIFT_ALT;
      name.remove_prefix(4);
    } else {
      break;
    }
  }
  const bool ctrl = (shift & BIOS_SHIFT_CTRL) != 0;
  const bool alt = (shift & BIOS_SHIFT_ALT) != 0;
  const bool shifted = (shift & BIOS_SHIFT_LEFT) != 0;
  // Function keys F1..F10: Alt, Ctrl and Shift each move them to their own block.
  if (name.size() >= 2 && name[0] == 'F' &&
      name.substr(1).find_first_not_of("0123456789") == std::string_view::npos) {
    const int number = std::atoi(std::string(name.substr(1)).c_str());
    if (number >= 1 && number <= 10) {
      const int base = alt ? 0x68 : ctrl ? 0x5E : shifted ? 0x54 : 0x3B;
      return key(0, static_cast<std::uint8_t>(base + number - 1), shift);
    }
    if (number == 11 || number == 12) {
      return key(0, static_cast<std::uint8_t>(0x85 + number - 11), shift);
    }
    unknown_key(name);
  }
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
    const auto cap = key_cap(static_cast<std::uint8_t>(name[0] - 'A' + 'a'));
    if (ctrl) {
      return key(static_cast<std::uint8_t>(name[0] - 'A' + 1), cap->scan_code, shift);
    }
    if (alt) {
      return key(0, cap->scan_code, shift);
    }
    return key(static_cast<std::uint8_t>(name[0]), cap->scan_code, shift | BIOS_SHIFT_LEFT);
  }
  if (name == "Tab" && shifted && !ctrl && !alt) {
    return key(0, 0x0F, shift);
  }
  if (ctrl) {
    for (const NamedKey& named : kCtrlKeys) {
      if (named.name == name) {
        return key(named.character, named.scan_code, shift);
      }
    }
  }
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == name) {
      return key(alt && named.character != 0 ? 0 : named.character, named.scan_code, shift);
    }
  }
  unknown_key(name);
}

std::uint16_t ScriptHost::buttons_after_queue() const {
  for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
    if (it->kind == Kind::kButtons) {
      return it->buttons;
    }
  }
  return mouse_driver_buttons();
}

ScriptHost& ScriptHost::mouse_move(std::int16_t x, std::int16_t y) {
  Event event{Kind::kMove};
  event.x = x;
  event.y = y;
  return add(event);
}

ScriptHost& ScriptHost::mouse_down(int button, std::int16_t x, std::int16_t y, std::uint8_t shift) {
  Event event{Kind::kButtons};
  event.x = x;
  event.y = y;
  event.shift = shift;
  event.buttons = static_cast<std::uint16_t>(buttons_after_queue() | (1U << button));
  return add(event);
}

ScriptHost& ScriptHost::mouse_up(int button, std::int16_t x, std::int16_t y) {
  Event event{Kind::kButtons};
  event.x = x;
  event.y = y;
  event.buttons = static_cast<std::uint16_t>(buttons_after_queue() & ~(1U << button));
  return add(event);
}

ScriptHost& ScriptHost::click(std::int16_t x, std::int16_t y, int button) {
  mouse_down(button, x, y);
  pause(kClickHoldMs);
  return mouse_up(button, x, y);
}

ScriptHost& ScriptHost::click_cell(int row, int column, int button) {
  return click(static_cast<std::int16_t>((column - 1) * 8 + 4),
               static_cast<std::int16_t>((row - 1) * 8 + 4), button);
}

ScriptHost& ScriptHost::chord_cell(int row, int column) {
  const auto x = static_cast<std::int16_t>((column - 1) * 8 + 4);
  const auto y = static_cast<std::int16_t>((row - 1) * 8 + 4);
  Event down{Kind::kButtons};
  down.x = x;
  down.y = y;
  down.buttons = 0x03;
  add(down);
  pause(kClickHoldMs);
  Event up = down;
  up.buttons = 0;
  return add(up);
}

ScriptHost& ScriptHost::pause(std::int64_t ms) {
  Event event{Kind::kPause};
  event.pause_ms = ms;
  return add(event);
}

bool ScriptHost::deliver_next() {
  const Event event = events_.front();
  if (event.kind == Kind::kKey && bios_key_count() > 0) {
    return false;  // one key at a time, as a person types
  }
  if (between_events_ && starts_gesture(event)) {
    between_events_();
  }
  switch (event.kind) {
    case Kind::kKey:
      bios_set_shift_state(event.shift);
      bios_key_push({event.character, event.scan_code});
      break;
    case Kind::kMove:
      mouse_driver_move(event.x, event.y);
      break;
    case Kind::kButtons:
      bios_set_shift_state(event.shift);
      mouse_driver_move(event.x, event.y);
      mouse_driver_set_buttons(event.buttons);
      break;
    case Kind::kPause:
      due_ms_ = now_ms_ + event.pause_ms;
      break;
  }
  events_.pop_front();
  last_event_ms_ = now_ms_;
  return true;
}

bool ScriptHost::starts_gesture(const Event& event) {
  if (event.kind == Kind::kKey) {
    return true;
  }
  return event.kind == Kind::kButtons && mouse_driver_buttons() == 0 && event.buttons != 0;
}

void ScriptHost::idle(IdleKind kind) {
  ++idle_count_;
  ++now_ms_;
  if (kind == IdleKind::kInput) {
    ++quiet_polls_;
  }
  // A pause is waited out before the quiet time starts.
  const std::int64_t quiet_ms = now_ms_ - std::max(last_event_ms_, due_ms_);
  if (quiet_ms >= hang_ms_) {
    throw ScriptStop{false, 0, true};
  }
  if (!events_.empty()) {
    const Event& next = events_.front();
    const bool pause = next.kind == Kind::kPause;
    if (now_ms_ >= due_ms_ && (quiet_polls_ >= quiet_polls_needed_ || !starts_gesture(next))) {
      if (deliver_next() && !pause) {
        quiet_polls_ = 0;
      }
    }
    return;
  }
  if (kind == IdleKind::kInput && quiet_ms >= settle_ms_) {
    if (between_events_) {
      between_events_();
    }
    throw ScriptStop{false, 0, false};
  }
}

void ScriptHost::speaker(bool on, std::uint32_t frequency_hz) {
  if (!tones_.empty() && tones_.back().end_ms < 0) {
    tones_.back().end_ms = now_ms_;
  }
  if (on) {
    tones_.push_back({now_ms_, -1, frequency_hz});
  }
}

std::uint32_t ScriptHost::time_of_day_cs() {
  return static_cast<std::uint32_t>((time_of_day_start_cs_ + now_ms_ / 10) % 8640000);
}

void ScriptHost::exit(int code) { throw ScriptStop{true, code, false}; }

ScriptRun ScriptHost::run(const std::function<void()>& program) {
  ScriptRun result;
  last_event_ms_ = now_ms_;
  pc_attach_host(this);
  try {
    program();
    result.returned = true;
  } catch (const ScriptStop& stop) {
    result.exited = stop.exited;
    result.exit_code = stop.exit_code;
    result.hung = stop.hung;
  }
  pc_attach_host(nullptr);
  return result;
}

std::string ScriptHost::text_at(int row, int column, int length) {
  std::string bytes;
  for (int i = 0; i < length; ++i) {
    bytes.push_back(static_cast<char>(cell_byte(row, column + i)));
  }
  return cp437_to_utf8(bytes);
}

std::string ScriptHost::row_text(int row) { return text_at(row, 1, kTextColumns); }

std::vector<std::string> ScriptHost::screen_lines() {
  std::vector<std::string> lines;
  for (int row = 1; row <= kTextRows; ++row) {
    lines.push_back(row_text(row));
  }
  return lines;
}

std::uint8_t ScriptHost::cell_byte(int row, int column) {
  return video_cell(row - 1, column - 1).character;
}

std::uint8_t ScriptHost::cell_attribute(int row, int column) {
  return video_cell(row - 1, column - 1).attribute;
}
