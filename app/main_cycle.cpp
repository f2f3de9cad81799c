// The program's entry: start-up, the endless main cycle, and the restore of
// the screen at exit.
#include "app/main_cycle.h"

#include <cctype>
#include <string>
#include <string_view>

#include "app/main_menu.h"
#include "app/start_file.h"
#include "console/console.h"
#include "platform/dos.h"
#include "platform/gfx/gfx.h"
#include "plot/fitted_curve.h"
#include "plot/graphics_mode.h"
#include "plot/plot_menu.h"
#include "state/state.h"

namespace {

bool is_cga_argument(std::string_view argument) {
  constexpr std::string_view kCga = "cga";
  if (argument.size() != kCga.size()) {
    return false;
  }
  for (std::size_t i = 0; i < kCga.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(argument[i])) != kCga[i]) {
      return false;
    }
  }
  return true;
}

// The copy of the whole graphics screen holds the cleared screen, so View
// shows a blank screen before the first plot; without room for it there are
// no graphs.
void start_screen_image() {
  if (allocate_screen_image()) {
    return;
  }
  gfx_out_text("\nNot enough memory to show graphs.");
  std::int16_t scratch = 0;
  get_event(EVENT_FLUSH_WAIT, &scratch, &scratch);
  app_state.graphics_mode = 0;
}

void start_up(int argc, const char* const* argv) {
  app_state.saved_cursor_shape = gfx_get_text_cursor();
  gfx_display_cursor(0);
  app_state.saved_text_wrap = gfx_wrap_on(0);
  dos_atexit(restore_screen_at_exit);
  if (argc > 1 && is_cga_argument(argv[1])) {
    app_state.graphics_mode = GFX_CGA_HIRES;
  }
  if (start_graphics() != 0) {
    start_screen_image();
  }
  gfx_out_text("reseting mouse...");
  mouse_reset();
  take_start_file();  // quorvex FILE: as after Retrieve
}

// The plot stays until Esc, Enter or both buttons together.
void wait_after_plot() {
  do {
    app_state.last_event = get_event(EVENT_FLUSH_WAIT, &app_state.mouse_x, &app_state.mouse_y);
  } while (app_state.last_event != EVENT_ESC && app_state.last_event != EVENT_ENTER &&
           app_state.last_event != EVENT_CHORD);
}

void plot() {
  order_axis_ranges();
  plot_information_menu();
  draw_chart();
  draw_fitted_curve();
  wait_after_plot();
}

void explain_missing_graphics() {
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  gfx_out_text(
      "\n\nThis function requires CGA, EGA, MCGA, VGA, or Hercules graphics card.\n"
      "Press any key to continue.\n");
  std::int16_t scratch = 0;
  get_event(EVENT_FLUSH_WAIT, &scratch, &scratch);
}

}  // namespace

std::string program_open_file(int argc, const char* const* argv) {
  const int file = argc > 1 && is_cga_argument(argv[1]) ? 2 : 1;
  return file < argc ? open_start_file(argv[file]) : std::string();
}

void restore_screen_at_exit() {
  gfx_set_text_cursor(app_state.saved_cursor_shape);
  gfx_display_cursor(1);
  gfx_wrap_on(app_state.saved_text_wrap);
  gfx_set_video_mode(GFX_DEFAULT_MODE);
}

void program_entry(int argc, const char* const* argv) {
  start_up(argc, argv);
  for (;;) {
    main_menu();
    if (app_state.graphics_mode != 0) {
      plot();
    } else {
      explain_missing_graphics();
    }
  }
}
