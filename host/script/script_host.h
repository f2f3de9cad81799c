// The script host: the real program with no device at all. Input comes from
// a script of timed events, time is virtual (a wait costs no wall time), and
// tests read back the text screen, the graphics screen, the tones sounded and
// the exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/input/input_queue.h"
#include "platform/host.h"

struct ScriptTone {
  std::int64_t start_ms;
  std::int64_t end_ms;  // -1 while it sounds
  std::uint32_t frequency_hz;
};

struct ScriptRun {
  bool exited = false;  // the program called exit
  int exit_code = 0;
  bool returned = false;  // the function given to run() returned
  bool hung = false;      // the program polled far past the end of the script
};

class ScriptHost final : public Host {
 public:
  ScriptHost();
  ~ScriptHost() override;

  // --- The script -------------------------------------------------------
  // A keystroke as the BIOS delivers it, with the shift state held for it.
  ScriptHost& key(std::uint8_t character, std::uint8_t scan_code, std::uint8_t shift = 0);
  // Typed text: each byte (code page 437) with its PC scan code.
  ScriptHost& type(std::string_view text);
  // The same text as one paste: it goes into fields only (host/input).
  ScriptHost& paste(std::string_view text);
  // A named key as a PC keyboard gives it: "Enter", "Esc", "Tab", "Shift+Tab",
  // "Backspace", "Space", "F1".."F10", "Up", "Down", "Left", "Right", "Home",
  // "End", "PgUp", "PgDn", "Ins", "Del", "Ctrl+Home", "Ctrl+End", "Ctrl+Left",
  // "Ctrl+Right", "Ctrl+Enter", "Ctrl+A".."Ctrl+Z", "Alt+A".."Alt+Z",
  // "Shift+F1".., "Ctrl+F1".., "Alt+F1".. . An unknown name aborts the test.
  ScriptHost& press(std::string_view name);
  // Mouse, in the driver's coordinates; buttons 0 left, 1 right, 2 middle.
  ScriptHost& mouse_move(std::int16_t x, std::int16_t y);
  ScriptHost& mouse_down(int button, std::int16_t x, std::int16_t y, std::uint8_t shift = 0);
  ScriptHost& mouse_up(int button, std::int16_t x, std::int16_t y);
  ScriptHost& click(std::int16_t x, std::int16_t y, int button = 0);
  // A click on a text cell (1-based) of the 80x25 text screen.
  ScriptHost& click_cell(int row, int column, int button = 0);
  // Both left and right pressed together on a cell, then released.
  ScriptHost& chord_cell(int row, int column);
  // Nothing happens for this many virtual milliseconds.
  ScriptHost& pause(std::int64_t ms);
  // How long the program may poll after the last event before the run ends.
  void set_settle_ms(std::int64_t ms) { settle_ms_ = ms; }
  void set_time_of_day_cs(std::uint32_t cs) { time_of_day_start_cs_ = cs; }
  // A keystroke or a first button press waits until the program has polled
  // for input this many times since the last event (20 by default): it is then
  // really waiting, past the flushes that end one field and start the next, as
  // when a person types. 0 delivers every event at the next poll, for tests of
  // the input devices' timing.
  void set_quiet_polls(std::uint32_t polls);
  // Called between two events, when the program has been waiting for input
  // since the last one: just before the next keystroke or first button press
  // is delivered, and once more when the run settles after the script. Tests
  // check the program's state there.
  void set_between_events_hook(std::function<void()> hook);
  // A program that for this long (virtual ms, 10 minutes by default) takes
  // no event and does not wait quietly for input is stuck: the run ends with
  // `hung` set, also while script events are still waiting to be delivered.
  void set_hang_ms(std::int64_t ms) { hang_ms_ = ms; }

  // --- Running ----------------------------------------------------------
  // Attaches itself to the PC and runs `program` until it exits, returns, or
  // waits for input after the script is used up.
  ScriptRun run(const std::function<void()>& program);
  [[nodiscard]] std::int64_t now_ms() const { return now_ms_; }
  [[nodiscard]] bool script_done() const { return events_.empty(); }
  [[nodiscard]] std::uint64_t idle_count() const { return idle_count_; }

  // --- Reading back -----------------------------------------------------
  // A row (1-based) of the text screen as UTF-8, each byte as its glyph.
  static std::string row_text(int row);
  // Part of a row: `length` cells from a 1-based column, as UTF-8.
  static std::string text_at(int row, int column, int length);
  static std::vector<std::string> screen_lines();
  static std::uint8_t cell_byte(int row, int column);
  static std::uint8_t cell_attribute(int row, int column);
  [[nodiscard]] const std::vector<ScriptTone>& tones() const { return tones_; }
  // How often the input queue dropped input (each a beep on a real host).
  [[nodiscard]] int drops() const { return drops_; }

  // --- Host -------------------------------------------------------------
  void idle(IdleKind kind) override;
  void speaker(bool on, std::uint32_t frequency_hz) override;
  std::int64_t clock_ms() override { return now_ms_; }
  std::uint32_t time_of_day_cs() override;
  [[noreturn]] void exit(int code) override;

 private:
  ScriptHost& key_event(Keystroke key, std::uint8_t shift);
  ScriptHost& buttons_event(std::uint16_t buttons, std::int16_t x, std::int16_t y,
                            std::uint8_t shift);
  [[nodiscard]] std::uint16_t buttons_after_queue() const;

  InputQueue events_;
  std::int64_t now_ms_ = 0;
  std::int64_t last_event_ms_ = 0;
  std::int64_t settle_ms_ = 300;
  std::uint32_t time_of_day_start_cs_ = 12U * 360000U;
  std::uint64_t idle_count_ = 0;
  std::int64_t hang_ms_ = 10 * 60 * 1000;
  std::function<void()> between_events_;
  std::vector<ScriptTone> tones_;
  int drops_ = 0;
};
