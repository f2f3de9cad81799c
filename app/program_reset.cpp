/*
 * Chains three resets; run after program_open_file, it would discard the kept file.
 */
#include "app/main_cycle.h"
#include "app/start_file.h"
#include "console/console.h"
#include "state/state.h"

void program_reset() {
  reset_program_state();
  console_reset();
  forget_start_file();
}
