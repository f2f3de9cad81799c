// The output files of plot and convert: their bytes made in memory (by the
// program's routines or the PNG encoder), then written in place of the
// output by the DOS layer's writer, or to standard output.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/batch/input/file_io.h"
#include "tools/batch/input/report.h"

namespace batch {

enum class OutputKind { kPng, kPcx, kDataFile, kPairs, kUnknown };

// By the extension of the name, in any case: .png, .pcx, .vnt, .csv or .txt.
OutputKind output_kind(const std::string& name);

// What `write` writes to a stream, as bytes; none when it fails.
std::optional<std::string> bytes_written(const std::function<bool(std::FILE*)>& write);

// Writes `bytes` in the place of `output`, or to `standard_output` for "-".
// False after reporting why.
bool write_output(std::string_view bytes, const std::string& output, std::FILE* standard_output,
                  Reporter& reporter);

// The top left width x height pixels of the emulated graphics screen as an
// indexed PNG (the mode's colour table: 1 bit a pixel in the two-colour
// modes) in the place of `output` (standard output for "-").
bool write_screen_png(int width, int height, const std::string& output, std::FILE* standard_output,
                      Reporter& reporter);

}  // namespace batch
