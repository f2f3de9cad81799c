/*
 * Loads one piece of work into the global app_state by running the program's own routines as
 * callbacks under a ScriptHost. open_work resets the machine and the program first, then starts
 * graphics, switches to the text screen and fills app_state.data. Success is judged afterwards,
 * from how the callback ended and from the point count it left behind.
 */
#include "tools/batch/program_session.h"

#include <string>

#include "app/main_cycle.h"
#include "files/data_file.h"
#include "host/script/script_host.h"
#include "platform/chart/chart.h"
#include "platform/gfx/gfx.h"
#include "platform/pc.h"
#include "plot/graphics_mode.h"
#include "state/state.h"

namespace batch {

void program_start_up(std::int16_t graphics_mode) {
  pc_reset();
  program_reset();
  app_state.saved_cursor_shape = gfx_get_text_cursor();
  gfx_display_cursor(0);
  app_state.saved_text_wrap = gfx_wrap_on(0);
  app_state.graphics_mode = graphics_mode;
  // Without a usable mode, neither the chart library nor the screen copy is set up.
  if (select_graphics_mode() == 0) {
    return;
  }
  chart_init();
  chart_default(&chart_environment, CHART_SCATTER, CHART_POINTS_ONLY);
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  const VideoConfig& config = app_state.video_config;
  // The corners are inclusive: a width of 640 pixels ends at column 639.
  const auto right = static_cast<std::int16_t>(config.pixels_across - 1);
  const auto bottom = static_cast<std::int16_t>(config.pixels_down - 1);
  const std::int32_t size = gfx_image_size(0, 0, right, bottom);
  app_state.screen_image_size = static_cast<std::uint16_t>(size);
  app_state.screen_image.assign(static_cast<std::size_t>(size), 0);
  gfx_get_image(0, 0, right, bottom, app_state.screen_image.data());
}

namespace {

void enter_main_menu_screen() {
  gfx_set_video_mode(GFX_TEXT_C80);
  gfx_wrap_on(0);
}

void take_points(const Work& work) {
  DataSet& data = app_state.data;
  // The count fits 16 bits because open_work has already refused more than kMaxPoints pairs.
  data.point_count = static_cast<std::uint16_t>(work.x.size());
  data.x_values.assign(work.x.begin(), work.x.end());
  data.y_values.assign(work.y.begin(), work.y.end());
}

}  // namespace

bool run_without_input(const std::function<void()>& code) { return run_with_keys(code, {}); }

bool run_with_keys(const std::function<void()>& code, std::initializer_list<const char*> keys) {
  ScriptHost host;
  for (const char* key : keys) {
    host.press(key);
  }
  const ScriptRun run = host.run(code);
  // Keys left over are a failure too, so the caller must pass no more than the routine consumes.
  return run.returned && host.script_done();
}

bool open_work(const Work& work, std::int16_t graphics_mode, const Workspace& workspace,
               Reporter& reporter) {
  if (!work.data_file && work.x.size() > kMaxPoints) {
    reporter.file_error(work.name, std::to_string(work.x.size()) +
                                       " points: the program holds at most " +
                                       std::to_string(kMaxPoints));
    return false;
  }
  std::string copy;
  if (work.data_file) {
    copy = workspace.path("WORK.VNT");
    std::string error;
    if (!write_file_replacing(copy, work.bytes, error)) {
      reporter.file_error(copy, error);
      return false;
    }
  }
  const bool done = run_without_input([&] {
    program_start_up(graphics_mode);
    enter_main_menu_screen();
    if (work.data_file) {
      retrieve_data_file(copy.c_str());
    } else {
      take_points(work);
    }
  });
  // A count that differs from work.x fails as well, so a file read only in part, say 19 of 20
  // points, is refused.
  if (!done || app_state.data.point_count != work.x.size()) {
    reporter.file_error(work.name, "the program's data file reader refused the file");
    return false;
  }
  return true;
}

}  // namespace batch
