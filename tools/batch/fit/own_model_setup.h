// The user's own model as the command line gives it, set up for the fit:
// the formula parsed (an error shown with a caret under its place), the
// starts, fixed values and bounds of its parameters taken by name, and the
// notes of what was left to the defaults.
#pragma once

#include <string>
#include <vector>

#include "tools/batch/fit/own_model.h"
#include "tools/batch/input/report.h"

namespace batch {

struct OwnModelText {
  std::string formula;
  std::vector<std::string> starts;  // each NAME=VALUE[,NAME=VALUE...]
  std::vector<std::string> fixes;
  std::vector<std::string> bounds;  // each NAME=LOW:HIGH[,...], either side may be empty
  int max_iterations = 1000;
  bool absolute_sigma = false;
  double interval_level = 0.0;
};

// False after reporting what is wrong (a formula that does not parse, a
// name that is no parameter, a value that is no number, bounds that leave
// no value, every parameter fixed).
bool set_up_own_model(const OwnModelText& text, Reporter& reporter, OwnModel& model);

// The names of the model's predictors: x, or x1, x2, ...
std::vector<std::string> predictor_names(const OwnModel& model);

}  // namespace batch
