// get_event and the mouse-driver services the screens call.
#include "console/console.h"
#include "platform/bios_keyboard.h"
#include "platform/dos.h"
#include "platform/gfx/gfx.h"
#include "platform/mouse_driver.h"
#include "state/state.h"

std::int16_t insert_mode = 1;

void console_reset() { insert_mode = 1; }

namespace {

// Hundredths since midnight. The largest value, 23:59:59.99, is 8639999, which fits easily in 32
// bits.
std::uint32_t time_of_day_hundredths() {
  const DosTime time = dos_get_time();
  return time.hours * 360000U + time.minutes * 6000U + time.seconds * 100U + time.hundredths;
}

// The mask keeps the left, right and middle button bits, so that a shift by 12 puts them exactly
// into the top bits of an event code.
std::uint16_t read_buttons(std::int16_t* x, std::int16_t* y) {
  return mouse_driver_state(x, y) & 0x07U;
}

// Buttons held now, and if any: the union with a second reading after the
// chord wait, whose position is kept.
std::uint16_t buttons_with_chord(std::int16_t wait_ms, std::int16_t* x, std::int16_t* y) {
  std::uint16_t buttons = read_buttons(x, y);
  if (buttons != 0) {
    wait_while_buttons_held(wait_ms);
    // With the left button down at the first reading and both at the second, 1 | 3 gives 3, a
    // chord and not a left click. A button let go during the wait still counts from the first
    // reading.
    buttons |= read_buttons(x, y);
  }
  return buttons;
}

EventCode modifier_bits() {
  // The low four bits are the Shift, Ctrl and Alt keys. The BIOS keeps lock and insert states in
  // the upper four, and these must not change an event code.
  const std::uint8_t shift = bios_shift_state() & 0x0FU;
  if (shift == 0) {
    return EVENT_NO_MODIFIER;
  }
  EventCode bits = 0;
  if ((shift & (BIOS_SHIFT_LEFT | BIOS_SHIFT_RIGHT)) != 0) {
    bits |= EVENT_SHIFT;
  }
  if ((shift & BIOS_SHIFT_CTRL) != 0) {
    bits |= EVENT_CTRL;
  }
  if ((shift & BIOS_SHIFT_ALT) != 0) {
    bits |= EVENT_ALT;
  }
  return bits;
}

void discard_keystrokes() {
  while (bios_key_peek()) {
    bios_key_read();
  }
}

void wait_for_button_release() {
  std::int16_t x = 0;
  std::int16_t y = 0;
  while (read_buttons(&x, &y) != 0) {
  }
}

}  // namespace

// Buttons go before keys: when a button is found, a waiting keystroke stays in the BIOS buffer for
// the next call. Both waiting modes poll in a busy loop, and without a mouse only the keyboard can
// end it.
EventCode get_event(std::int16_t mode, std::int16_t* x, std::int16_t* y) {
  const bool mouse = app_state.mouse_present != 0;
  if (mode == EVENT_FLUSH_WAIT) {
    discard_keystrokes();
    if (mouse) {
      wait_for_button_release();
    }
  }
  // The position of the first reading is reported with a key event; a button
  // found later reports the position of its own second reading.
  std::int16_t px = 0;
  std::int16_t py = 0;
  std::uint16_t buttons = mouse ? buttons_with_chord(40, &px, &py) : 0;
  if (mode == EVENT_POLL && buttons == 0 && !bios_key_peek()) {
    *x = px;
    *y = py;
    return EVENT_NONE;
  }
  // A poll that found a key also comes here; the first pass sees the key, so the loop does not
  // block.
  bool key_found = false;
  while (buttons == 0 && !key_found) {
    if (bios_key_peek()) {
      key_found = true;
    } else if (mouse) {
      std::int16_t wx = 0;
      std::int16_t wy = 0;
      buttons = buttons_with_chord(100, &wx, &wy);
      if (buttons != 0) {
        px = wx;
        py = wy;
      }
    }
  }
  const EventCode modifiers = modifier_bits();
  *x = px;
  *y = py;
  if (buttons != 0) {
    return static_cast<EventCode>((buttons << 12) | modifiers);
  }
  const Keystroke key = bios_key_read();
  // Extended keys have no character of their own: the BIOS gives 0, or 0xE0 for the grey keys,
  // beside the scan code. Up, scan code 0x48, becomes 0x148 either way. A character 0xE0 without a
  // scan code was typed as such and is returned as text, without modifier bits.
  if (key.character != 0 && !(key.character == 0xE0 && key.scan_code != 0)) {
    return key.character;
  }
  return static_cast<EventCode>(key.scan_code | modifiers);
}

