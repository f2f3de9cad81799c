/*
 * Collects digits typed with Alt held into one character code, delivered when Alt is released.
 */
#include "host/keys/alt_keypad.h"

#include <cstdint>

void AltKeypadNumber::key_down(const KeyTranslation& translation) {
  if (translation.route != KeyRoute::kAltDigit) {
    number_ = -1;
    return;
  }
  // Values 3, 2, 1 give 3, 32, then 321 % 256 = 65.
  number_ = ((number_ < 0 ? 0 : number_) * 10 + translation.key.character) % 256;
}

std::optional<Keystroke> AltKeypadNumber::alt_released() {
  const int number = number_;
  number_ = -1;
  if (number <= 0) {
    return std::nullopt;
  }
  return Keystroke{static_cast<std::uint8_t>(number), 0};
}
