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
#include "platform/pc_keyboard.h"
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

struct NamedKey {
  std::string_view name;
  PcKey key;
};

constexpr std::array<NamedKey, 15> kNamedKeys{{{"Enter", PcKey::kEnter},
                                               {"Esc", PcKey::kEscape},
                                               {"Tab", PcKey::kTab},
                                               {"Backspace", PcKey::kBackspace},
                                               {"Space", PcKey::kSpace},
                                               {"Up", PcKey::kUp},
                                               {"Down", PcKey::kDown},
                                               {"Left", PcKey::kLeft},
                                               {"Right", PcKey::kRight},
                                               {"Home", PcKey::kHome},
                                               {"End", PcKey::kEnd},
                                               {"PgUp", PcKey::kPageUp},
                                               {"PgDn", PcKey::kPageDown},
                                               {"Ins", PcKey::kInsert},
                                               {"Del", PcKey::kDelete}}};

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
    std::optional<PcKeystroke> stroke;
    switch (c) {
      case '\r':
      case '\n':
        stroke = pc_named_key(PcKey::kEnter, 0);
        break;
      case '\t':
        stroke = pc_named_key(PcKey::kTab, 0);
        break;
      case '\b':
        stroke = pc_named_key(PcKey::kBackspace, 0);
        break;
      case 0x1B:
        stroke = pc_named_key(PcKey::kEscape, 0);
        break;
      default:
        stroke = pc_character_key(cp437_to_unicode(c), 0);
        break;
    }
    if (stroke) {
      key(stroke->key.character, stroke->key.scan_code, stroke->shift_state);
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
  std::optional<PcKeystroke> stroke;
  if (name.size() >= 2 && name[0] == 'F' &&
      name.substr(1).find_first_not_of("0123456789") == std::string_view::npos) {
    stroke = pc_function_key(std::atoi(std::string(name.substr(1)).c_str()), shift);
  } else if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
    stroke = pc_character_key(static_cast<char32_t>(name[0]), shift);
  } else {
    for (const NamedKey& named : kNamedKeys) {
      if (named.name == name) {
        stroke = pc_named_key(named.key, shift);
      }
    }
  }
  if (!stroke) {
    unknown_key(name);
  }
  return key(stroke->key.character, stroke->key.scan_code, stroke->shift_state);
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
