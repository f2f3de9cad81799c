// Pasted text as the keys that type it.
#include "host/keys/pasted_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The character codes of the keys (Enter 0x0D, Tab 0x09).
std::string typed(std::string_view text) {
  std::string codes;
  for (const PcKeystroke& key : pasted_keystrokes(text)) {
    // Only the character code is kept, so scan codes and shift states go unchecked here. The cast
    // gives codes above 0x7F, such as 0x82 for é, the same char value as the "\x82" in the
    // expected string.
    codes.push_back(static_cast<char>(key.key.character));
  }
  return codes;
}

// The control character case passes a length of 6 because its text holds a NUL, at which a plain
// literal would end. Only ESC and NUL drop out of it, so "[A" stays as text.
TEST(PastedText, LinesBecomeEnterAndCharactersTheirKeys) {
  const struct {
    const char* name;
    std::string_view text;
    std::string keys;
  } cases[]{
      {"a column of numbers", "1.5\n2.25\n", "1.5\r2.25\r"},
      {"CR LF is one Enter", "1\r\n2\r\n", "1\r2\r"},
      {"CR alone and LF CR are two line ends", "1\r2\n\r3", "1\r2\r\r3"},
      {"blank lines are kept", "1\n\n2", "1\r\r2"},
      {"Tab is kept", "1\t2", "1\t2"},
      {"other control characters are left out",
       std::string_view("1\x1b[A\0"
                        "2",
                        6),
       "1[A2"},
      {"code page 437 has é and ½", "é½", "\x82\xAB"},
      {"a character without a glyph is left out", "1€2", "12"},
      {"bytes that are not UTF-8 are skipped", "1\xFF\xC3(2", "1(2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(typed(c.text), c.keys) << c.name;
  }
}

TEST(PastedText, KeysCarryTheirScanCodesAndNoModifier) {
  const std::vector<PcKeystroke> keys = pasted_keystrokes("aA\n\t");
  // Stops the test on a wrong count, since the indexing below needs four elements.
  ASSERT_EQ(keys.size(), 4U);
  EXPECT_EQ(keys[0], (PcKeystroke{{'a', 0x1E}, 0}));
  // Compares character and scan code only, not the shift state.
  EXPECT_EQ(keys[1].key, (Keystroke{'A', 0x1E}));
  EXPECT_EQ(keys[2], (PcKeystroke{{0x0D, 0x1C}, 0}));
  EXPECT_EQ(keys[3], (PcKeystroke{{0x09, 0x0F}, 0}));
}

}  // namespace
