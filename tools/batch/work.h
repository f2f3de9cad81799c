// One input of the batch tool, read and checked: a data file (.VNT), known by
// its signature, or a plain text file of x-y pairs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/batch/report.h"

namespace batch {

struct Work {
  std::string name;  // as given; "-" is standard input
  bool data_file = false;
  std::string bytes;
  // The points as the text writes them.
  std::vector<double> x;
  std::vector<double> y;
};

// Reads `name` (standard input for "-") and checks it: a data file must pass
// the reader's scanning with at least one point, a text file must hold at
// least one pair (the lines skipped are counted on standard error). False
// after the problem has been reported.
bool load_work(const std::string& name, std::FILE* standard_input, Reporter& reporter, Work& work);

}  // namespace batch
