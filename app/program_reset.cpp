#include "app/main_cycle.h"
#include "app/start_file.h"
#include "console/console.h"
#include "platform/chart/chart.h"
#include "platform/gfx/gfx.h"
#include "state/state.h"

void program_reset() {
  // The graphics and chart libraries are linked into the program: their
  // state starts with it, on the PC as it is now.
  gfx_reset();
  chart_reset();
  reset_program_state();
  console_reset();
  forget_start_file();
}
