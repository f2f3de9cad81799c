// The interactive program's own routines, run for the batch tool on the
// emulated PC with a script host that has no input: a routine that would
// wait for a key (to show a file error) ends at once instead of waiting for
// ever. The text screen they draw on is never shown.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "tools/batch/file_io.h"
#include "tools/batch/report.h"
#include "tools/batch/work.h"

namespace batch {

// Runs `code` with the script host attached. False when it waited for input
// (or exited), which the tool treats as a failure of the routine.
bool run_without_input(const std::function<void()>& code);
// The same with these keys typed for the routine ("Enter", "Esc", ... as
// ScriptHost::press names them), one by one as it polls for them.
bool run_with_keys(const std::function<void()>& code, std::initializer_list<const char*> keys);

// What the program's start-up does before its main cycle (without the exit
// routine and the mouse), on a freshly reset PC: the graphics mode (0: the
// first of 17, 15, 6 and 8 that the display accepts; it stays on), the chart
// library with its scatter-chart defaults, and the copy of the whole screen.
// For the code given to run_without_input.
void program_start_up(std::int16_t graphics_mode);

// A fresh program as after its start-up: the graphics mode (0: the first of
// 17, 15, 6 and 8 that the display accepts), the chart library with its
// scatter-chart defaults, the copy of the whole screen; then the main menu's
// text screen. Then the work: a data file read by the program's reader (from
// a copy in `workspace`), or the pairs as points typed in as 32-bit floats
// (at most 1500). False after reporting a problem.
bool open_work(const Work& work, std::int16_t graphics_mode, const Workspace& workspace,
               Reporter& reporter);

}  // namespace batch
