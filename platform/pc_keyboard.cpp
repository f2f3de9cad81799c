/*
 * Translates a key or character with its modifiers into the character and scan code pair that the
 * BIOS reports. Named keys come from a table, function keys from arithmetic on scan code blocks,
 * and characters from a lookup in the rows of a US keyboard. In all three, Alt is tested before
 * Ctrl and Ctrl before Shift. The functions keep no state between calls.
 */
#include "platform/pc_keyboard.h"

#include <array>
#include <string_view>

#include "platform/cp437.h"

namespace {

constexpr std::uint8_t kShift = BIOS_SHIFT_LEFT | BIOS_SHIFT_RIGHT;

struct KeyCap {
  std::uint8_t scan_code;
  bool shifted;
};

// The US keyboard: scan codes of the printable ASCII characters and whether
// Shift is held for them.
constexpr std::array<std::string_view, 4> kRows{"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                                "\\zxcvbnm,./"};
// Each character must stand at the same position as its unshifted partner in kRows, since both
// lookups carry the position from one table to the other.
constexpr std::array<std::string_view, 4> kShiftedRows{"!@#$%^&*()_+", "QWERTYUIOP{}",
                                                       "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
// The scan code of each row's first key; the others follow by position. 'e' is at position 2 of
// the second row, so it gets 0x10 + 2 = 0x12.
constexpr std::array<std::uint8_t, 4> kFirstScan{0x02, 0x10, 0x1E, 0x2B};

std::optional<KeyCap> key_cap(char32_t c) {
  if (c == ' ') {
    return KeyCap{0x39, false};
  }
  // Must come before the cast to char, which could otherwise turn a character outside ASCII into
  // an unrelated key: U+0141 would be cut to 0x41, 'A'.
  if (c > 0x7E) {
    return std::nullopt;
  }
  for (std::size_t row = 0; row < kRows.size(); ++row) {
    for (const bool shifted : {false, true}) {
      const std::string_view keys = shifted ? kShiftedRows[row] : kRows[row];
      const auto at = keys.find(static_cast<char>(c));
      if (at != std::string_view::npos) {
        return KeyCap{static_cast<std::uint8_t>(kFirstScan[row] + at), shifted};
      }
    }
  }
  return std::nullopt;
}

// The character on the same key with Shift held ('a' -> 'A', '1' -> '!').
char32_t shifted_character(char32_t c) {
  if (c > 0x7E) {
    return c;
  }
  for (std::size_t row = 0; row < kRows.size(); ++row) {
    const auto at = kRows[row].find(static_cast<char>(c));
    if (at != std::string_view::npos) {
      return static_cast<unsigned char>(kShiftedRows[row][at]);
    }
  }
  // Characters that are already shifted, such as 'A' or '!', are not in kRows and come back
  // unchanged.
  return c;
}

struct Code {
  std::uint8_t character;
  std::uint8_t scan_code;
};

// Per key: plain, with Shift, with Ctrl, with Alt (the BIOS lets Alt win over
// Ctrl, and Ctrl over Shift).
struct NamedCodes {
  Code plain;
  Code shift;
  Code ctrl;
  Code alt;
};

// Indexed by the value of PcKey, so the rows must keep the order of that enum. A character code of
// 0x00 means that the scan code alone tells the key.
constexpr std::array<NamedCodes, 16> kNamed{{
    {{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x00, 0x1C}},  // Enter
    {{0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}, {0x00, 0x01}},  // Esc
    {{0x08, 0x0E}, {0x08, 0x0E}, {0x7F, 0x0E}, {0x00, 0x0E}},  // Backspace
    {{0x09, 0x0F}, {0x00, 0x0F}, {0x00, 0x94}, {0x00, 0xA5}},  // Tab
    {{0x20, 0x39}, {0x20, 0x39}, {0x20, 0x39}, {0x20, 0x39}},  // Space
    {{0x00, 0x48}, {0x00, 0x48}, {0x00, 0x8D}, {0x00, 0x98}},  // Up
    {{0x00, 0x50}, {0x00, 0x50}, {0x00, 0x91}, {0x00, 0xA0}},  // Down
    {{0x00, 0x4B}, {0x00, 0x4B}, {0x00, 0x73}, {0x00, 0x9B}},  // Left
    {{0x00, 0x4D}, {0x00, 0x4D}, {0x00, 0x74}, {0x00, 0x9D}},  // Right
    {{0x00, 0x47}, {0x00, 0x47}, {0x00, 0x77}, {0x00, 0x97}},  // Home
    {{0x00, 0x4F}, {0x00, 0x4F}, {0x00, 0x75}, {0x00, 0x9F}},  // End
    {{0x00, 0x49}, {0x00, 0x49}, {0x00, 0x84}, {0x00, 0x99}},  // PgUp
    {{0x00, 0x51}, {0x00, 0x51}, {0x00, 0x76}, {0x00, 0xA1}},  // PgDn
    {{0x00, 0x52}, {0x00, 0x52}, {0x00, 0x92}, {0x00, 0xA2}},  // Ins
    {{0x00, 0x53}, {0x00, 0x53}, {0x00, 0x93}, {0x00, 0xA3}},  // Del
    {{0x00, 0x4C}, {0x00, 0x4C}, {0x00, 0x8F}, {0x00, 0x4C}},  // keypad 5
}};

PcKeystroke make(Code code, std::uint8_t shift_state) {
  return {{code.character, code.scan_code}, shift_state};
}

// Ctrl with a key that is not a letter: the few that have a control code.
std::optional<Code> ctrl_symbol(char32_t c) {
  // Both characters of a key are listed, so it does not matter whether Shift has been applied to
  // c: '2' and '@' give the same code.
  switch (c) {
    case '@':
    case '2':
      return Code{0x00, 0x03};
    case '[':
    case '{':
      return Code{0x1B, 0x1A};
    case '\\':
    case '|':
      return Code{0x1C, 0x2B};
    case ']':
    case '}':
      return Code{0x1D, 0x1B};
    case '^':
    case '6':
      return Code{0x1E, 0x07};
    case '_':
    case '-':
      return Code{0x1F, 0x0C};
    case ' ':
      return Code{0x20, 0x39};
    default:
      return std::nullopt;
  }
}

}  // namespace

// Picks one column of the table by the strongest modifier held, but hands back the full shift
// state. Up with Ctrl and Shift gives scan code 0x8D and still reports both.
PcKeystroke pc_named_key(PcKey key, std::uint8_t shift_state) {
  const NamedCodes& codes = kNamed.at(static_cast<std::size_t>(key));
  if ((shift_state & BIOS_SHIFT_ALT) != 0) {
    return make(codes.alt, shift_state);
  }
  if ((shift_state & BIOS_SHIFT_CTRL) != 0) {
    return make(codes.ctrl, shift_state);
  }
  if ((shift_state & kShift) != 0) {
    return make(codes.shift, shift_state);
  }
  return make(codes.plain, shift_state);
}

std::optional<PcKeystroke> pc_function_key(int number, std::uint8_t shift_state) {
  if (number < 1 || number > 12) {
    return std::nullopt;
  }
  const bool alt = (shift_state & BIOS_SHIFT_ALT) != 0;
  const bool ctrl = (shift_state & BIOS_SHIFT_CTRL) != 0;
  const bool shift = (shift_state & kShift) != 0;
  int scan = 0;
  if (number <= 10) {
    // F1 to F10 and F11 to F12 lie in separate blocks, each with its own start per modifier.
    // Shift+F3 is 0x54 + 3 - 1 = 0x56, and Alt+F12 is 0x8B + 12 - 11 = 0x8C.
    scan = (alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B) + number - 1;
  } else {
    scan = (alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85) + number - 11;
  }
  return PcKeystroke{{0x00, static_cast<std::uint8_t>(scan)}, shift_state};
}

std::optional<PcKeystroke> pc_character_key(char32_t c, std::uint8_t shift_state) {
  if ((shift_state & BIOS_SHIFT_ALT) != 0) {
    const char32_t lower = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    const std::optional<KeyCap> cap = key_cap(lower);
    // Alt with a space gives nothing here; pc_named_key with kSpace has a code for it.
    if (!cap || c == ' ') {
      return std::nullopt;
    }
    // Alt with the digit row has its own block of scan codes.
    std::uint8_t scan = cap->scan_code;
    if (scan >= 0x02 && scan <= 0x0D) {
      // Moves 0x02 to 0x0D up to 0x78 to 0x83: Alt+1 gives 0x78 and Alt+= gives 0x83.
      scan = static_cast<std::uint8_t>(scan - 0x02 + 0x78);
    }
    return PcKeystroke{{0x00, scan}, shift_state};
  }
  if ((shift_state & BIOS_SHIFT_CTRL) != 0) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      const char32_t lower = c >= 'a' ? c : c - 'A' + 'a';
      // The low five bits of a letter are its control code: 'c' is 0x63, which gives 0x03 with
      // scan code 0x2E. The lookup can be used unchecked because every letter is in kRows.
      return PcKeystroke{{static_cast<std::uint8_t>(lower & 0x1F), key_cap(lower)->scan_code},
                         shift_state};
    }
    const std::optional<Code> code = ctrl_symbol(c);
    if (!code) {
      return std::nullopt;
    }
    return make(*code, shift_state);
  }
  if ((shift_state & kShift) != 0) {
    // Done before the code page lookup, so that byte and key both belong to the shifted character:
    // 'a' with Shift gives 0x41 and scan code 0x1E.
    c = shifted_character(c);
  }
  // Control characters are not typed as characters; Enter, Tab and the like go through
  // pc_named_key.
  if (c < 0x20 || c == 0x7F) {
    return std::nullopt;
  }
  const int byte = unicode_to_cp437(c);
  if (byte < 0) {
    return std::nullopt;
  }
  const std::optional<KeyCap> cap = key_cap(c);
  if (!cap) {
    // A character with no key of its own, as typed with Alt on the keypad.
    return PcKeystroke{{static_cast<std::uint8_t>(byte), 0x00}, shift_state};
  }
  if (cap->shifted) {
    // A character that needs Shift may arrive without it in the state. 'A' with state 0 is
    // reported with left Shift held, to match what a real keyboard would show; bits already set
    // are kept.
    shift_state |= BIOS_SHIFT_LEFT;
  }
  return PcKeystroke{{static_cast<std::uint8_t>(byte), cap->scan_code}, shift_state};
}
