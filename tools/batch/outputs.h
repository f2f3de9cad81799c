// The output files of plot and convert: written in the workspace first (by
// the program's routines or the PNG writer), then put in place whole.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "tools/batch/file_io.h"
#include "tools/batch/report.h"

namespace batch {

enum class OutputKind { kPng, kPcx, kDataFile, kPairs, kUnknown };

// By the extension of the name, in any case: .png, .pcx, .vnt, .csv or .txt.
OutputKind output_kind(const std::string& name);

// The name of an output that is standard output.
inline constexpr std::string_view kStandardOutput = "-";

// Puts a file of the workspace in the place of `output`, or writes it to
// `standard_output` for "-". False after reporting why.
bool put_in_place(const std::string& workspace_file, const std::string& output,
                  std::FILE* standard_output, Reporter& reporter);

// The top left width x height pixels of the emulated graphics screen as an
// indexed PNG (the mode's colour table: 1 bit a pixel in the two-colour
// modes) in the place of `output` (standard output for "-").
bool write_screen_png(int width, int height, const Workspace& workspace, const std::string& output,
                      std::FILE* standard_output, Reporter& reporter);

}  // namespace batch
