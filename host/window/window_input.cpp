/*
 * Events enter through take, which hands each kind to its own handler, and whatever they produce
 * for the PC goes into one InputQueue. Key events refresh the held modifiers first, and the text
 * and button handlers work from that copy. A printable key spans two events: the press only notes
 * its scan code in text_key_, and the text event after it brings the character.
 */
#include "host/window/window_input.h"

#include <optional>
#include <string_view>

#include "core/utf8.h"
#include "host/window/window_keys.h"
#include "platform/cp437.h"
#include "platform/mouse_driver.h"

namespace {

// The next code point of UTF-8 text, or -1 for a malformed sequence (which
// is skipped one byte at a time).
char32_t next_code_point(std::string_view& text) {
  const Utf8Character character = decode_utf8(text);
  if (character.status != Utf8Status::kValid) {
    // One byte is dropped even here, so the loop in take_text always moves on and ends. The text
    // must not be empty.
    text.remove_prefix(1);
    return static_cast<char32_t>(-1);
  }
  text.remove_prefix(character.length);
  return character.value;
}

// The bits can be combined: left and right held together are 0x03. Other buttons give 0, which
// take_button ignores.
std::uint16_t button_bit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0x01;
    case SDL_BUTTON_RIGHT:
      return 0x02;
    case SDL_BUTTON_MIDDLE:
      return 0x04;
    default:
      return 0;
  }
}

bool is_alt_key(SDL_Scancode scancode) {
  return scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT;
}

bool is_modifier_key(SDL_Scancode scancode) {
  return is_modifier_usage(static_cast<KeyUsage>(scancode)) || scancode == SDL_SCANCODE_MODE;
}

DriverPoint pointer_point(PictureRect picture_in_window, double x, double y) {
  return picture_driver_point(picture_in_window, mouse_driver_extent(), x, y);
}

}  // namespace

void WindowInput::set_modifiers(std::uint16_t modifiers) {
  modifiers_ = modifiers;
  queue_.set_held_shift(pc_shift_state(modifiers_));
}

void WindowInput::take(const SDL_Event& event, PictureRect picture_in_window) {
  switch (event.type) {
    case SDL_KEYDOWN:
      take_key_down(event.key);
      break;
    case SDL_KEYUP:
      take_key_up(event.key);
      break;
    case SDL_TEXTINPUT:
      take_text(event.text.text);
      break;
    case SDL_MOUSEMOTION:
      queue_.move(pointer_point(picture_in_window, event.motion.x, event.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      take_button(event.button, picture_in_window);
      break;
    case SDL_WINDOWEVENT:
      // Keys released in another window are never reported here.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // The other two resets drop half-finished input, so that a text key or keypad digits from
        // before the switch do not carry over to the next key.
        set_modifiers(0);
        text_key_ = SDL_SCANCODE_UNKNOWN;
        alt_number_.reset();
      }
      break;
    default:
      break;
  }
}

void WindowInput::take_key_down(const SDL_KeyboardEvent& event) {
  set_modifiers(event.keysym.mod);
  const SDL_Scancode scancode = event.keysym.scancode;
  if (is_modifier_key(scancode)) {
    return;
  }
  const KeyTranslation translation = pc_key_for(scancode, event.keysym.sym, modifiers_);
  alt_number_.key_down(translation);
  switch (translation.route) {
    case KeyRoute::kKeystroke:
      queue_.key(translation.key, pc_shift_state(modifiers_));
      break;
    case KeyRoute::kText:
      // Nothing is queued yet, because the character depends on the keyboard layout and arrives as
      // SDL_TEXTINPUT; queueing here as well would type it twice.
      text_key_ = scancode;
      break;
    case KeyRoute::kAltDigit:
    case KeyRoute::kNone:
      break;
  }
}

void WindowInput::take_key_up(const SDL_KeyboardEvent& event) {
  // Must come before the test below, which asks whether an Alt is still down: releasing one Alt
  // while the other is held does not end the number.
  set_modifiers(event.keysym.mod);
  // Releasing Alt after digits on the keypad types the character of that code.
  if (is_alt_key(event.keysym.scancode) && (modifiers_ & KMOD_ALT) == 0) {
    if (const std::optional<Keystroke> typed = alt_number_.alt_released()) {
      queue_.key(*typed, pc_shift_state(modifiers_));
    }
  }
}

void WindowInput::take_text(const char* utf8) {
  if (pc_shortcut_held(modifiers_)) {
    return;
  }
  std::string_view text(utf8);
  while (!text.empty()) {
    const char32_t code_point = next_code_point(text);
    const int byte = unicode_to_cp437(code_point);
    // Control codes would arrive as Ctrl keys; characters without a glyph
    // cannot be typed on the PC.
    if (byte < 0x20 || byte == 0x7F) {
      continue;
    }
    const auto character = static_cast<std::uint8_t>(byte);
    queue_.key({character, pc_scan_code_for_text(character, text_key_)},
               pc_shift_state(modifiers_));
  }
  // Text that comes without a key press of its own must not borrow the scan code of an earlier
  // key.
  text_key_ = SDL_SCANCODE_UNKNOWN;
}

void WindowInput::take_button(const SDL_MouseButtonEvent& event, PictureRect picture_in_window) {
  const std::uint16_t bit = button_bit(event.button);
  if (bit == 0) {
    return;
  }
  if (event.state == SDL_PRESSED) {
    buttons_ |= bit;
  } else {
    // With left and right held (0x03), releasing left leaves 0x02.
    buttons_ &= static_cast<std::uint16_t>(~bit);
  }
  queue_.buttons(buttons_, pointer_point(picture_in_window, event.x, event.y),
                 pc_shift_state(modifiers_));
}
