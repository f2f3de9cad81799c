// The keyboard of the window host: SDL keys and modifiers turned into what a
// PC keyboard gives the BIOS (character code, scan code, shift state),
// through the table of keys at their places (host/keys), which SDL's scan
// codes name.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "host/keys/key_positions.h"
#include "platform/bios_keyboard.h"

// The BIOS shift state (right Shift, left Shift, Ctrl, Alt) of SDL modifiers.
// AltGr (KMOD_MODE) is not Alt: it types characters.
std::uint8_t pc_shift_state(std::uint16_t sdl_mod);

// True while Ctrl or Alt is held: typed text is then ignored, so that a
// shortcut does not also type a letter.
bool pc_shortcut_held(std::uint16_t sdl_mod);

// A key press with the modifiers held. Letters follow the keyboard layout
// (the SDL keycode); every other key follows its place on the keyboard.
KeyTranslation pc_key_for(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t sdl_mod);

// The scan code that goes with a typed character (pc_scan_code_for_text of
// host/keys for the key pressed).
std::uint8_t pc_scan_code_for_text(std::uint8_t character, SDL_Scancode pressed);
