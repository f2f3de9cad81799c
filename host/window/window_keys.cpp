#include "host/window/window_keys.h"

#include <array>

namespace {

// One key of a PC keyboard: what the BIOS delivers for it, each value the
// scan code in the high byte and the character code in the low byte (0 where
// the combination gives nothing). `num` is the keypad's digit under Num Lock.
struct PcKey {
  SDL_Scancode sdl;
  std::uint16_t normal;
  std::uint16_t shifted;
  std::uint16_t ctrl;
  std::uint16_t alt;
  std::uint16_t num = 0;
};

// clang-format off
constexpr std::array kPcKeys = std::to_array<PcKey>({
    {SDL_SCANCODE_ESCAPE,       0x011B, 0x011B, 0x011B, 0x0100},
    {SDL_SCANCODE_1,            0x0231, 0x0221, 0x0000, 0x7800},
    {SDL_SCANCODE_2,            0x0332, 0x0340, 0x0300, 0x7900},
    {SDL_SCANCODE_3,            0x0433, 0x0423, 0x0000, 0x7A00},
    {SDL_SCANCODE_4,            0x0534, 0x0524, 0x0000, 0x7B00},
    {SDL_SCANCODE_5,            0x0635, 0x0625, 0x0000, 0x7C00},
    {SDL_SCANCODE_6,            0x0736, 0x075E, 0x071E, 0x7D00},
    {SDL_SCANCODE_7,            0x0837, 0x0826, 0x0000, 0x7E00},
    {SDL_SCANCODE_8,            0x0938, 0x092A, 0x0000, 0x7F00},
    {SDL_SCANCODE_9,            0x0A39, 0x0A28, 0x0000, 0x8000},
    {SDL_SCANCODE_0,            0x0B30, 0x0B29, 0x0000, 0x8100},
    {SDL_SCANCODE_MINUS,        0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {SDL_SCANCODE_EQUALS,       0x0D3D, 0x0D2B, 0x0000, 0x8300},
    {SDL_SCANCODE_BACKSPACE,    0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {SDL_SCANCODE_TAB,          0x0F09, 0x0F00, 0x9400, 0xA500},
    {SDL_SCANCODE_Q,            0x1071, 0x1051, 0x1011, 0x1000},
    {SDL_SCANCODE_W,            0x1177, 0x1157, 0x1117, 0x1100},
    {SDL_SCANCODE_E,            0x1265, 0x1245, 0x1205, 0x1200},
    {SDL_SCANCODE_R,            0x1372, 0x1352, 0x1312, 0x1300},
    {SDL_SCANCODE_T,            0x1474, 0x1454, 0x1414, 0x1400},
    {SDL_SCANCODE_Y,            0x1579, 0x1559, 0x1519, 0x1500},
    {SDL_SCANCODE_U,            0x1675, 0x1655, 0x1615, 0x1600},
    {SDL_SCANCODE_I,            0x1769, 0x1749, 0x1709, 0x1700},
    {SDL_SCANCODE_O,            0x186F, 0x184F, 0x180F, 0x1800},
    {SDL_SCANCODE_P,            0x1970, 0x1950, 0x1910, 0x1900},
    {SDL_SCANCODE_LEFTBRACKET,  0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    {SDL_SCANCODE_RETURN,       0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {SDL_SCANCODE_A,            0x1E61, 0x1E41, 0x1E01, 0x1E00},
    {SDL_SCANCODE_S,            0x1F73, 0x1F53, 0x1F13, 0x1F00},
    {SDL_SCANCODE_D,            0x2064, 0x2044, 0x2004, 0x2000},
    {SDL_SCANCODE_F,            0x2166, 0x2146, 0x2106, 0x2100},
    {SDL_SCANCODE_G,            0x2267, 0x2247, 0x2207, 0x2200},
    {SDL_SCANCODE_H,            0x2368, 0x2348, 0x2308, 0x2300},
    {SDL_SCANCODE_J,            0x246A, 0x244A, 0x240A, 0x2400},
    {SDL_SCANCODE_K,            0x256B, 0x254B, 0x250B, 0x2500},
    {SDL_SCANCODE_L,            0x266C, 0x264C, 0x260C, 0x2600},
    {SDL_SCANCODE_SEMICOLON,    0x273B, 0x273A, 0x0000, 0x2700},
    {SDL_SCANCODE_APOSTROPHE,   0x2827, 0x2822, 0x0000, 0x2800},
    {SDL_SCANCODE_GRAVE,        0x2960, 0x297E, 0x0000, 0x2900},
    {SDL_SCANCODE_BACKSLASH,    0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    {SDL_SCANCODE_Z,            0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},
    {SDL_SCANCODE_X,            0x2D78, 0x2D58, 0x2D18, 0x2D00},
    {SDL_SCANCODE_C,            0x2E63, 0x2E43, 0x2E03, 0x2E00},
    {SDL_SCANCODE_V,            0x2F76, 0x2F56, 0x2F16, 0x2F00},
    {SDL_SCANCODE_B,            0x3062, 0x3042, 0x3002, 0x3000},
    {SDL_SCANCODE_N,            0x316E, 0x314E, 0x310E, 0x3100},
    {SDL_SCANCODE_M,            0x326D, 0x324D, 0x320D, 0x3200},
    {SDL_SCANCODE_COMMA,        0x332C, 0x333C, 0x0000, 0x3300},
    {SDL_SCANCODE_PERIOD,       0x342E, 0x343E, 0x0000, 0x3400},
    {SDL_SCANCODE_SLASH,        0x352F, 0x353F, 0x0000, 0x3500},
    {SDL_SCANCODE_SPACE,        0x3920, 0x3920, 0x3920, 0x3920},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x565C, 0x567C, 0x0000, 0x0000},
    {SDL_SCANCODE_F1,           0x3B00, 0x5400, 0x5E00, 0x6800},
    {SDL_SCANCODE_F2,           0x3C00, 0x5500, 0x5F00, 0x6900},
    {SDL_SCANCODE_F3,           0x3D00, 0x5600, 0x6000, 0x6A00},
    {SDL_SCANCODE_F4,           0x3E00, 0x5700, 0x6100, 0x6B00},
    {SDL_SCANCODE_F5,           0x3F00, 0x5800, 0x6200, 0x6C00},
    {SDL_SCANCODE_F6,           0x4000, 0x5900, 0x6300, 0x6D00},
    {SDL_SCANCODE_F7,           0x4100, 0x5A00, 0x6400, 0x6E00},
    {SDL_SCANCODE_F8,           0x4200, 0x5B00, 0x6500, 0x6F00},
    {SDL_SCANCODE_F9,           0x4300, 0x5C00, 0x6600, 0x7000},
    {SDL_SCANCODE_F10,          0x4400, 0x5D00, 0x6700, 0x7100},
    {SDL_SCANCODE_F11,          0x8500, 0x8700, 0x8900, 0x8B00},
    {SDL_SCANCODE_F12,          0x8600, 0x8800, 0x8A00, 0x8C00},
    // The grey keys between the main block and the keypad.
    {SDL_SCANCODE_HOME,         0x4700, 0x4700, 0x7700, 0x9700},
    {SDL_SCANCODE_UP,           0x4800, 0x4800, 0x8D00, 0x9800},
    {SDL_SCANCODE_PAGEUP,       0x4900, 0x4900, 0x8400, 0x9900},
    {SDL_SCANCODE_LEFT,         0x4B00, 0x4B00, 0x7300, 0x9B00},
    {SDL_SCANCODE_RIGHT,        0x4D00, 0x4D00, 0x7400, 0x9D00},
    {SDL_SCANCODE_END,          0x4F00, 0x4F00, 0x7500, 0x9F00},
    {SDL_SCANCODE_DOWN,         0x5000, 0x5000, 0x9100, 0xA000},
    {SDL_SCANCODE_PAGEDOWN,     0x5100, 0x5100, 0x7600, 0xA100},
    {SDL_SCANCODE_INSERT,       0x5200, 0x5200, 0x9200, 0xA200},
    {SDL_SCANCODE_DELETE,       0x5300, 0x5300, 0x9300, 0xA300},
    // The keypad: cursor keys, or digits under Num Lock (Shift inverts it).
    {SDL_SCANCODE_KP_7,         0x4700, 0x4700, 0x7700, 0x0000, 0x4737},
    {SDL_SCANCODE_KP_8,         0x4800, 0x4800, 0x8D00, 0x0000, 0x4838},
    {SDL_SCANCODE_KP_9,         0x4900, 0x4900, 0x8400, 0x0000, 0x4939},
    {SDL_SCANCODE_KP_4,         0x4B00, 0x4B00, 0x7300, 0x0000, 0x4B34},
    {SDL_SCANCODE_KP_5,         0x0000, 0x0000, 0x8F00, 0x0000, 0x4C35},
    {SDL_SCANCODE_KP_6,         0x4D00, 0x4D00, 0x7400, 0x0000, 0x4D36},
    {SDL_SCANCODE_KP_1,         0x4F00, 0x4F00, 0x7500, 0x0000, 0x4F31},
    {SDL_SCANCODE_KP_2,         0x5000, 0x5000, 0x9100, 0x0000, 0x5032},
    {SDL_SCANCODE_KP_3,         0x5100, 0x5100, 0x7600, 0x0000, 0x5133},
    {SDL_SCANCODE_KP_0,         0x5200, 0x5200, 0x9200, 0x0000, 0x5230},
    {SDL_SCANCODE_KP_PERIOD,    0x5300, 0x5300, 0x9300, 0x0000, 0x532E},
    {SDL_SCANCODE_KP_DIVIDE,    0x352F, 0x352F, 0x9500, 0xA400},
    {SDL_SCANCODE_KP_MULTIPLY,  0x372A, 0x372A, 0x9600, 0x3700},
    {SDL_SCANCODE_KP_MINUS,     0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {SDL_SCANCODE_KP_PLUS,      0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {SDL_SCANCODE_KP_ENTER,     0x1C0D, 0x1C0D, 0x1C0A, 0xA600},
});
// clang-format on

const PcKey* find_key(SDL_Scancode scancode) {
  for (const PcKey& key : kPcKeys) {
    if (key.sdl == scancode) {
      return &key;
    }
  }
  return nullptr;
}

Keystroke keystroke_of(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value & 0xFFU), static_cast<std::uint8_t>(value >> 8)};
}

bool printable(std::uint16_t value) {
  const unsigned character = value & 0xFFU;
  return character >= 0x20 && character < 0x7F;
}

int keypad_digit(const PcKey& key) {
  const unsigned character = key.num & 0xFFU;
  return character >= '0' && character <= '9' ? static_cast<int>(character - '0') : -1;
}

KeyTranslation keystroke_or_none(std::uint16_t value) {
  if (value == 0) {
    return {};
  }
  return {KeyRoute::kKeystroke, keystroke_of(value)};
}

}  // namespace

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
  const bool alt = (sdl_mod & KMOD_ALT) != 0;
  const bool ctrl = (sdl_mod & KMOD_CTRL) != 0;
  const bool shift = (sdl_mod & KMOD_SHIFT) != 0;
  // A shortcut names a letter: take the key that carries it on this layout.
  if ((alt || ctrl) && keycode >= SDLK_a && keycode <= SDLK_z) {
    scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (keycode - SDLK_a));
  }
  const PcKey* key = find_key(scancode);
  if (key == nullptr) {
    return {};
  }
  // The BIOS looks at Alt first, then Ctrl, then Shift and Num Lock.
  if (alt) {
    if (keypad_digit(*key) >= 0) {
      return {KeyRoute::kAltDigit, {static_cast<std::uint8_t>(keypad_digit(*key)), 0}};
    }
    return keystroke_or_none(key->alt);
  }
  if (ctrl) {
    return keystroke_or_none(key->ctrl);
  }
  if (key->num != 0) {
    const bool num_lock = (sdl_mod & KMOD_NUM) != 0;
    if (num_lock != shift) {
      return {KeyRoute::kText, keystroke_of(key->num)};
    }
    return keystroke_or_none(key->normal);
  }
  const std::uint16_t value = shift ? key->shifted : key->normal;
  if (printable(key->normal)) {
    return {KeyRoute::kText, keystroke_of(value)};
  }
  return keystroke_or_none(value);
}

std::uint8_t pc_scan_code_for_text(std::uint8_t character, SDL_Scancode pressed) {
  if (character == 0 || character >= 0x80) {
    return 0;
  }
  const auto types = [character](const PcKey& key) {
    return (key.normal & 0xFFU) == character || (key.shifted & 0xFFU) == character ||
           (key.num & 0xFFU) == character;
  };
  if (const PcKey* key = find_key(pressed); key != nullptr && types(*key)) {
    return static_cast<std::uint8_t>((key->num != 0 ? key->num : key->normal) >> 8);
  }
  for (const PcKey& key : kPcKeys) {
    if (types(key)) {
      return static_cast<std::uint8_t>((key.num != 0 ? key.num : key.normal) >> 8);
    }
  }
  return 0;
}
