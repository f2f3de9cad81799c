#include "app/main_cycle.h"
#include "console/console.h"
#include "state/state.h"

void program_reset() {
  reset_program_state();
  console_reset();
}
