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
  std::string output;  // "-" (or /dev/stdout) is standard output
  // The conversion: by the extension of the output, else as asked (--image,
  // --data); for standard output without either a PNG (`kind_by_default`).
  OutputKind kind = OutputKind::kUnknown;
  bool kind_by_default = false;
  PairColumns columns;  // of a file of pairs
};

int run_convert_command(const ConvertOptions& options, const Streams& streams);

}  // namespace batch
