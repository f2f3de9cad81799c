// The keyboard of the window host: SDL keys and modifiers turned into what a
// PC keyboard gives the BIOS (character code, scan code, shift state).
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/bios_keyboard.h"

// The BIOS shift state (right Shift, left Shift, Ctrl, Alt) of SDL modifiers.
// AltGr (KMOD_MODE) is not Alt: it types characters.
std::uint8_t pc_shift_state(std::uint16_t sdl_mod);

// True while Ctrl or Alt is held: typed text is then ignored, so that a
// shortcut does not also type a letter.
bool pc_shortcut_held(std::uint16_t sdl_mod);

enum class KeyRoute : std::uint8_t {
  kNone,       // the key gives nothing (a modifier, a key the PC lacks)
  kKeystroke,  // `key` goes into the keyboard buffer
  kText,       // the character comes with the text-input event that follows
  kAltDigit,   // Alt with a keypad digit: `key.character` is the digit 0..9
};

struct KeyTranslation {
  KeyRoute route = KeyRoute::kNone;
  Keystroke key;
};

// A key press with the modifiers held. Letters follow the keyboard layout
// (the SDL keycode); every other key follows its place on the keyboard.
KeyTranslation pc_key_for(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t sdl_mod);

// The scan code that goes with a typed character: the key that was pressed
// when it types this character, else the key of a US keyboard that does;
// 0 for characters outside ASCII (as when typed on the keypad with Alt).
std::uint8_t pc_scan_code_for_text(std::uint8_t character, SDL_Scancode pressed);
