// The command line of quorvex-batch: the subcommands fit, plot and convert,
// their options (CLI11) and the exit codes.
#pragma once

#include "tools/batch/input/report.h"

namespace batch {

// Runs the tool with these arguments (argv[0] is the program name) and
// returns the exit code: kExitOk, kExitFileError or kExitUsage.
int batch_main(int argc, const char* const* argv, const Streams& streams);

}  // namespace batch
