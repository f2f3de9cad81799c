// The input of every host on its way to the emulated PC: keystrokes, button
// changes and pointer moves (and, for scripts, pauses) wait here in the order
// they came and are handed to the BIOS keyboard buffer and the mouse driver
// one at a time, as the program is ready for them.
//
// The program empties the keyboard before and after every field it edits
// (get_event's flushing mode, the line editor's flush_input) and waits for
// the buttons to be up after a click. Input handed over while it does so is
// lost. The one rule that avoids it:
//
// - A gesture's start (a keystroke, or a press while no button is held) is
//   handed over only once the program has polled for input `gesture_polls`
//   times since the previous hand-over. The program is then waiting for
//   input, past the flushes that end one field and start the next.
// - A keystroke, moreover, only while the keyboard buffer is empty, and
//   only once the program has polled `gesture_polls` times since it last
//   left a keystroke waiting from one poll to the next: a program that is
//   not reading keys (a button held) is past its flushes only when it has
//   taken the key and polled that often again.
// - The rest of a gesture (a release, another button, a move) follows once
//   the program has polled `follow_polls` times since the previous hand-over,
//   so that each state of the buttons is seen by a poll of the mouse.
// - At most one input is handed over in one idle; only polls for input
//   count, so nothing becomes due while the program only watches the clock
//   (a key typed during a tone survives the flush after it), and nothing is
//   dropped while input waits (pasted text arrives whole) up to `capacity`.
// - A keystroke or a change of the buttons brings the shift state it was
//   made with; once it is taken and nothing waits, the shift state is that of
//   the modifiers held now (`set_held_shift`).
//
// Hosts call poll() at the start of every idle, hand_over() before and after
// they read their device (the second hands over only if the first did not),
// and block for their device no longer than wait_ms().
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "platform/bios_keyboard.h"
#include "platform/host.h"
#include "platform/mouse_driver.h"

struct PendingInput {
  enum class Kind : std::uint8_t { kKey, kButtons, kMove, kPause };
  Kind kind = Kind::kKey;
  Keystroke key{};
  std::uint8_t shift = 0;     // keys and buttons: the shift state held with it
  DriverPoint point{};        // buttons and moves: where the pointer is
  std::uint16_t buttons = 0;  // buttons: every button held after the change
  std::int64_t pause_ms = 0;  // pauses: how long what follows waits
};

struct InputPacing {
  // Polls for input since the previous hand-over before a gesture starts.
  // The terminal and the window: 4, about 5 ms while input waits, so that
  // typing and pasting stay fast. The script host: 20, a margin that its
  // tests are written for (0 for tests of the devices' own timing).
  std::uint32_t gesture_polls = 4;
  // Polls before the rest of a gesture. The terminal and the window: 4. The
  // script host: 0, its scripts hold buttons with pauses of their own.
  std::uint32_t follow_polls = 4;
  // Inputs that wait at most; more are dropped.
  std::size_t capacity = 8192;
  // Whether a move replaces one that waits at the end of the queue: a real
  // pointer's latest position is what counts; a script's every step does.
  bool merge_moves = true;
};

class InputQueue {
 public:
  // How long an idle blocks at most, in milliseconds: kInputWaitMs while the
  // program waits for input and nothing is queued (it sleeps, yet a key
  // shows at once), kShortWaitMs while input waits or it watches the clock.
  static constexpr int kInputWaitMs = 10;
  static constexpr int kShortWaitMs = 1;

  explicit InputQueue(InputPacing pacing = {});

  // Queue one input; false when the queue is full and it was dropped.
  bool key(Keystroke key, std::uint8_t shift);
  bool buttons(std::uint16_t buttons, DriverPoint point, std::uint8_t shift);
  bool move(DriverPoint point);
  bool pause(std::int64_t ms);
  void clear();

  void set_pacing(InputPacing pacing) { pacing_ = pacing; }
  // The modifiers held now, for a host that knows them; until it says, the
  // shift state stays as the last input set it.
  void set_held_shift(std::uint8_t shift) { held_shift_ = shift; }
  // Counts the program's polls from now on, as after a hand-over.
  void wait_from_now();
  // Called just before a gesture's start is handed over.
  void set_before_gesture(std::function<void()> hook) { before_gesture_ = std::move(hook); }

  [[nodiscard]] bool empty() const { return queue_.empty(); }
  [[nodiscard]] std::size_t size() const { return queue_.size(); }
  [[nodiscard]] bool full() const { return queue_.size() >= pacing_.capacity; }
  // The buttons held after the last button change that waits, if any.
  [[nodiscard]] std::optional<std::uint16_t> last_queued_buttons() const;
  // The end of the pause under way (the host's clock), 0 before any.
  [[nodiscard]] std::int64_t paused_until_ms() const { return paused_until_ms_; }

  // The start of an idle of the program: a poll for input is counted.
  void poll(IdleKind kind);
  // Hands the first waiting input over if it is due now (`now_ms` on the
  // host's clock, for pauses); at most once between two polls. Returns
  // whether it handed anything over.
  bool hand_over(std::int64_t now_ms);
  // How long the host may block for its device in this idle: not at all
  // after a hand-over (the program takes it at once), briefly while input
  // waits or the program watches the clock.
  [[nodiscard]] int wait_ms(IdleKind kind) const;

 private:
  [[nodiscard]] bool starts_gesture(const PendingInput& input) const;
  [[nodiscard]] bool due(const PendingInput& input) const;
  void deliver(const PendingInput& input);
  bool push(const PendingInput& input);

  InputPacing pacing_;
  std::deque<PendingInput> queue_;
  // Polls for input since the previous hand-over, and since a poll found a
  // keystroke still waiting from the poll before; both start as if long
  // since (key_waited_: the last poll found a keystroke waiting).
  std::uint64_t polls_ = UINT32_MAX;
  std::uint64_t reading_polls_ = UINT32_MAX;
  bool key_waited_ = false;
  bool handed_over_ = false;
  std::int64_t paused_until_ms_ = 0;
  std::optional<std::uint8_t> held_shift_;
  std::function<void()> before_gesture_;
};
