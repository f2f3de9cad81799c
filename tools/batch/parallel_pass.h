// Passes of the menu's solver on several cores: the rows of the points are
// made by every thread, a chunk at a time, and added to the sums in the
// order of the points by whichever thread finds the next chunk ready. Each
// sum still adds its terms one point after the other, as on one thread.
#pragma once

#include <cstddef>

#include "fit/least_squares.h"

namespace batch {

// A pass loop for FitSampler that uses up to `threads` threads (this one
// among them), fewer when there are too few chunks to share. False only
// when the memory for the chunks in flight cannot be had.
FitSampler::PassLoop parallel_pass(std::size_t threads);

}  // namespace batch
