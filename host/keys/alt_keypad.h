// Alt with digits on the keypad, as a PC keyboard types a character by its
// code: the digits pressed while Alt is held make a number (kept below 256),
// and releasing Alt types the character of that number. Any other key
// pressed in between forgets the digits. The window and the browser follow
// their keys through one of these each.
#pragma once

#include <optional>

#include "host/keys/key_positions.h"
#include "platform/bios_keyboard.h"

class AltKeypadNumber {
 public:
  // A key pressed that is not a modifier, as the table translated it: a
  // keypad digit with Alt adds to the number, anything else forgets it.
  void key_down(const KeyTranslation& translation);
  // The last Alt released: the character typed (no scan code, as the BIOS
  // gives it), none when no digit came or the number is 0.
  std::optional<Keystroke> alt_released();
  // The keyboard's focus lost: releases made elsewhere are never seen.
  void reset() { number_ = -1; }

 private:
  int number_ = -1;  // -1: no digit since Alt went down
};
