// Passes of the menu's solver on several cores: the rows of the points are
// made by every thread, a chunk at a time, and added to the sums in the
// order of the points by whichever thread finds the next chunk ready. Each
// sum still adds its terms one point after the other, as on one thread.
#pragma once

#include <cstddef>
#include <functional>

#include "fit/least_squares.h"

namespace batch {

// Points a chunk of a pass on several threads: enough to make the
// hand-overs between threads rare (on 15 cores a pass over 10^6 to 10^7
// points took 25 ns a point with chunks of 4096, 30 with 2048 and 40 with
// 1024).
inline constexpr std::size_t kParallelChunkPoints = 4096;
// Below this many chunks a thread, starting it costs more than it saves.
inline constexpr std::size_t kChunksPerThread = 4;

// Work done beside a pass over the same points: chunk(index, begin, end)
// once for each chunk of stats::kChunkPoints points of 0 .. count - 1 (the
// last one shorter), index counting the chunks from 0, on the pass's
// threads as the pass reaches those points; different chunks may run at
// the same time. The first pass over `count` points takes it, and sets
// `done` once every chunk has run.
struct SideWork {
  std::size_t count = 0;
  std::function<void(std::size_t index, std::size_t begin, std::size_t end)> chunk;
  bool done = false;
};

// A pass loop for FitSampler that uses up to `threads` threads (this one
// among them), fewer when there are too few chunks to share, and takes
// `side` (when given) into its first pass. Its helper threads are started
// at its first pass on several threads, serve its later passes, and end
// with the last copy of the loop. False only when the memory for the
// chunks in flight cannot be had.
FitSampler::PassLoop parallel_pass(std::size_t threads, SideWork* side = nullptr);

}  // namespace batch
