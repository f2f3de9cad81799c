// Alt with keypad digits, as the window and the browser share it: the
// digits make a character code, taken below 256 at each digit, typed when
// Alt is released; another key in between forgets them.
#include "host/keys/alt_keypad.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

KeyTranslation digit(std::uint8_t value) { return {KeyRoute::kAltDigit, {value, 0}}; }

const KeyTranslation kOtherKey{KeyRoute::kKeystroke, {0x00, 0x2D}};  // Alt+X

struct AltCase {
  const char* name;
  std::vector<KeyTranslation> keys;
  std::optional<Keystroke> typed;
};

TEST(AltKeypad, DigitsHeldWithAltTypeTheirCharacterWhenAltIsReleased) {
  const std::vector<AltCase> cases{
      {"230 is µ", {digit(2), digit(3), digit(0)}, Keystroke{230, 0}},
      {"a leading 0", {digit(0), digit(6), digit(5)}, Keystroke{'A', 0}},
      {"past 255 at each digit", {digit(2), digit(5), digit(6), digit(7)}, Keystroke{7, 0}},
      {"0 types nothing", {digit(0)}, std::nullopt},
      {"Alt alone", {}, std::nullopt},
      {"another key forgets the digits", {digit(6), digit(5), kOtherKey}, std::nullopt},
      {"digits after another key count", {kOtherKey, digit(6), digit(6)}, Keystroke{'B', 0}},
      {"a key the table does not know", {digit(6), {KeyRoute::kNone, {}}}, std::nullopt},
  };
  for (const AltCase& c : cases) {
    AltKeypadNumber number;
    for (const KeyTranslation& key : c.keys) {
      number.key_down(key);
    }
    EXPECT_EQ(number.alt_released(), c.typed) << c.name;
    // Each release starts afresh.
    EXPECT_EQ(number.alt_released(), std::nullopt) << c.name;
  }
}

TEST(AltKeypad, FocusLostForgetsTheDigits) {
  AltKeypadNumber number;
  number.key_down(digit(6));
  number.reset();
  EXPECT_EQ(number.alt_released(), std::nullopt);
}

}  // namespace
