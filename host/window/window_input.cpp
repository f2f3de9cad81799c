#include "host/window/window_input.h"

#include <string_view>

#include "host/window/window_keys.h"
#include "platform/cp437.h"
#include "platform/mouse_driver.h"

namespace {

// The next code point of UTF-8 text, or -1 for a malformed sequence (which
// is skipped one byte at a time).
char32_t next_code_point(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text.front());
  int length = 1;
  char32_t value = lead;
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
    value = lead & 0x07U;
  } else if (lead >= 0xE0) {
    length = 3;
    value = lead & 0x0FU;
  } else if (lead >= 0xC0) {
    length = 2;
    value = lead & 0x1FU;
  } else if (lead >= 0x80) {
    text.remove_prefix(1);
    return static_cast<char32_t>(-1);
  }
  if (lead >= 0xF8 || text.size() < static_cast<std::size_t>(length)) {
    text.remove_prefix(1);
    return static_cast<char32_t>(-1);
  }
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    if ((next & 0xC0U) != 0x80U) {
      text.remove_prefix(1);
      return static_cast<char32_t>(-1);
    }
    value = (value << 6) | (next & 0x3FU);
  }
  text.remove_prefix(static_cast<std::size_t>(length));
  return value;
}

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
  return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) ||
         scancode == SDL_SCANCODE_NUMLOCKCLEAR || scancode == SDL_SCANCODE_CAPSLOCK ||
         scancode == SDL_SCANCODE_SCROLLLOCK || scancode == SDL_SCANCODE_MODE;
}

}  // namespace

void WindowInput::take(const SDL_Event& event) {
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
      pointer_x_ = event.motion.x;
      pointer_y_ = event.motion.y;
      pointer_moved_ = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      take_button(event.button);
      break;
    case SDL_WINDOWEVENT:
      // Keys released in another window are never reported here.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        modifiers_ = 0;
        text_key_ = SDL_SCANCODE_UNKNOWN;
        alt_number_ = -1;
      }
      break;
    default:
      break;
  }
}

void WindowInput::take_key_down(const SDL_KeyboardEvent& event) {
  modifiers_ = event.keysym.mod;
  const SDL_Scancode scancode = event.keysym.scancode;
  if (is_modifier_key(scancode)) {
    return;
  }
  const KeyTranslation translation = pc_key_for(scancode, event.keysym.sym, modifiers_);
  if (translation.route != KeyRoute::kAltDigit) {
    alt_number_ = -1;
  }
  switch (translation.route) {
    case KeyRoute::kKeystroke:
      queue_key(translation.key, pc_shift_state(modifiers_));
      break;
    case KeyRoute::kText:
      text_key_ = scancode;
      break;
    case KeyRoute::kAltDigit:
      alt_number_ = ((alt_number_ < 0 ? 0 : alt_number_) * 10 + translation.key.character) % 256;
      break;
    case KeyRoute::kNone:
      break;
  }
}

void WindowInput::take_key_up(const SDL_KeyboardEvent& event) {
  modifiers_ = event.keysym.mod;
  // Releasing Alt after digits on the keypad types the character of that code.
  if (is_alt_key(event.keysym.scancode) && (modifiers_ & KMOD_ALT) == 0 && alt_number_ >= 0) {
    if (alt_number_ != 0) {
      queue_key({static_cast<std::uint8_t>(alt_number_), 0}, pc_shift_state(modifiers_));
    }
    alt_number_ = -1;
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
    queue_key({character, pc_scan_code_for_text(character, text_key_)}, pc_shift_state(modifiers_));
  }
  text_key_ = SDL_SCANCODE_UNKNOWN;
}

void WindowInput::take_button(const SDL_MouseButtonEvent& event) {
  const std::uint16_t bit = button_bit(event.button);
  if (bit == 0) {
    return;
  }
  if (event.state == SDL_PRESSED) {
    buttons_ |= bit;
  } else {
    buttons_ &= static_cast<std::uint16_t>(~bit);
  }
  pointer_x_ = event.x;
  pointer_y_ = event.y;
  button_changes_.push_back({buttons_, pointer_x_, pointer_y_});
}

void WindowInput::queue_key(Keystroke key, std::uint8_t shift) {
  if (keys_.size() < kMaxQueuedKeys) {
    keys_.push_back({key, shift});
  }
}

void WindowInput::move_pointer(PictureRect picture_in_window, double x, double y) const {
  const MouseExtent extent = mouse_driver_extent();
  const DriverPoint point = driver_point(picture_in_window, extent.width, extent.height, x, y);
  mouse_driver_move(point.x, point.y);
}

void WindowInput::deliver(PictureRect picture_in_window, bool keys) {
  // Each change of the buttons is seen by at least one poll: a quick click
  // is never lost between two of them.
  if (!button_changes_.empty()) {
    const ButtonChange change = button_changes_.front();
    button_changes_.pop_front();
    move_pointer(picture_in_window, change.x, change.y);
    mouse_driver_set_buttons(change.buttons);
  }
  if (button_changes_.empty() && pointer_moved_) {
    move_pointer(picture_in_window, pointer_x_, pointer_y_);
    pointer_moved_ = false;
  }
  if (keys && bios_key_count() == 0 && !keys_.empty()) {
    const QueuedKey queued = keys_.front();
    keys_.pop_front();
    if (bios_key_push(queued.key)) {
      pushed_shift_ = queued.shift;
    }
  }
  bios_set_shift_state(bios_key_count() > 0 ? pushed_shift_ : pc_shift_state(modifiers_));
}

bool WindowInput::due(bool keys) const {
  return (keys && !keys_.empty() && bios_key_count() == 0) || !button_changes_.empty() ||
         pointer_moved_;
}
