// `quorvex-batch convert IN OUT`: a PCX image to PNG through the program's
// own loader, x-y pairs (or a data file) to a data file as Save writes it,
// and a data file (or pairs) to a CSV file of the points.
#pragma once

#include <string>

#include "core/pairs_reader.h"
#include "tools/batch/input/report.h"
#include "tools/batch/pc/outputs.h"

namespace batch {

struct ConvertOptions {
  std::string input;
  std::string output;  // its extension chooses the conversion; "-": a PNG on standard output
  OutputKind kind = OutputKind::kUnknown;  // what the extension (or "-") chose
  PairColumns columns;                     // of a file of pairs
};

int run_convert_command(const ConvertOptions& options, const Streams& streams);

}  // namespace batch
