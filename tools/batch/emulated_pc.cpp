/*
 * Puts the emulated machine, the program state and the console back to their start, enters the
 * requested graphics mode with no host attached, and keeps a first copy of the whole screen in
 * app_state.
 */
#include "tools/batch/emulated_pc.h"

#include "console/console.h"
#include "platform/gfx/gfx.h"
#include "platform/pc.h"
#include "plot/graphics_mode.h"
#include "state/state.h"

namespace batch {

bool start_emulated_pc(GraphicsMode mode) {
  pc_attach_host(nullptr);
  pc_reset();
  reset_program_state();
  console_reset();
  app_state.saved_cursor_shape = gfx_get_text_cursor();
  gfx_display_cursor(0);
  app_state.saved_text_wrap = gfx_wrap_on(0);
  app_state.graphics_mode = mode;
  if (start_graphics() == 0) {
    return false;
  }
  const VideoConfig& config = app_state.video_config;
  // The image corners are inclusive: a screen 640 pixels across ends at column 639.
  const auto right = static_cast<std::int16_t>(config.pixels_across - 1);
  const auto bottom = static_cast<std::int16_t>(config.pixels_down - 1);
  const std::int32_t size = gfx_image_size(0, 0, right, bottom);
  app_state.screen_image_size = static_cast<std::uint16_t>(size);
  app_state.screen_image.assign(static_cast<std::size_t>(size), 0);
  gfx_get_image(0, 0, right, bottom, app_state.screen_image.data());
  return true;
}

}  // namespace batch
