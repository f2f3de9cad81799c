/*
 * Paces queued input into the BIOS keyboard buffer and the mouse driver. The queueing calls append
 * through push(), except for a move merged into the last entry. poll() opens an idle by clearing
 * the handed-over mark and, for an input poll, advancing the counts; hand_over() then tests the
 * front entry against those counts, and a delivery restarts the count since the last hand-over.
 * wait_ms() and sleep_ms() read the same state, so they answer for the idle that the latest poll()
 * opened. Paste numbers tie keys together so that the rest of a paste can be dropped as one.
 */
#include "host/input/input_queue.h"

#include <algorithm>
#include <utility>

#include "platform/video.h"

namespace {

// The program reads a field: only the line editor shows the text cursor,
// and only while it waits for a key.
bool field_open() {
  const VideoState& video = video_state();
  return !video.graphics && video.cursor_visible;
}

bool is_pasted_key(const PendingInput& input) {
  return input.kind == PendingInput::Kind::kKey && input.paste != 0;
}

}  // namespace

InputQueue::InputQueue(InputPacing pacing) : pacing_(pacing) {}

void InputQueue::tell_drop() {
  if (drop_hook_) {
    drop_hook_();
  }
}

bool InputQueue::push(const PendingInput& input) {
  if (is_pasted_key(input) && input.paste == dropped_paste_) {
    return false;  // the rest of a paste already dropped, and told
  }
  if (full()) {
    // Marking the paste has push() refuse its later keys even once room appears, so the text is
    // cut off at one point instead of losing keys in the middle.
    if (is_pasted_key(input)) {
      dropped_paste_ = input.paste;
    }
    // One run of refusals tells the hook once; the next input that fits arms it again.
    if (!overflowed_) {
      overflowed_ = true;
      tell_drop();
    }
    return false;
  }
  overflowed_ = false;
  queue_.push_back(input);
  return true;
}

bool InputQueue::key(Keystroke key, std::uint8_t shift) {
  PendingInput input;
  input.kind = PendingInput::Kind::kKey;
  input.key = key;
  input.paste = paste_;
  input.shift = shift;
  return push(input);
}

bool InputQueue::buttons(std::uint16_t buttons, DriverPoint point, std::uint8_t shift) {
  PendingInput input;
  input.kind = PendingInput::Kind::kButtons;
  input.buttons = buttons;
  input.point = point;
  input.shift = shift;
  return push(input);
}

bool InputQueue::move(DriverPoint point) {
  // Only the very last entry is merged, so a move never passes a button change or key queued after
  // it. Merging adds no entry and so works on a full queue as well.
  if (pacing_.merge_moves && !queue_.empty() && queue_.back().kind == PendingInput::Kind::kMove) {
    queue_.back().point = point;
    return true;
  }
  PendingInput input;
  input.kind = PendingInput::Kind::kMove;
  input.point = point;
  return push(input);
}

bool InputQueue::pause(std::int64_t ms) {
  PendingInput input;
  input.kind = PendingInput::Kind::kPause;
  input.pause_ms = ms;
  return push(input);
}

void InputQueue::clear() {
  const bool typed = std::any_of(queue_.begin(), queue_.end(), [](const PendingInput& input) {
    return input.kind == PendingInput::Kind::kKey || input.kind == PendingInput::Kind::kButtons;
  });
  queue_.clear();
  // A paste still being queued is marked as dropped, or its remaining keys would be typed without
  // their beginning.
  if (paste_ != 0) {
    dropped_paste_ = paste_;
  }
  if (typed) {
    tell_drop();
  }
}

void InputQueue::begin_paste() {
  paste_ = ++pastes_;
  if (paste_ == 0) {
    paste_ = ++pastes_;  // 0 stays "typed" when the count wraps
  }
}

void InputQueue::end_paste() { paste_ = 0; }

void InputQueue::drop_paste(std::uint32_t paste) {
  std::erase_if(queue_, [paste](const PendingInput& input) {
    return is_pasted_key(input) && input.paste == paste;
  });
  dropped_paste_ = paste;
  fieldless_polls_ = 0;
  tell_drop();
}

void InputQueue::wait_from_now() {
  // Both counts start at UINT32_MAX, which would make a gesture due at once; from 0 it has to wait
  // its full number of polls.
  polls_ = 0;
  reading_polls_ = 0;
}

std::optional<std::uint16_t> InputQueue::last_queued_buttons() const {
  for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
    if (it->kind == PendingInput::Kind::kButtons) {
      return it->buttons;
    }
  }
  return std::nullopt;
}

void InputQueue::poll(IdleKind kind) {
  handed_over_ = false;
  // Takes the kind of the poll before this one, so it must run before last_poll_clock_ is
  // overwritten.
  clock_watched_ = last_poll_clock_;
  last_poll_clock_ = kind == IdleKind::kClock;
  if (kind != IdleKind::kInput) {
    return;
  }
  ++polls_;
  ++quiet_polls_;
  const bool waiting = bios_key_count() > 0;
  // Restarts only when a key is seen waiting at two polls in a row; a key seen once and gone by
  // the next poll leaves the count running.
  reading_polls_ = waiting && key_waited_ ? 0 : reading_polls_ + 1;
  key_waited_ = waiting;
  if (!queue_.empty() && is_pasted_key(queue_.front()) && !field_open()) {
    // The polls must be consecutive: one input poll with a field open, or with something else at
    // the front, resets the count.
    if (++fieldless_polls_ >= kPasteDropPolls) {
      drop_paste(queue_.front().paste);
    }
  } else {
    fieldless_polls_ = 0;
  }
}

