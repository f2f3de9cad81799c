#include "platform/bios_keyboard.h"

#include <deque>

#include "platform/pc.h"

namespace {

std::deque<Keystroke> buffer;
std::uint8_t shift_state = 0;

}  // namespace

std::optional<Keystroke> bios_key_peek() {
  if (buffer.empty()) {
    // The answer is the one found before the host was asked: a key that
    // arrives now is seen by the next peek.
    pc_idle(IdleKind::kInput);
    return std::nullopt;
  }
  return buffer.front();
}

Keystroke bios_key_read() {
  while (buffer.empty()) {
    pc_idle(IdleKind::kInput);
  }
  const Keystroke key = buffer.front();
  buffer.pop_front();
  return key;
}

std::uint8_t bios_shift_state() { return shift_state; }

bool bios_key_push(Keystroke key) {
  if (buffer.size() >= kKeyboardBufferSize) {
    return false;
  }
  buffer.push_back(key);
  return true;
}

void bios_set_shift_state(std::uint8_t state) { shift_state = state & 0x0FU; }

std::size_t bios_key_count() { return buffer.size(); }

void bios_keyboard_reset() {
  buffer.clear();
  shift_state = 0;
}
