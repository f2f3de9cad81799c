// web_echo: a test tool for the browser host, not the program (built by the
// web build into <build>/echo beside a copy of the page). For each keystroke
// or click it writes a line to standard output, which the page's console
// shows: the event code that get_event makes of it, and the BIOS character
// and scan code and shift state, or the pointer's position and text cell.
// Ctrl+G beeps; F11 exits with code 3; Ctrl+F9 aborts, as a program that
// runs out of memory does, and Ctrl+F10 traps, as a fault of the program's.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/speaker.h"
#include "host/web/web_host.h"
#include "platform/bios_keyboard.h"
#include "platform/dos.h"
#include "platform/gfx/gfx.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"
#include "state/state.h"

int main() {
  const std::unique_ptr<Host> host = make_web_host();
  pc_reset();
  gfx_reset();
  reset_program_state();
  pc_attach_host(host.get());
  mouse_reset();
  gfx_set_video_mode(GFX_TEXT_C80);
  gfx_set_text_position(1, 1);
  gfx_out_text("web echo: keys and clicks as the PC sees them");
  for (int line = 1;; ++line) {
    if (app_state.mouse_present != 0) {
      mouse_show();
    }
    std::optional<Keystroke> key;
    std::int16_t x = 0;
    std::int16_t y = 0;
    while (!(key = bios_key_peek()) && mouse_driver_state(&x, &y) == 0) {
    }
    const std::uint8_t shift = key ? bios_shift_state() : 0;
    const EventCode code = get_event(EVENT_WAIT, &x, &y);
    if (app_state.mouse_present != 0) {
      mouse_hide();
    }
    char text[96];
    if (key) {
      std::snprintf(text, sizeof text, "event %04X key %02X scan %02X shift %X", code,
                    key->character, key->scan_code, shift);
    } else {
      const CellPosition cell = mouse_pixel_to_cell(x, y);
      std::snprintf(text, sizeof text, "event %04X at %d,%d cell %d,%d", code, x, y, cell.row,
                    cell.column);
    }
    std::printf("%s\n", text);
    std::fflush(stdout);
    gfx_set_text_position(static_cast<std::int16_t>(3 + line % 20), 1);
    gfx_out_text(std::string(text) + std::string(79 - std::string(text).size(), ' '));
    if (code == 0x185) {  // F11
      dos_exit(3);
    }
    if (code == 0x466) {  // Ctrl+F9
      std::abort();
    }
    if (code == 0x467) {  // Ctrl+F10
      __builtin_trap();
    }
    if (code == 0x07) {  // Ctrl+G
      beep_tone(100, 1600);
    }
  }
}
