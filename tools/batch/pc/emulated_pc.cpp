/*
 * Resets the platform layers and the program's state, then sets the graphics mode and allocates
 * the screen copy.
 */
#include "tools/batch/pc/emulated_pc.h"

#include <new>

#include "console/console.h"
#include "platform/chart/chart.h"
#include "platform/gfx/gfx.h"
#include "platform/pc.h"
#include "plot/graphics_mode.h"
#include "state/state.h"

namespace batch {

bool start_emulated_pc(GraphicsMode mode) {
  pc_attach_host(nullptr);
  pc_reset();
  gfx_reset();
  chart_reset();
  reset_program_state();
  console_reset();
  app_state.saved_cursor_shape = gfx_get_text_cursor();
  gfx_display_cursor(0);
  app_state.saved_text_wrap = gfx_wrap_on(0);
  app_state.graphics_mode = mode;
  if (start_graphics() == 0) {
    return false;
  }
  // False means that no mode could be set, so a failed allocation is thrown instead.
  if (!allocate_screen_image()) {
    throw std::bad_alloc();  // the tool's out-of-memory message and exit
  }
  return true;
}

}  // namespace batch
