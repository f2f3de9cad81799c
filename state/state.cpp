/*
 * Defines the shared globals and puts both back to their initial values.
 */
#include "state/state.h"

AppState app_state;
ChartEnvironment chart_environment{};

void reset_program_state() {
  app_state = AppState{};
  chart_environment = ChartEnvironment{};
}
