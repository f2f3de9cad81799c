// The keys of a PC keyboard at their places on a real keyboard: what the
// BIOS delivers (character code, scan code) for the key at a place with
// Shift, Ctrl, Alt or Num Lock held. A place is the key's USB usage on the
// keyboard page, the number that SDL's scan codes and the browser's
// KeyboardEvent.code both name, so the window and the browser share this
// one table.
#pragma once

#include <cstdint>

#include "platform/bios_keyboard.h"

using KeyUsage = std::uint16_t;

// The places that the hosts name apart from the table's own keys.
inline constexpr KeyUsage kUsageLeftCtrl = 0xE0;
inline constexpr KeyUsage kUsageLeftShift = 0xE1;
inline constexpr KeyUsage kUsageLeftAlt = 0xE2;
inline constexpr KeyUsage kUsageRightCtrl = 0xE4;
inline constexpr KeyUsage kUsageRightShift = 0xE5;
inline constexpr KeyUsage kUsageRightAlt = 0xE6;

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool num_lock = false;
};

enum class KeyRoute : std::uint8_t {
  kNone,       // the key gives nothing (a modifier, a key the PC lacks)
  kKeystroke,  // `key` goes into the keyboard buffer
  kText,       // the character comes from the layout (the text the key types)
  kAltDigit,   // Alt with a keypad digit: `key.character` is the digit 0..9
};

struct KeyTranslation {
  KeyRoute route = KeyRoute::kNone;
  Keystroke key;
};

// A key press at `usage` with the modifiers held. With Ctrl or Alt held a
// letter follows the keyboard layout: `layout_letter` is the letter 'a' to
// 'z' that the layout puts on the key (0 for any other key); every other key
// follows its place. For kText, `key` is what a US layout types there.
KeyTranslation pc_key_at(KeyUsage usage, char layout_letter, KeyModifiers held);

// The scan code that goes with a typed character: the key that was pressed
// when it types this character, else the key of a US keyboard that does;
// 0 for characters outside ASCII (as when typed on the keypad with Alt).
std::uint8_t pc_scan_code_for_text(std::uint8_t character, KeyUsage pressed);

// Shift, Ctrl, Alt, GUI, Num Lock, Caps Lock, Scroll Lock: keys that only
// change what other keys give.
bool is_modifier_usage(KeyUsage usage);
