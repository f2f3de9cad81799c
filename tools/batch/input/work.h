// One input of the batch tool, read and checked: a data file (.VNT), known by
// its signature, or a plain text file of x-y pairs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/pairs_reader.h"
#include "tools/batch/input/float_column.h"
#include "tools/batch/input/pair_input.h"
#include "tools/batch/input/report.h"

namespace batch {

// A note of the reader on an input that it took (the lines it skipped):
// written on standard error as "FILE: TEXT" unless --quiet, and kept with
// the work for a report that lists them.
struct ReadingNote {
  std::string text;
  std::vector<std::size_t> lines;  // the lines it names, from 1
};

struct Work {
  std::string name;  // as given; "-" is standard input
  bool data_file = false;
  // A data file's work as Retrieve reads it (over a fresh program's), with
  // its points as 32-bit floats.
  DataFileRecord record;
  // The points as the text writes them, and the standard deviation of each y
  // when the pairs have a σ column (empty otherwise).
  std::vector<double> x;
  std::vector<double> y;
  std::vector<double> sigma;
  // The further predictors x2, x3, ... of a model of several, from a file
  // of columns (PairColumns::more_x), each as long as x.
  std::vector<std::vector<double>> more_x;
  // Pairs read for the menu's solver alone (PairValues::kFloats): only the
  // 32-bit floats are kept (x and y stay empty), and how many values a float
  // could not hold (finite ones it holds as infinite; others not 0 that it
  // holds as 0).
  FloatColumn x_floats;
  FloatColumn y_floats;
  std::size_t beyond_floats = 0;
  std::size_t below_floats = 0;
  // What the reader noted, in order.
  std::vector<ReadingNote> notes;
};

// Reads `name` (standard input for "-") and checks it: a data file must read
// without a problem and hold at least one point, a text file must hold at
// least one pair in `columns` (the lines skipped are noted, but for its
// headers: the first line and the last one before the first pair; a file
// without pairs is refused with what its lines hold and how to choose two
// of their fields; a σ that is not above 0 refuses the file with its line; a data file
// has its own layout and no columns, and no σ). Pairs are read in blocks on
// up to `threads` threads (0: every core) and keep `values`. False after the
// problem has been reported.
bool load_work(const std::string& name, std::FILE* standard_input, Reporter& reporter, Work& work,
               const PairColumns& columns = {}, PairValues values = PairValues::kDoubles,
               std::size_t threads = 0);

// The points as the interactive program holds them: a data file's, or the
// pairs rounded to 32-bit floats as the point editor rounds what is typed,
// at most kMaxPoints of them. False after reporting more.
bool program_points(const Work& work, Reporter& reporter, DataSet& data);

}  // namespace batch
