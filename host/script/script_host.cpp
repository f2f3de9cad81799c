/*
 * Runs a program against a queue of scripted input on a virtual clock. The script methods append
 * to the queue and return the host for chaining; run then attaches the host and calls the program,
 * whose polls arrive in idle. Each poll moves the clock by one millisecond and may hand over an
 * event, and a run that must end is unwound by throwing ScriptStop, which run turns into a
 * ScriptRun. The clock, tones and counters carry over into a later run on the same host.
 */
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
  // With `exited` and `hung` both false, the script was used up and the program went on waiting
  // for input.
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
  // The precision argument bounds the print, as a string_view need not end in a null byte.
  std::fprintf(stderr, "script host: unknown key name \"%.*s\"\n", static_cast<int>(name.size()),
               name.data());
  std::abort();
}

}  // namespace

namespace {

// A gesture waits for 20 polls for input, counted from the start of the
// script and from each event; the rest of a gesture goes at the next idle
// (its timing is the script's own pauses); no event is ever dropped.
InputPacing script_pacing(std::uint32_t gesture_polls) {
  InputPacing pacing;
  pacing.gesture_polls = gesture_polls;
  pacing.follow_polls = 0;
  pacing.capacity = SIZE_MAX;
  pacing.merge_moves = false;
  return pacing;
}

}  // namespace

ScriptHost::ScriptHost() : events_(script_pacing(20)) {
  events_.wait_from_now();
  // The hook holds `this`, so the host must stay at its address while the queue can call it.
  events_.set_drop_hook([this] { ++drops_; });
}

void ScriptHost::set_quiet_polls(std::uint32_t polls) { events_.set_pacing(script_pacing(polls)); }

void ScriptHost::set_between_events_hook(std::function<void()> hook) {
  between_events_ = std::move(hook);
  // The hook has two callers: the queue, before a gesture, and idle, when the run settles. The
  // member is passed because `hook` has been moved from.
  events_.set_before_gesture(between_events_);
}

ScriptHost::~ScriptHost() {
  // An exception other than ScriptStop leaves run before it detaches, so the host may still be
  // attached here; a different host attached since is left alone.
  if (pc_host() == this) {
    pc_attach_host(nullptr);
  }
}

ScriptHost& ScriptHost::key_event(Keystroke key, std::uint8_t shift) {
  events_.key(key, shift);
  return *this;
}

ScriptHost& ScriptHost::buttons_event(std::uint16_t buttons, std::int16_t x, std::int16_t y,
                                      std::uint8_t shift) {
  events_.buttons(buttons, {x, y}, shift);
  return *this;
}

ScriptHost& ScriptHost::key(std::uint8_t character, std::uint8_t scan_code, std::uint8_t shift) {
  return key_event({character, scan_code}, shift);
}

