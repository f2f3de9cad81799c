/*
 * Translates SDL modifier masks into BIOS shift bits and SDL key presses into queries on the table
 * of key places, keeping no state. The casts from SDL_Scancode to KeyUsage rest on both using the
 * same numbers, which the assertions below sample at compile time.
 */
#include "host/window/window_keys.h"

// SDL's scan codes are the USB usages of the keys' places.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_RETURN == 0x28 &&
              SDL_SCANCODE_NONUSBACKSLASH == 0x64 && SDL_SCANCODE_KP_ENTER == 0x58 &&
              SDL_SCANCODE_LCTRL == kUsageLeftCtrl && SDL_SCANCODE_RALT == kUsageRightAlt);

std::uint8_t pc_shift_state(std::uint16_t sdl_mod) {
  std::uint8_t state = 0;
  if ((sdl_mod & KMOD_RSHIFT) != 0) {
    state |= BIOS_SHIFT_RIGHT;
  }
  if ((sdl_mod & KMOD_LSHIFT) != 0) {
    state |= BIOS_SHIFT_LEFT;
  }
  if ((sdl_mod & KMOD_CTRL) != 0) {
    state |= BIOS_SHIFT_CTRL;
  }
  if ((sdl_mod & KMOD_ALT) != 0) {
    state |= BIOS_SHIFT_ALT;
  }
  return state;
}

bool pc_shortcut_held(std::uint16_t sdl_mod) { return (sdl_mod & (KMOD_CTRL | KMOD_ALT)) != 0; }

KeyTranslation pc_key_for(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t sdl_mod) {
  const KeyModifiers held{(sdl_mod & KMOD_SHIFT) != 0, (sdl_mod & KMOD_CTRL) != 0,
                          (sdl_mod & KMOD_ALT) != 0, (sdl_mod & KMOD_NUM) != 0};
  // SDL letter keycodes are lower-case ASCII, so the range test makes the narrowing to char
  // lossless. Shift travels separately in `held`, and '\0' stands for no letter.
  const char letter = keycode >= SDLK_a && keycode <= SDLK_z ? static_cast<char>(keycode) : '\0';
  return pc_key_at(static_cast<KeyUsage>(scancode), letter, held);
}

std::uint8_t pc_scan_code_for_text(std::uint8_t character, SDL_Scancode pressed) {
  return pc_scan_code_for_text(character, static_cast<KeyUsage>(pressed));
}
