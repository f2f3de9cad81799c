// The interactive program's own routines, run for the batch tool on the
// emulated PC with a script host that has no input: a routine that would
// wait for a key (to show a file error) ends at once instead of waiting for
// ever. The text screen they draw on is never shown.
#pragma once

#include <cstdint>
#include <functional>

#include "tools/batch/file_io.h"
#include "tools/batch/report.h"
#include "tools/batch/work.h"

namespace batch {

// Runs `code` with the script host attached. False when it waited for input
// (or exited), which the tool treats as a failure of the routine.
bool run_without_input(const std::function<void()>& code);

// A fresh program as after its start-up: the graphics mode (0: the first of
// 17, 15, 6 and 8 that the display accepts), the chart library with its
// scatter-chart defaults, the copy of the whole screen; then the main menu's
// text screen. Then the work: a data file read by the program's reader (from
// a copy in `workspace`), or the pairs as points typed in as 32-bit floats
// (at most 1500). False after reporting a problem.
bool open_work(const Work& work, std::int16_t graphics_mode, const Workspace& workspace,
               Reporter& reporter);

}  // namespace batch
