#include "host/input/input_queue.h"

#include <utility>

InputQueue::InputQueue(InputPacing pacing) : pacing_(pacing) {}

bool InputQueue::push(const PendingInput& input) {
  if (full()) {
    return false;
  }
  queue_.push_back(input);
  return true;
}

bool InputQueue::key(Keystroke key, std::uint8_t shift) {
  PendingInput input;
  input.kind = PendingInput::Kind::kKey;
  input.key = key;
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

void InputQueue::clear() { queue_.clear(); }

void InputQueue::wait_from_now() {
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
  if (kind != IdleKind::kInput) {
    return;
  }
  ++polls_;
  const bool waiting = bios_key_count() > 0;
  reading_polls_ = waiting && key_waited_ ? 0 : reading_polls_ + 1;
  key_waited_ = waiting;
}

bool InputQueue::starts_gesture(const PendingInput& input) const {
  return input.kind == PendingInput::Kind::kKey ||
         (input.kind == PendingInput::Kind::kButtons && mouse_driver_buttons() == 0 &&
          input.buttons != 0);
}

bool InputQueue::due(const PendingInput& input) const {
  if (!starts_gesture(input)) {
    return polls_ >= pacing_.follow_polls;
  }
  if (polls_ < pacing_.gesture_polls) {
    return false;
  }
  return input.kind != PendingInput::Kind::kKey ||
         (bios_key_count() == 0 && reading_polls_ >= pacing_.gesture_polls);
}

void InputQueue::deliver(const PendingInput& input) {
  switch (input.kind) {
    case PendingInput::Kind::kKey:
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
    if (held_shift_ && bios_key_count() == 0) {
      bios_set_shift_state(*held_shift_);
    }
    return false;
  }
  const PendingInput input = queue_.front();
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
    if (before_gesture_ && starts_gesture(input)) {
      before_gesture_();
    }
    deliver(input);
    polls_ = 0;
  }
  queue_.pop_front();
  handed_over_ = true;
  return true;
}

int InputQueue::wait_ms(IdleKind kind) const {
  if (handed_over_) {
    return 0;
  }
  return kind == IdleKind::kClock || !queue_.empty() ? kShortWaitMs : kInputWaitMs;
}
