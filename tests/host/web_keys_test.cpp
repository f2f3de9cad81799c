// The browser host's keyboard: KeyboardEvent codes, keys and modifiers as
// the BIOS keystrokes and shift states of a PC keyboard, and which keys the
// page keeps from the browser.
#include "host/web/web_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct KeyCase {
  const char* name;
  const char* code;
  const char* key;
  std::uint32_t modifiers;
  std::optional<PcKeystroke> expected;
};

// What a US keyboard sends, as the browser reports it.
TEST(WebKeys, KeysGiveThePcKeystrokeAndShiftState) {
  constexpr std::uint8_t kLeft = BIOS_SHIFT_LEFT;
  constexpr std::uint8_t kCtrl = BIOS_SHIFT_CTRL;
  constexpr std::uint8_t kAlt = BIOS_SHIFT_ALT;
  const std::vector<KeyCase> cases{
      {"Enter", "Enter", "Enter", 0, PcKeystroke{{0x0D, 0x1C}, 0}},
      {"Ctrl+Enter", "Enter", "Enter", kWebCtrl, PcKeystroke{{0x0A, 0x1C}, kCtrl}},
      {"keypad Enter", "NumpadEnter", "Enter", 0, PcKeystroke{{0x0D, 0x1C}, 0}},
      {"Tab", "Tab", "Tab", 0, PcKeystroke{{0x09, 0x0F}, 0}},
      {"Shift+Tab", "Tab", "Tab", kWebShift, PcKeystroke{{0x00, 0x0F}, kLeft}},
      {"Esc", "Escape", "Escape", 0, PcKeystroke{{0x1B, 0x01}, 0}},
      {"Backspace", "Backspace", "Backspace", 0, PcKeystroke{{0x08, 0x0E}, 0}},
      {"F2", "F2", "F2", 0, PcKeystroke{{0x00, 0x3C}, 0}},
      {"F3", "F3", "F3", 0, PcKeystroke{{0x00, 0x3D}, 0}},
      {"F8", "F8", "F8", 0, PcKeystroke{{0x00, 0x42}, 0}},
      {"Shift+F2", "F2", "F2", kWebShift, PcKeystroke{{0x00, 0x55}, kLeft}},
      {"Ctrl+Shift+F1", "F1", "F1", kWebCtrl | kWebShift, PcKeystroke{{0x00, 0x5E}, kLeft | kCtrl}},
      {"Alt+F4", "F4", "F4", kWebAlt, PcKeystroke{{0x00, 0x6B}, kAlt}},
      {"F12", "F12", "F12", 0, PcKeystroke{{0x00, 0x86}, 0}},
      {"Ctrl+Home", "Home", "Home", kWebCtrl, PcKeystroke{{0x00, 0x77}, kCtrl}},
      {"Ctrl+End", "End", "End", kWebCtrl, PcKeystroke{{0x00, 0x75}, kCtrl}},
      {"Ctrl+Left", "ArrowLeft", "ArrowLeft", kWebCtrl, PcKeystroke{{0x00, 0x73}, kCtrl}},
      {"Ctrl+Right", "ArrowRight", "ArrowRight", kWebCtrl, PcKeystroke{{0x00, 0x74}, kCtrl}},
      {"Up", "ArrowUp", "ArrowUp", 0, PcKeystroke{{0x00, 0x48}, 0}},
      {"PgDn", "PageDown", "PageDown", 0, PcKeystroke{{0x00, 0x51}, 0}},
      {"Ins", "Insert", "Insert", 0, PcKeystroke{{0x00, 0x52}, 0}},
      {"Del", "Delete", "Delete", 0, PcKeystroke{{0x00, 0x53}, 0}},
      {"Ctrl+P", "KeyP", "p", kWebCtrl, PcKeystroke{{0x10, 0x19}, kCtrl}},
      {"Ctrl+S", "KeyS", "s", kWebCtrl, PcKeystroke{{0x13, 0x1F}, kCtrl}},
      {"Ctrl+R", "KeyR", "r", kWebCtrl, PcKeystroke{{0x12, 0x13}, kCtrl}},
      {"Alt+X", "KeyX", "x", kWebAlt, PcKeystroke{{0x00, 0x2D}, kAlt}},
      {"a", "KeyA", "a", 0, PcKeystroke{{'a', 0x1E}, 0}},
      {"Shift+a", "KeyA", "A", kWebShift, PcKeystroke{{'A', 0x1E}, kLeft}},
      {"%", "Digit5", "%", kWebShift, PcKeystroke{{'%', 0x06}, kLeft}},
      {"keypad minus", "NumpadSubtract", "-", 0, PcKeystroke{{'-', 0x4A}, 0}},
      {"Space", "Space", " ", 0, PcKeystroke{{' ', 0x39}, 0}},
      // Characters follow the layout: a German y key types z, a French 2 é.
      {"z on the y key", "KeyY", "z", 0, PcKeystroke{{'z', 0x2C}, 0}},
      {"e acute", "Digit2", "\xC3\xA9", 0, PcKeystroke{{0x82, 0x00}, 0}},
      // The keypad types digits when the system says so (Num Lock), else
      // it is the cursor keys.
      {"keypad 7 with Num Lock", "Numpad7", "7", 0, PcKeystroke{{'7', 0x47}, 0}},
      {"keypad 7 without", "Numpad7", "Home", 0, PcKeystroke{{0x00, 0x47}, 0}},
      {"Shift+keypad 7 with Num Lock", "Numpad7", "Home", kWebShift,
       PcKeystroke{{0x00, 0x47}, kLeft}},
      // AltGr types characters; the system may report it as Ctrl with Alt.
      {"AltGr+q", "KeyQ", "@", kWebCtrl | kWebAlt | kWebAltGraph, PcKeystroke{{'@', 0x03}, 0}},
      {"dead key", "BracketLeft", "Dead", 0, std::nullopt},
      {"Ctrl+1", "Digit1", "1", kWebCtrl, std::nullopt},
      {"a character without a glyph", "KeyA", "\xE2\x82\xAC", 0, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    WebKeyboard keyboard;
    const WebKeyDown down = keyboard.key_down(c.code, c.key, c.modifiers);
    EXPECT_TRUE(down.keep_from_browser) << c.name;
    EXPECT_EQ(down.keystroke, c.expected) << c.name;
  }
}

// The browser keeps what the PC's keyboard has no key for and whatever the
// system's own modifier is held with; the page keeps every PC key, so that
// Ctrl+P, Ctrl+S, Ctrl+R, F5 and Tab neither print, save, reload nor move the
// focus.
TEST(WebKeys, ThePageKeepsThePcKeysFromTheBrowser) {
  WebKeyboard keyboard;
  for (const char* code : {"KeyP", "KeyS", "KeyR", "KeyW", "F5", "F11", "Tab", "Backspace",
                           "ControlLeft", "ShiftRight", "AltLeft"}) {
    EXPECT_TRUE(keyboard.key_down(code, "x", kWebCtrl).keep_from_browser) << code;
  }
  for (const char* code : {"MetaLeft", "ContextMenu", "AudioVolumeUp", "F13", "Unidentified"}) {
    EXPECT_FALSE(keyboard.key_down(code, "x", 0).keep_from_browser) << code;
  }
  const WebKeyDown with_meta = keyboard.key_down("KeyR", "r", kWebMeta);
  EXPECT_FALSE(with_meta.keep_from_browser);
  EXPECT_FALSE(with_meta.keystroke);
}

TEST(WebKeys, LeftAndRightShiftAreTold) {
  WebKeyboard keyboard;
  keyboard.key_down("ShiftRight", "Shift", kWebShift);
  EXPECT_EQ(keyboard.shift_state(), BIOS_SHIFT_RIGHT);
  EXPECT_EQ(keyboard.key_down("Tab", "Tab", kWebShift).keystroke,
            (PcKeystroke{{0x00, 0x0F}, BIOS_SHIFT_RIGHT}));
  keyboard.key_down("ShiftLeft", "Shift", kWebShift);
  EXPECT_EQ(keyboard.shift_state(), BIOS_SHIFT_RIGHT | BIOS_SHIFT_LEFT);
  keyboard.key_up("ShiftRight", kWebShift);
  EXPECT_EQ(keyboard.shift_state(), BIOS_SHIFT_LEFT);
  // A Shift held since before the page had the focus counts as the left one;
  // a release missed elsewhere ends with the next event without Shift.
  WebKeyboard fresh;
  fresh.key_down("KeyA", "A", kWebShift);
  EXPECT_EQ(fresh.shift_state(), BIOS_SHIFT_LEFT);
  fresh.key_down("KeyA", "a", 0);
  EXPECT_EQ(fresh.shift_state(), 0);
  keyboard.focus_lost();
  EXPECT_EQ(keyboard.shift_state(), 0);
}

TEST(WebKeys, AltWithKeypadDigitsTypesThatCharacterCode) {
  WebKeyboard keyboard;
  keyboard.key_down("AltLeft", "Alt", kWebAlt);
  for (const char* code : {"Numpad2", "Numpad2", "Numpad5"}) {
    EXPECT_FALSE(keyboard.key_down(code, "Unidentified", kWebAlt).keystroke) << code;
  }
  EXPECT_EQ(keyboard.key_up("AltLeft", 0), (PcKeystroke{{225, 0x00}, 0}));
  // Alt alone, or after another key, types nothing.
  keyboard.key_down("AltLeft", "Alt", kWebAlt);
  keyboard.key_down("Numpad1", "1", kWebAlt);
  keyboard.key_down("KeyX", "x", kWebAlt);
  EXPECT_FALSE(keyboard.key_up("AltLeft", 0));
}

}  // namespace
