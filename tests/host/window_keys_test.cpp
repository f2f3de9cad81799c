// Keys and typed text of the window host, injected as SDL events, as the
// BIOS and get_event see them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/speaker.h"
#include "platform/bios_keyboard.h"
#include "tests/host/window_support.h"

namespace {

using WindowKeysTest = WindowHostTest;

EventCode next_event() {
  std::int16_t x = 0;
  std::int16_t y = 0;
  return get_event(EVENT_WAIT, &x, &y);
}

// A few polls with nothing typed: nothing more may arrive.
void expect_no_more_keys() {
  for (int i = 0; i < 5; ++i) {
    pc_idle(IdleKind::kInput);
  }
  EXPECT_EQ(bios_key_count(), 0U);
}

TEST_F(WindowKeysTest, KeysGiveThePcKeystrokeAndShiftState) {
  struct Case {
    const char* name;
    SDL_Scancode scancode;
    Uint16 mod;
    const char* text;  // what the desktop types with the key, if anything
    Keystroke key;
    std::uint8_t shift;
  };
  const std::vector<Case> cases{
      {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, "", {0x0D, 0x1C}, 0},
      {"Ctrl+Enter", SDL_SCANCODE_RETURN, KMOD_LCTRL, "", {0x0A, 0x1C}, BIOS_SHIFT_CTRL},
      {"Tab", SDL_SCANCODE_TAB, KMOD_NONE, "", {0x09, 0x0F}, 0},
      {"Shift+Tab", SDL_SCANCODE_TAB, KMOD_LSHIFT, "", {0x00, 0x0F}, BIOS_SHIFT_LEFT},
      {"Esc", SDL_SCANCODE_ESCAPE, KMOD_NONE, "", {0x1B, 0x01}, 0},
      {"Backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, "", {0x08, 0x0E}, 0},
      {"F2", SDL_SCANCODE_F2, KMOD_NONE, "", {0x00, 0x3C}, 0},
      {"Shift+F2", SDL_SCANCODE_F2, KMOD_RSHIFT, "", {0x00, 0x55}, BIOS_SHIFT_RIGHT},
      {"Alt+F4", SDL_SCANCODE_F4, KMOD_LALT, "", {0x00, 0x6B}, BIOS_SHIFT_ALT},
      {"Ctrl+Home", SDL_SCANCODE_HOME, KMOD_LCTRL, "", {0x00, 0x77}, BIOS_SHIFT_CTRL},
      {"Ctrl+End", SDL_SCANCODE_END, KMOD_LCTRL, "", {0x00, 0x75}, BIOS_SHIFT_CTRL},
      {"Ctrl+Left", SDL_SCANCODE_LEFT, KMOD_LCTRL, "", {0x00, 0x73}, BIOS_SHIFT_CTRL},
      {"Ctrl+Right", SDL_SCANCODE_RIGHT, KMOD_LCTRL, "", {0x00, 0x74}, BIOS_SHIFT_CTRL},
      {"Shift+Up", SDL_SCANCODE_UP, KMOD_LSHIFT, "", {0x00, 0x48}, BIOS_SHIFT_LEFT},
      {"PgDn", SDL_SCANCODE_PAGEDOWN, KMOD_NONE, "", {0x00, 0x51}, 0},
      {"Ins", SDL_SCANCODE_INSERT, KMOD_NONE, "", {0x00, 0x52}, 0},
      {"Del", SDL_SCANCODE_DELETE, KMOD_NONE, "", {0x00, 0x53}, 0},
      {"Ctrl+P", SDL_SCANCODE_P, KMOD_LCTRL, "p", {0x10, 0x19}, BIOS_SHIFT_CTRL},
      {"Ctrl+Q", SDL_SCANCODE_Q, KMOD_LCTRL, "q", {0x11, 0x10}, BIOS_SHIFT_CTRL},
      {"Alt+X", SDL_SCANCODE_X, KMOD_LALT, "x", {0x00, 0x2D}, BIOS_SHIFT_ALT},
      {"Alt+1", SDL_SCANCODE_1, KMOD_LALT, "1", {0x00, 0x78}, BIOS_SHIFT_ALT},
      {"Shift+A", SDL_SCANCODE_A, KMOD_LSHIFT, "A", {'A', 0x1E}, BIOS_SHIFT_LEFT},
      {"Space", SDL_SCANCODE_SPACE, KMOD_NONE, " ", {' ', 0x39}, 0},
      {"keypad 8", SDL_SCANCODE_KP_8, KMOD_NONE, "", {0x00, 0x48}, 0},
      {"keypad 8, Num Lock", SDL_SCANCODE_KP_8, KMOD_NUM, "8", {'8', 0x48}, 0},
      {"keypad 8, Num Lock and Shift",
       SDL_SCANCODE_KP_8,
       KMOD_NUM | KMOD_LSHIFT,
       "",
       {0x00, 0x48},
       BIOS_SHIFT_LEFT},
      {"keypad minus", SDL_SCANCODE_KP_MINUS, KMOD_NONE, "-", {'-', 0x4A}, 0},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_NONE, "", {0x0D, 0x1C}, 0},
      {"Ctrl+keypad Home", SDL_SCANCODE_KP_7, KMOD_LCTRL, "", {0x00, 0x77}, BIOS_SHIFT_CTRL},
  };
  open_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    press(c.scancode, c.mod, c.text);
    const Keystroke got = bios_key_read();
    EXPECT_EQ(got, c.key) << std::hex << int{got.character} << " " << int{got.scan_code};
    EXPECT_EQ(bios_shift_state(), c.shift);
    expect_no_more_keys();
    EXPECT_EQ(bios_shift_state(), 0) << "the modifiers were released";
  }
}

