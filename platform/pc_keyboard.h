// The PC keyboard as the BIOS reports it: the character code, scan code and
// shift state that a key, with Shift, Ctrl or Alt held, gives.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/bios_keyboard.h"

// The keys other than characters that a terminal can send.
enum class PcKey : std::uint8_t {
  kEnter,
  kEscape,
  kBackspace,
  kTab,
  kSpace,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kCenter,  // the keypad's 5 without Num Lock
};

// A keystroke for the BIOS buffer with the shift state held while it was typed.
struct PcKeystroke {
  Keystroke key;
  std::uint8_t shift_state = 0;
  friend bool operator==(const PcKeystroke&, const PcKeystroke&) = default;
};

// A named key with the modifiers in `shift_state` (BIOS_SHIFT_* bits).
PcKeystroke pc_named_key(PcKey key, std::uint8_t shift_state);
// F1 to F12; none for other numbers.
std::optional<PcKeystroke> pc_function_key(int number, std::uint8_t shift_state);
// A character typed with the modifiers in `shift_state`; none when a PC
// keyboard has no such keystroke (a character outside code page 437, Ctrl
// with a key that has no control code).
std::optional<PcKeystroke> pc_character_key(char32_t character, std::uint8_t shift_state);
