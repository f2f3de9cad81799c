#include "host/web/web_keys.h"

#include <array>

#include "core/utf8.h"
#include "platform/cp437.h"

namespace {

struct CodeUsage {
  std::string_view code;
  KeyUsage usage;
};

// Every KeyboardEvent.code of a PC keyboard's keys, with its USB usage.
// clang-format off
constexpr std::array kCodes = std::to_array<CodeUsage>({
    {"KeyA", 0x04}, {"KeyB", 0x05}, {"KeyC", 0x06}, {"KeyD", 0x07}, {"KeyE", 0x08},
    {"KeyF", 0x09}, {"KeyG", 0x0A}, {"KeyH", 0x0B}, {"KeyI", 0x0C}, {"KeyJ", 0x0D},
    {"KeyK", 0x0E}, {"KeyL", 0x0F}, {"KeyM", 0x10}, {"KeyN", 0x11}, {"KeyO", 0x12},
    {"KeyP", 0x13}, {"KeyQ", 0x14}, {"KeyR", 0x15}, {"KeyS", 0x16}, {"KeyT", 0x17},
    {"KeyU", 0x18}, {"KeyV", 0x19}, {"KeyW", 0x1A}, {"KeyX", 0x1B}, {"KeyY", 0x1C},
    {"KeyZ", 0x1D},
    {"Digit1", 0x1E}, {"Digit2", 0x1F}, {"Digit3", 0x20}, {"Digit4", 0x21},
    {"Digit5", 0x22}, {"Digit6", 0x23}, {"Digit7", 0x24}, {"Digit8", 0x25},
    {"Digit9", 0x26}, {"Digit0", 0x27},
    {"Enter", 0x28}, {"Escape", 0x29}, {"Backspace", 0x2A}, {"Tab", 0x2B},
    {"Space", 0x2C}, {"Minus", 0x2D}, {"Equal", 0x2E}, {"BracketLeft", 0x2F},
    {"BracketRight", 0x30}, {"Backslash", 0x31}, {"Semicolon", 0x33}, {"Quote", 0x34},
    {"Backquote", 0x35}, {"Comma", 0x36}, {"Period", 0x37}, {"Slash", 0x38},
    {"CapsLock", 0x39},
    {"F1", 0x3A}, {"F2", 0x3B}, {"F3", 0x3C}, {"F4", 0x3D}, {"F5", 0x3E}, {"F6", 0x3F},
    {"F7", 0x40}, {"F8", 0x41}, {"F9", 0x42}, {"F10", 0x43}, {"F11", 0x44}, {"F12", 0x45},
    {"ScrollLock", 0x47},
    {"Insert", 0x49}, {"Home", 0x4A}, {"PageUp", 0x4B}, {"Delete", 0x4C}, {"End", 0x4D},
    {"PageDown", 0x4E}, {"ArrowRight", 0x4F}, {"ArrowLeft", 0x50}, {"ArrowDown", 0x51},
    {"ArrowUp", 0x52},
    {"NumLock", 0x53}, {"NumpadDivide", 0x54}, {"NumpadMultiply", 0x55},
    {"NumpadSubtract", 0x56}, {"NumpadAdd", 0x57}, {"NumpadEnter", 0x58},
    {"Numpad1", 0x59}, {"Numpad2", 0x5A}, {"Numpad3", 0x5B}, {"Numpad4", 0x5C},
    {"Numpad5", 0x5D}, {"Numpad6", 0x5E}, {"Numpad7", 0x5F}, {"Numpad8", 0x60},
    {"Numpad9", 0x61}, {"Numpad0", 0x62}, {"NumpadDecimal", 0x63},
    {"IntlBackslash", 0x64},
    {"ControlLeft", kUsageLeftCtrl}, {"ShiftLeft", kUsageLeftShift}, {"AltLeft", kUsageLeftAlt},
    {"ControlRight", kUsageRightCtrl}, {"ShiftRight", kUsageRightShift},
    {"AltRight", kUsageRightAlt},
});
// clang-format on

// The one character of a key that types one, else none ("Enter", "Dead").
std::optional<char32_t> single_character(std::string_view key) {
  const Utf8Character character = decode_utf8(key);
  if (character.status != Utf8Status::kValid || character.length != key.size()) {
    return std::nullopt;
  }
  return character.value;
}

// The letter a layout puts on a key, for shortcuts ('a'..'z'), else 0.
char layout_letter(std::string_view key) {
  if (key.size() != 1) {
    return '\0';
  }
  const char c = key.front();
  if (c >= 'a' && c <= 'z') {
    return c;
  }
  if (c >= 'A' && c <= 'Z') {
    return static_cast<char>(c - 'A' + 'a');
  }
  return '\0';
}

// Keypad 1 to 9, 0 and its full stop.
bool is_keypad_number(KeyUsage usage) { return usage >= 0x59 && usage <= 0x63; }

bool is_alt_code(std::string_view code) { return code == "AltLeft" || code == "AltRight"; }

}  // namespace

