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

// kUnnamed: a name without an extension, which tells no kind (an option
// does); kUnknown: an extension of none of these.
enum class OutputKind { kPng, kPcx, kDataFile, kPairs, kUnknown, kUnnamed };

// By the extension of the name, in any case: .png, .pcx, .vnt, .csv or .txt.
// The names of standard output are kUnnamed.
OutputKind output_kind(const std::string& name);

// What `write` writes to a stream, as bytes; none when it fails.
std::optional<std::string> bytes_written(const std::function<bool(std::FILE*)>& write);

// Writes `bytes` in the place of `output`, or to `standard_output` for a
// name of it ("-", /dev/stdout). False after reporting why.
bool write_output(std::string_view bytes, const std::string& output, std::FILE* standard_output,
                  Reporter& reporter);

// False, after saying how to write it instead, when the image `output`
// would go to standard output and that is a terminal, which would take its
// bytes for text (gzip refuses its own there likewise). `to_file` and
// `to_pipe` are the command's words for the two ways ("-o plot.png").
bool image_output_allowed(const std::string& output, std::FILE* standard_output,
                          std::string_view to_file, std::string_view to_pipe, Reporter& reporter);

// The top left width x height pixels of the emulated graphics screen as an
// indexed PNG (the mode's colour table: 1 bit a pixel in the two-colour
// modes) in the place of `output`, or on standard output.
bool write_screen_png(int width, int height, const std::string& output, std::FILE* standard_output,
                      Reporter& reporter);

}  // namespace batch