void flush_input() {
  discard_keystrokes();
  if (app_state.mouse_present != 0) {
    wait_for_button_release();
  }
}

// Returns as soon as no button is down, or when the time is up. The wait counts in hundredths: 40
// ms adds 4 to the start, and the strict comparison ends it at the fifth hundredth. Zero returns
// without reading the mouse.
void wait_while_buttons_held(std::int16_t milliseconds) {
  if (milliseconds == 0) {
    return;
  }
  const std::uint32_t target =
      time_of_day_hundredths() + static_cast<std::uint8_t>(milliseconds / 10);
  std::int16_t x = 0;
  std::int16_t y = 0;
  for (;;) {
    const std::uint32_t now = time_of_day_hundredths();
    if (now > target) {
      return;
    }
    if (read_buttons(&x, &y) == 0) {
      return;
    }
  }
}

// The driver answers 0xFFFF when it is installed. The flag decides whether get_event and
// flush_input read the mouse at all, so this has to run before them.
void mouse_reset() { app_state.mouse_present = mouse_driver_reset() == 0xFFFF ? -1 : 0; }

void mouse_show() { mouse_driver_show(); }

void mouse_hide() { mouse_driver_hide(); }

std::uint16_t mouse_get_state(std::uint16_t* buttons, std::int16_t* x, std::int16_t* y) {
  *buttons = mouse_driver_state(x, y);
  return *buttons;
}

void mouse_set_position(std::int16_t x, std::int16_t y) { mouse_driver_set_position(x, y); }

std::uint16_t mouse_get_press(std::uint16_t button, std::uint16_t* status, std::uint16_t* count,
                              std::int16_t* x, std::int16_t* y) {
  const MousePress press = mouse_driver_press_info(button);
  *status = press.buttons;
  *count = press.count;
  *x = press.x;
  *y = press.y;
  return press.count;
}

// Scales from a screen 640 pixels wide and 200, 350 or 480 high, depending on the mode, to 1-based
// cells. With 80 by 25 cells and height 200, the point (320, 100) gives column 320 * 80 / 640 + 1
// = 41 and row 100 * 25 / 200 + 1 = 13.
CellPosition mouse_pixel_to_cell(std::int16_t x, std::int16_t y) {
  VideoConfig config;
  gfx_get_video_config(&config);
  std::int32_t height = 200;
  switch (config.mode) {
    case 15:
    case 16:
      height = 350;
      break;
    case 17:
    case 18:
      height = 480;
      break;
    default:
      break;
  }
  const std::int32_t column = static_cast<std::int32_t>(x) * config.text_columns / 640 + 1;
  const std::int32_t row = static_cast<std::int32_t>(y) * config.text_rows / height + 1;
  return {static_cast<std::int16_t>(row), static_cast<std::int16_t>(column)};
}

CellPosition locate_left_press() {
  std::uint16_t status = 0;
  std::uint16_t count = 0;
  // Button 0 is the left one. The driver's press record is used because the pointer may have moved
  // since the press.
  mouse_get_press(0, &status, &count, &app_state.mouse_x, &app_state.mouse_y);
  const CellPosition cell = mouse_pixel_to_cell(app_state.mouse_x, app_state.mouse_y);
  app_state.mouse_row = cell.row;
  app_state.mouse_column = cell.column;
  return cell;
}