std::optional<KeyUsage> usage_of_key_code(std::string_view code) {
  for (const CodeUsage& entry : kCodes) {
    if (entry.code == code) {
      return entry.usage;
    }
  }
  return std::nullopt;
}

void WebKeyboard::follow_modifiers(std::string_view code, bool down, std::uint32_t modifiers) {
  if (code == "ShiftLeft") {
    left_shift_ = down;
  } else if (code == "ShiftRight") {
    right_shift_ = down;
  }
  const bool shift = (modifiers & kWebShift) != 0;
  if (!shift) {
    left_shift_ = false;
    right_shift_ = false;
  } else if (!left_shift_ && !right_shift_) {
    left_shift_ = true;  // held since before the page had the focus
  }
  // AltGr types characters; some systems report it as Ctrl with Alt.
  const bool alt_graph = (modifiers & kWebAltGraph) != 0;
  shift_state_ = 0;
  if (right_shift_) {
    shift_state_ |= BIOS_SHIFT_RIGHT;
  }
  if (left_shift_) {
    shift_state_ |= BIOS_SHIFT_LEFT;
  }
  if ((modifiers & kWebCtrl) != 0 && !alt_graph) {
    shift_state_ |= BIOS_SHIFT_CTRL;
  }
  if ((modifiers & kWebAlt) != 0 && !alt_graph) {
    shift_state_ |= BIOS_SHIFT_ALT;
  }
}

WebKeyDown WebKeyboard::key_down(std::string_view code, std::string_view key,
                                 std::uint32_t modifiers) {
  follow_modifiers(code, true, modifiers);
  const std::optional<KeyUsage> usage = usage_of_key_code(code);
  if (!usage || (modifiers & kWebMeta) != 0) {
    return {};
  }
  WebKeyDown result{true, std::nullopt};
  if (is_modifier_usage(*usage)) {
    return result;
  }
  KeyModifiers held{(shift_state_ & (BIOS_SHIFT_LEFT | BIOS_SHIFT_RIGHT)) != 0,
                    (shift_state_ & BIOS_SHIFT_CTRL) != 0, (shift_state_ & BIOS_SHIFT_ALT) != 0,
                    false};
  // A keypad key types its digit when Num Lock and Shift differ; the system
  // has already decided that, and says so in the key: a character, or the
  // name of a cursor key.
  if (is_keypad_number(*usage)) {
    held.num_lock = single_character(key).has_value() != held.shift;
  }
  const KeyTranslation translation = pc_key_at(*usage, layout_letter(key), held);
  alt_number_.key_down(translation);
  switch (translation.route) {
    case KeyRoute::kKeystroke:
      result.keystroke = PcKeystroke{translation.key, shift_state_};
      break;
    case KeyRoute::kText: {
      // What the layout types; control codes would be Ctrl keys, and
      // characters without a glyph cannot be typed on the PC.
      const std::optional<char32_t> character = single_character(key);
      const int byte = character ? unicode_to_cp437(*character) : -1;
      if (byte >= 0x20 && byte != 0x7F) {
        const auto typed = static_cast<std::uint8_t>(byte);
        result.keystroke = PcKeystroke{{typed, pc_scan_code_for_text(typed, *usage)}, shift_state_};
      }
      break;
    }
    case KeyRoute::kAltDigit:
    case KeyRoute::kNone:
      break;
  }
  return result;
}

std::optional<PcKeystroke> WebKeyboard::key_up(std::string_view code, std::uint32_t modifiers) {
  follow_modifiers(code, false, modifiers);
  if (is_alt_code(code) && (shift_state_ & BIOS_SHIFT_ALT) == 0) {
    if (const std::optional<Keystroke> typed = alt_number_.alt_released()) {
      return PcKeystroke{*typed, shift_state_};
    }
  }
  return std::nullopt;
}

void WebKeyboard::focus_lost() {
  left_shift_ = false;
  right_shift_ = false;
  shift_state_ = 0;
  alt_number_.reset();
}
