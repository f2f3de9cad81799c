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
// Pasted text (the keys between begin_paste() and end_paste()) is typed into
// fields: each pasted key goes once the program reads keys with a field open
// (a text screen with the cursor shown, which only the line editor shows)
// and the keyboard buffer is empty. The flushes around a field run with the
// cursor hidden, so no pasted key meets them, and no poll count is needed. A
// program that waits `kPasteDropPolls` polls with no field open while a
// pasted key is next has left the fields the paste was for (the point editor
// ended): the rest of that paste is dropped. Whatever is dropped (the rest of
// a paste, input beyond `capacity`, what clear() removes) is told to the
// host's drop hook once, for one beep.
//
// Hosts call poll() at the start of every idle, hand_over() before and after
// they read their device (the second hands over only if the first did not),
// and block for their device no longer than sleep_ms() (or wait_ms()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "platform/bios_keyboard.h"
#include "platform/host.h"
#include "platform/mouse_driver.h"

struct PendingInput {
  enum class Kind : std::uint8_t { kKey, kButtons, kMove, kPause };
  Kind kind = Kind::kKey;
  Keystroke key{};
  std::uint32_t paste = 0;    // keys: the paste it belongs to, 0 when typed
  std::uint8_t shift = 0;     // keys and buttons: the shift state held with it
  DriverPoint point{};        // buttons and moves: where the pointer is
  std::uint16_t buttons = 0;  // buttons: every button held after the change
  std::int64_t pause_ms = 0;  // pauses: how long what follows waits
};

struct InputPacing {
  // Polls for input since the previous hand-over before a gesture starts.
  // The terminal, the window and the browser: 10, past the flushes that end
  // one field and start the next and the first look at the buttons in
  // get_event (a press found there gets the short chord wait of a button
  // already down), yet no time at all while input waits, as idles then do
  // not block. The script host: 20, a margin that its tests are written for
  // (0 for tests of the devices' own timing).
  std::uint32_t gesture_polls = 10;
  // Polls before the rest of a gesture. The terminal and the window: 4. The
  // script host: 0, its scripts hold buttons with pauses of their own.
  std::uint32_t follow_polls = 4;
  // Inputs that wait at most; more are dropped. A paste of 64 KiB (1500
  // points of 20-character values) fits twice over.
  std::size_t capacity = std::size_t{1} << 17;
  // Whether a move replaces one that waits at the end of the queue: a real
  // pointer's latest position is what counts; a script's every step does.
  bool merge_moves = true;
};

class InputQueue {
 public:
  // How long an idle blocks at most, in milliseconds: kInputWaitMs while the
  // program waits for input and nothing is queued (it sleeps, yet a key
  // shows at once), kShortWaitMs while it watches the clock or input waits
  // that the program is not taking, none while input waits for polls only.
  static constexpr int kInputWaitMs = 10;
  static constexpr int kShortWaitMs = 1;
  // Once the program is quiet (this many polls for input and this long since
  // the last hand-over, or since the start, and the poll before was no look
  // at the clock), it
  // only waits for input: an idle may then sleep until the screen next
  // changes by itself, at most kQuietSleepMs.
  static constexpr std::uint32_t kQuietPolls = 20;
  static constexpr std::int64_t kQuietMs = 50;
  static constexpr int kQuietSleepMs = 500;
  // No change of the screen is due (for sleep_ms).
  static constexpr std::int64_t kNoChange = -1;
  // Polls for input with no field open, while a pasted key is next, after
  // which the rest of the paste is dropped (the flushes between two fields
  // take a handful).
  static constexpr std::uint32_t kPasteDropPolls = 40;

  explicit InputQueue(InputPacing pacing = {});

  // Queue one input; false when it was dropped (the queue is full, or it
  // belongs to a paste whose rest was dropped).
  bool key(Keystroke key, std::uint8_t shift);
  bool buttons(std::uint16_t buttons, DriverPoint point, std::uint8_t shift);
  bool move(DriverPoint point);
  bool pause(std::int64_t ms);
  // Drops every input that waits (told to the drop hook if a key or a
  // button was among them).
  void clear();

  // The keys queued from now until end_paste() are one paste's.
  void begin_paste();
  void end_paste();
  [[nodiscard]] bool pasting() const { return paste_ != 0; }
  // Called once for each drop of typed or pasted input: the host beeps.
  void set_drop_hook(std::function<void()> hook) { drop_hook_ = std::move(hook); }

  void set_pacing(InputPacing pacing) { pacing_ = pacing; }
  // The modifiers held now, for a host that knows them; until it says, the
  // shift state stays as the last input set it.
  void set_held_shift(std::uint8_t shift) { held_shift_ = shift; }
  // Counts the program's polls from now on, as after a hand-over: a host
  // calls it at its start, whose first polls come in the middle of the
  // program's work (a flush that would take a click).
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
  // after a hand-over (the program takes it at once) or while input waits
  // for polls, briefly while it watches the clock or a key waits in the
  // keyboard buffer or input waits that the program is not taking,
  // kInputWaitMs otherwise.
  [[nodiscard]] int wait_ms(IdleKind kind) const;
  // The same, but once the program is quiet: until `next_change_ms` (the
  // host's clock; kNoChange when nothing on the screen is due to change by
  // itself, such as a blinking cursor), at most kQuietSleepMs. The host's
  // device wakes it at once when input comes.
  [[nodiscard]] int sleep_ms(IdleKind kind, std::int64_t now_ms,
                             std::int64_t next_change_ms = kNoChange) const;

 private:
  [[nodiscard]] bool starts_gesture(const PendingInput& input) const;
  [[nodiscard]] bool due(const PendingInput& input) const;
  [[nodiscard]] bool waits_for_polls_only() const;
  void deliver(const PendingInput& input);
  bool push(const PendingInput& input);
  void drop_paste(std::uint32_t paste);
  void tell_drop();

  InputPacing pacing_;
  std::deque<PendingInput> queue_;
  // Polls for input since the previous hand-over, and since a poll found a
  // keystroke still waiting from the poll before; both start as if long
  // since (key_waited_: the last poll found a keystroke waiting).
  std::uint64_t polls_ = UINT32_MAX;
  std::uint64_t reading_polls_ = UINT32_MAX;
  bool key_waited_ = false;
  bool handed_over_ = false;
  // For the quiet rule: polls for input since the last hand-over (from 0 at
  // the start: the program's first polls come in the middle of its work),
  // when that hand-over came, and whether the poll before this one was a
  // look at the clock.
  std::uint32_t quiet_polls_ = 0;
  std::int64_t handed_over_ms_ = INT64_MIN / 2;
  bool last_poll_clock_ = false;
  bool clock_watched_ = false;
  // Pastes: the one being queued (0 none), the last number given, the one
  // whose rest was dropped, and the polls with no field open while a pasted
  // key is next.
  std::uint32_t paste_ = 0;
  std::uint32_t pastes_ = 0;
  std::uint32_t dropped_paste_ = 0;
  std::uint32_t fieldless_polls_ = 0;
  // Input dropped for lack of room since the queue last had room.
  bool overflowed_ = false;
  std::function<void()> drop_hook_;
  std::int64_t paused_until_ms_ = 0;
  std::optional<std::uint8_t> held_shift_;
  std::function<void()> before_gesture_;
};
