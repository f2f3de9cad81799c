// The emulated PC on which plot and convert draw: set up as the program's
// start-up leaves it, by the program's own non-waiting routines, with no
// host attached (nothing the tool calls waits for input).
#pragma once

#include "core/codes.h"

namespace batch {

// A fresh PC and program; the text cursor hidden and the wrap off as the
// program's start-up leaves them; the graphics mode (0: the first of 17,
// 15, 6 and 8 that the display accepts) with the chart library and its
// scatter-chart defaults; and the copy of the whole screen that the plot
// fills. False when no graphics mode can be set.
bool start_emulated_pc(GraphicsMode mode);

}  // namespace batch