bool InputQueue::starts_gesture(const PendingInput& input) const {
  // Whether a press starts a gesture depends on the buttons already delivered to the driver, so a
  // second button pressed while one is held counts as the rest of a gesture.
  return input.kind == PendingInput::Kind::kKey ||
         (input.kind == PendingInput::Kind::kButtons && mouse_driver_buttons() == 0 &&
          input.buttons != 0);
}

bool InputQueue::due(const PendingInput& input) const {
  if (is_pasted_key(input)) {
    return field_open() && bios_key_count() == 0;
  }
  if (!starts_gesture(input)) {
    return polls_ >= pacing_.follow_polls;
  }
  if (polls_ < pacing_.gesture_polls) {
    return false;
  }
  return input.kind != PendingInput::Kind::kKey ||
         (bios_key_count() == 0 && reading_polls_ >= pacing_.gesture_polls);
}

// The first input waits for nothing but more polls of the program: a key
// with the keyboard buffer empty, the rest of a gesture, a pasted key the
// program is about to take or drop.
bool InputQueue::waits_for_polls_only() const {
  if (queue_.empty()) {
    return false;
  }
  const PendingInput& input = queue_.front();
  if (input.kind == PendingInput::Kind::kPause) {
    return false;
  }
  return input.kind != PendingInput::Kind::kKey || bios_key_count() == 0;
}

void InputQueue::deliver(const PendingInput& input) {
  switch (input.kind) {
    case PendingInput::Kind::kKey:
      // The shift state goes in before the key, and the pointer position before the buttons, so
      // that a press lands at its own point.
      bios_set_shift_state(input.shift);
      bios_key_push(input.key);
      break;
    case PendingInput::Kind::kButtons:
      bios_set_shift_state(input.shift);
      mouse_driver_move(input.point.x, input.point.y);
      mouse_driver_set_buttons(input.buttons);
      break;
    case PendingInput::Kind::kMove:
      mouse_driver_move(input.point.x, input.point.y);
      break;
    case PendingInput::Kind::kPause:
      break;
  }
}

bool InputQueue::hand_over(std::int64_t now_ms) {
  if (handed_over_) {
    return false;
  }
  if (queue_.empty()) {
    // Waits until the last key is taken, as changing the shift state earlier would alter the one
    // that key was sent with.
    if (held_shift_ && bios_key_count() == 0) {
      bios_set_shift_state(*held_shift_);
    }
    return false;
  }
  const PendingInput input = queue_.front();
  // A pause holds back everything behind it: one of 200 ms reached at 1000 blocks until 1200.
  if (now_ms < paused_until_ms_) {
    return false;
  }
  if (input.kind == PendingInput::Kind::kPause) {
    // A pause starts when it is reached; the polls keep counting through it.
    paused_until_ms_ = now_ms + input.pause_ms;
  } else {
    if (!due(input)) {
      return false;
    }
    // Runs before deliver(), which changes the button state that starts_gesture() reads.
    if (before_gesture_ && starts_gesture(input)) {
      before_gesture_();
    }
    deliver(input);
    polls_ = 0;
    quiet_polls_ = 0;
  }
  queue_.pop_front();
  // A pause uses up this idle's turn too, so the input behind it waits for another poll().
  handed_over_ = true;
  handed_over_ms_ = now_ms;
  return true;
}

int InputQueue::wait_ms(IdleKind kind) const {
  if (handed_over_) {
    return 0;
  }
  // A key handed over and not yet taken is read at the program's next look
  // at the keyboard, which may come after a look at the mouse.
  if (kind == IdleKind::kClock || bios_key_count() > 0) {
    return kShortWaitMs;
  }
  if (queue_.empty()) {
    return kInputWaitMs;
  }
  // With 0 the host does not block, so the polls the input needs go by quickly.
  return waits_for_polls_only() ? 0 : kShortWaitMs;
}

int InputQueue::sleep_ms(IdleKind kind, std::int64_t now_ms, std::int64_t next_change_ms) const {
  const int wait = wait_ms(kind);
  const bool quiet = kind == IdleKind::kInput && !clock_watched_ && queue_.empty() &&
                     !handed_over_ && quiet_polls_ >= kQuietPolls &&
                     now_ms - handed_over_ms_ >= kQuietMs;
  if (!quiet) {
    return wait;
  }
  std::int64_t sleep = kQuietSleepMs;
  if (next_change_ms != kNoChange) {
    // Until just past it: a wake-up a moment early would find it not yet due.
    sleep = std::min(sleep, next_change_ms - now_ms + 1);
  }
  return static_cast<int>(std::max<std::int64_t>(sleep, wait));
}