ScriptHost& ScriptHost::type(std::string_view text) {
  for (const char byte : text) {
    const auto c = static_cast<std::uint8_t>(byte);
    std::optional<PcKeystroke> stroke;
    // Bytes are taken singly, so CR LF gives two Enters here, unlike in pasted_keystrokes.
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

ScriptHost& ScriptHost::paste(std::string_view text) {
  events_.begin_paste();
  type(text);
  events_.end_paste();
  return *this;
}

ScriptHost& ScriptHost::press(std::string_view name) {
  std::uint8_t shift = 0;
  // Prefixes may come in any order, and their bits add up: "Ctrl+Shift+F1" and "Shift+Ctrl+F1"
  // give the same shift state.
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
  // The length test leaves a plain "F" to the letter branch, and the digit test ensures that atoi
  // sees nothing but digits.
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
  // A lower-case letter such as "a" ends here too, since just 'A' to 'Z' match above.
  if (!stroke) {
    unknown_key(name);
  }
  return key(stroke->key.character, stroke->key.scan_code, stroke->shift_state);
}

std::uint16_t ScriptHost::buttons_after_queue() const {
  // A script is usually queued before it runs, so the state to build on is that of the last queued
  // event, not the driver's present one. From no buttons held, mouse_down(0), mouse_down(1) and
  // mouse_up(0) queue 0x01, 0x03 and 0x02.
  return events_.last_queued_buttons().value_or(mouse_driver_buttons());
}

ScriptHost& ScriptHost::mouse_move(std::int16_t x, std::int16_t y) {
  events_.move({x, y});
  return *this;
}

ScriptHost& ScriptHost::mouse_down(int button, std::int16_t x, std::int16_t y, std::uint8_t shift) {
  return buttons_event(static_cast<std::uint16_t>(buttons_after_queue() | (1U << button)), x, y,
                       shift);
}

ScriptHost& ScriptHost::mouse_up(int button, std::int16_t x, std::int16_t y) {
  return buttons_event(static_cast<std::uint16_t>(buttons_after_queue() & ~(1U << button)), x, y,
                       0);
}

ScriptHost& ScriptHost::click(std::int16_t x, std::int16_t y, int button) {
  mouse_down(button, x, y);
  pause(kClickHoldMs);
  return mouse_up(button, x, y);
}

ScriptHost& ScriptHost::click_cell(int row, int column, int button) {
  // A cell is 8 by 8 driver units, and adding 4 aims at its middle: row 3, column 10 gives x = 76,
  // y = 20.
  return click(static_cast<std::int16_t>((column - 1) * 8 + 4),
               static_cast<std::int16_t>((row - 1) * 8 + 4), button);
}

ScriptHost& ScriptHost::chord_cell(int row, int column) {
  const auto x = static_cast<std::int16_t>((column - 1) * 8 + 4);
  const auto y = static_cast<std::int16_t>((row - 1) * 8 + 4);
  // One event carries both buttons, where two mouse_down calls would queue two. The release event
  // sets the whole state to 0, so it also lets go of any other button held.
  buttons_event(0x03, x, y, 0);
  pause(kClickHoldMs);
  return buttons_event(0, x, y, 0);
}

ScriptHost& ScriptHost::pause(std::int64_t ms) {
  events_.pause(ms);
  return *this;
}

void ScriptHost::idle(IdleKind kind) {
  ++idle_count_;
  // Time passes per poll, whatever its kind. A program that loops without polling stops the clock,
  // and then neither limit below can end the run.
  ++now_ms_;
  events_.poll(kind);
  // A pause is waited out before the quiet time starts.
  const std::int64_t quiet_ms = now_ms_ - std::max(last_event_ms_, events_.paused_until_ms());
  // Tested before delivery, so events still waiting do not prevent it. During a scripted pause
  // quiet_ms is negative, so a long pause does not count as a hang.
  if (quiet_ms >= hang_ms_) {
    throw ScriptStop{false, 0, true};
  }
  if (!events_.empty()) {
    if (events_.hand_over(now_ms_)) {
      last_event_ms_ = now_ms_;
    }
    return;
  }
  // Other kinds of idle do not settle the run, so a program busy with a timed wait goes on until
  // it polls for input or reaches the hang limit.
  if (kind == IdleKind::kInput && quiet_ms >= settle_ms_) {
    if (between_events_) {
      between_events_();
    }
    throw ScriptStop{false, 0, false};
  }
}

void ScriptHost::speaker(bool on, std::uint32_t frequency_hz) {
  // Any call ends the tone still sounding, so a change of pitch needs no off between. On at 100
  // ms, on at 150 and off at 200 record the spans 100 to 150 and 150 to 200; a second off changes
  // nothing.
  if (!tones_.empty() && tones_.back().end_ms < 0) {
    tones_.back().end_ms = now_ms_;
  }
  if (on) {
    tones_.push_back({now_ms_, -1, frequency_hz});
  }
}

std::uint32_t ScriptHost::time_of_day_cs() {
  // Ten milliseconds make a hundredth of a second, and 8640000 of those make a day, so the time
  // wraps to 0 at midnight.
  return static_cast<std::uint32_t>((time_of_day_start_cs_ + now_ms_ / 10) % 8640000);
}

void ScriptHost::exit(int code) { throw ScriptStop{true, code, false}; }

ScriptRun ScriptHost::run(const std::function<void()>& program) {
  ScriptRun result;
  // The clock is not set back between runs, so without this the time since an earlier run's last
  // event would count as quiet.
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
  // Converted after all cells are gathered; glyphs outside ASCII take several bytes, so the result
  // can be longer than `length`.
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
  // Rows and columns count from 1 here and from 0 in video_cell.
  return video_cell(row - 1, column - 1).character;
}

std::uint8_t ScriptHost::cell_attribute(int row, int column) {
  return video_cell(row - 1, column - 1).attribute;
}
