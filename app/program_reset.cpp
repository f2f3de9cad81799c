#include "app/main_cycle.h"
#include "app/state.h"
#include "console/console.h"

void program_reset() {
  reset_program_state();
  console_reset();
}