TEST_F(WindowKeysTest, ShortcutsFollowTheLettersOfTheLayout) {
  open_window();
  // On a French keyboard the key in the place of Q carries the letter A.
  key_event(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL);
  key_event(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL);
  key_event(SDL_KEYUP, SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL);
  key_event(SDL_KEYUP, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE);
  EXPECT_EQ(bios_key_read(), (Keystroke{0x01, 0x1E}));
}

TEST_F(WindowKeysTest, TypedTextArrivesAsCodePage437Characters) {
  open_window();
  // "€" has no glyph in code page 437 and is not typed at all.
  text_event("é½€");
  text_event("α");
  EXPECT_EQ(bios_key_read(), (Keystroke{0x82, 0}));
  EXPECT_EQ(bios_key_read(), (Keystroke{0xAB, 0}));
  // 0xE0 typed as text is a character, not the prefix of a grey key.
  EXPECT_EQ(next_event(), 0xE0);
  expect_no_more_keys();
}

TEST_F(WindowKeysTest, AltWithKeypadDigitsTypesThatCharacterCode) {
  open_window();
  key_event(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
  for (const SDL_Scancode digit : {SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_0}) {
    key_event(SDL_KEYDOWN, digit, SDL_GetKeyFromScancode(digit), KMOD_LALT);
    key_event(SDL_KEYUP, digit, SDL_GetKeyFromScancode(digit), KMOD_LALT);
  }
  key_event(SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE);
  EXPECT_EQ(next_event(), 230);  // µ
  expect_no_more_keys();
}

TEST_F(WindowKeysTest, FastTypingReachesTheProgramInOrderOneKeyAtATime) {
  open_window();
  type("12.5e-3\r");
  pc_idle(IdleKind::kInput);
  EXPECT_EQ(bios_key_count(), 1U) << "the host hands over one key at a time";
  std::string typed;
  for (EventCode code = next_event(); code != EVENT_ENTER; code = next_event()) {
    typed.push_back(static_cast<char>(code));
  }
  EXPECT_EQ(typed, "12.5e-3");
}

// A menu answers an unknown key with a tone and then flushes the keyboard:
// a key typed while the tone sounds is held back until the program polls for
// input again, and so survives.
TEST_F(WindowKeysTest, KeyTypedDuringAToneSurvivesTheFlushAfterIt) {
  open_window();
  press(SDL_SCANCODE_F5);
  type("7");
  EXPECT_EQ(next_event(), EVENT_NO_MODIFIER | 0x3F);
  beep_tone(100, 1600);
  int polls = 0;
  on_idle = [&] {
    if (++polls == 50) {
      type("x");  // only reached when the 7 was lost
    }
  };
  std::int16_t x = 0;
  std::int16_t y = 0;
  EXPECT_EQ(get_event(EVENT_FLUSH_WAIT, &x, &y), '7');
}

// The modifier bits are read when the program decodes the key, after the
// key was released: the shift state typed with it must still be there.
TEST_F(WindowKeysTest, ModifiersOfAQueuedKeyHoldUntilItIsRead) {
  open_window();
  press(SDL_SCANCODE_TAB, KMOD_LSHIFT);
  press(SDL_SCANCODE_HOME, KMOD_LCTRL);
  press(SDL_SCANCODE_F3);
  press(SDL_SCANCODE_UP, KMOD_LSHIFT | KMOD_LCTRL);
  EXPECT_EQ(next_event(), EVENT_SHIFT_TAB);
  EXPECT_EQ(next_event(), EVENT_CTRL_HOME);
  EXPECT_EQ(next_event(), EVENT_F3);
  EXPECT_EQ(next_event(), EVENT_SHIFT | EVENT_CTRL | 0x8D);
}

}  // namespace
