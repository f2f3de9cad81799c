// The keyboard of the browser host: KeyboardEvent codes, keys and modifiers
// turned into what a PC keyboard gives the BIOS (character code, scan code,
// shift state), through the table of keys at their places (host/keys). A
// code names a key's place as a USB usage does, whatever the layout; the
// event's key (what the layout types) gives the characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/keys/alt_keypad.h"
#include "host/keys/key_positions.h"
#include "platform/pc_keyboard.h"

// The USB usage of a KeyboardEvent.code ("KeyA", "Digit1", "F3",
// "ArrowLeft", "Numpad7", "ShiftLeft", ...); none for codes the PC lacks.
std::optional<KeyUsage> usage_of_key_code(std::string_view code);

// The modifiers of a KeyboardEvent, as the page passes them.
inline constexpr std::uint32_t kWebShift = 0x01;
inline constexpr std::uint32_t kWebCtrl = 0x02;
inline constexpr std::uint32_t kWebAlt = 0x04;
inline constexpr std::uint32_t kWebMeta = 0x08;
inline constexpr std::uint32_t kWebAltGraph = 0x10;

struct WebKeyDown {
  // Whether the page keeps the key from the browser: every key of the PC's
  // keyboard (so that Ctrl+P, Ctrl+S, Ctrl+R, F5, Tab and the rest do not
  // also print, save, reload or move the focus), not those with the
  // system's own modifier (Meta) held nor keys the PC lacks.
  bool keep_from_browser = false;
  std::optional<PcKeystroke> keystroke;
};

// Follows the keys down and up on one page (which Shift is held, digits
// typed on the keypad with Alt) and translates each press.
class WebKeyboard {
 public:
  // A key pressed (or repeating) with `key` the event's key: a character
  // ("a", "%", "ä") or a name ("Enter", "Dead", "Unidentified").
  WebKeyDown key_down(std::string_view code, std::string_view key, std::uint32_t modifiers);
  // A key released: releasing Alt after digits on the keypad types the
  // character of that code.
  std::optional<PcKeystroke> key_up(std::string_view code, std::uint32_t modifiers);
  // The page lost the focus: keys released elsewhere are never reported.
  void focus_lost();
  // The BIOS shift state of the modifiers held, as of the latest event.
  [[nodiscard]] std::uint8_t shift_state() const { return shift_state_; }

 private:
  void follow_modifiers(std::string_view code, bool down, std::uint32_t modifiers);

  bool left_shift_ = false;
  bool right_shift_ = false;
  std::uint8_t shift_state_ = 0;
  AltKeypadNumber alt_number_;  // a character code typed on the keypad with Alt held
};
