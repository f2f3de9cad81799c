// terminal_echo: a test tool for the terminal host, not the program. It shows
// every code-page-437 glyph and a few attributes on the text screen, and for
// each keystroke or click the BIOS character and scan codes, the shift state
// and the event code that get_event makes of it. F12 shows a test picture in
// a graphics mode until the next event; Ins switches the cursor between
// underline and block; Ctrl+G beeps; F11 exits.
//
//   terminal_echo [--mode N] [--exit-code N] [--text FILE]
//
// --text draws the bytes of FILE (up to 78) as glyphs on row 14.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/speaker.h"
#include "host/terminal/terminal_host.h"
#include "platform/bios_keyboard.h"
#include "platform/dos.h"
#include "platform/gfx/gfx.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "state/state.h"

namespace {

struct Options {
  std::int16_t mode = GFX_VGA_HIRES2;
  int exit_code = 0;
  std::string text;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    if (name == "--mode") {
      options.mode = static_cast<std::int16_t>(std::atoi(argv[i + 1]));
    } else if (name == "--exit-code") {
      options.exit_code = std::atoi(argv[i + 1]);
    } else if (name == "--text") {
      std::ifstream in(argv[i + 1], std::ios::binary);
      options.text.assign(std::istreambuf_iterator<char>(in), {});
      options.text.resize(std::min<std::size_t>(options.text.size(), 78));
    } else {
      return std::nullopt;
    }
  }
  return options;
}

void put(int row, int column, std::string_view text) {
  gfx_set_text_position(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
  gfx_out_text(text);
}

void draw_text_screen(const Options& options) {
  gfx_set_video_mode(GFX_TEXT_C80);
  gfx_wrap_on(0);
  put(1, 1, "terminal echo: keys and clicks as the PC sees them; F12 picture, F11 exit");
  // Straight into the cells: text output would take 0x0A as a new line.
  VideoState& video = video_state_for_update();
  for (int row = 0; row < 8; ++row) {
    char label[8];
    std::snprintf(label, sizeof label, "%02X ", row * 32);
    put(3 + row, 1, label);
    for (int i = 0; i < 32; ++i) {
      video.cells[static_cast<std::size_t>(2 + row) * kTextColumns + 4 + i].character =
          static_cast<std::uint8_t>(row * 32 + i);
    }
  }
  video_touch();
  const std::int16_t previous = gfx_set_text_color(31);
  put(12, 1, "blinking bright white");
  gfx_set_text_color(previous);
  if (!options.text.empty()) {
    put(14, 1, options.text);
  }
  put(20, 1, "field:");
}

void draw_picture(std::int16_t mode) {
  if (gfx_set_video_mode(mode) == 0) {
    return;
  }
  VideoConfig config;
  gfx_get_video_config(&config);
  const auto right = static_cast<std::int16_t>(config.pixels_across - 1);
  const auto bottom = static_cast<std::int16_t>(config.pixels_down - 1);
  gfx_set_color(static_cast<std::int16_t>((1 << config.planes) - 1));
  gfx_rectangle(false, 0, 0, right, bottom);
  gfx_moveto(0, 0);
  gfx_lineto(right, bottom);
  gfx_moveto(0, bottom);
  gfx_lineto(right, 0);
  gfx_draw_text(16, 16, "test picture", GFX_TEXT_HORIZONTAL);
}

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::fputs("usage: terminal_echo [--mode N] [--exit-code N] [--text FILE]\n", stderr);
    return 2;
  }
  std::unique_ptr<Host> host = make_terminal_host();
  if (!host) {
    return 2;
  }
  pc_reset();
  gfx_reset();
  reset_program_state();
  pc_attach_host(host.get());
  mouse_reset();
  draw_text_screen(*options);
  std::string field;
  std::deque<std::string> log;
  std::uint16_t cursor = 0x0607;
  for (;;) {
    gfx_set_text_cursor(static_cast<std::int16_t>(cursor));
    gfx_set_text_position(20, static_cast<std::int16_t>(8 + field.size()));
    gfx_display_cursor(1);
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
    gfx_display_cursor(0);
    std::string line = "event " + hex(code, 4);
    if (key) {
      line += " key " + hex(key->character, 2) + " scan " + hex(key->scan_code, 2) + " shift " +
              hex(shift, 1);
    } else {
      const CellPosition cell = mouse_pixel_to_cell(x, y);
      line += " at " + std::to_string(x) + "," + std::to_string(y) + " cell " +
              std::to_string(cell.row) + "," + std::to_string(cell.column);
    }
    log.push_front(line);
    if (log.size() > 4) {
      log.pop_back();
    }
    if (code == 0x185) {  // F11
      dos_exit(options->exit_code);
    }
    if (code == 0x186) {  // F12: the picture until the next event
      draw_picture(options->mode);
      std::int16_t ignored = 0;
      get_event(EVENT_FLUSH_WAIT, &ignored, &ignored);
      draw_text_screen(*options);
    } else if (code == 0x152) {  // Ins
      cursor = cursor == 0x0607 ? 0x0007 : 0x0607;
    } else if (code == 0x07) {  // Ctrl+G
      beep_tone(100, 1600);
    } else if (key && key->character >= 0x20 && field.size() < 60) {
      field.push_back(static_cast<char>(key->character));
    }
    put(20, 8, field);
    for (std::size_t i = 0; i < log.size(); ++i) {
      put(static_cast<int>(21 + i), 1, std::string(79, ' '));
      put(static_cast<int>(21 + i), 1, log[i]);
    }
  }
}
