// The options of the user's own model, which fit and plot share: --model,
// --start, --fix, --bounds and --max-iterations, and the columns named for
// the model's predictors (--columns x1=2,x2=3,y=1,sigma=4).
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/pairs_reader.h"
#include "tools/batch/fit/own_model.h"
#include "tools/batch/input/report.h"

namespace batch {

struct OwnModelOptions {
  CLI::Option* model = nullptr;
  std::string formula;
  std::vector<std::string> starts;  // each NAME=VALUE[,NAME=VALUE...]
  std::vector<std::string> fixes;
  std::vector<std::string> bounds;  // each NAME=LO:HI[,...]
  CLI::Option* max_iterations_option = nullptr;
  int max_iterations = 1000;
};

void add_own_model_options(CLI::App& command, OwnModelOptions& options);

// The model after parsing, none without --model; false after reporting a
// bad option (a formula that does not parse, shown with a caret under the
// place; a name that is no parameter; a bound that leaves no value).
bool finish_own_model(const OwnModelOptions& options, bool absolute_sigma, double interval_level,
                      Reporter& reporter, std::optional<OwnModel>& model);

// --columns and --sigma as given, and what the command line makes of them.
struct ColumnsOption {
  CLI::Option* option = nullptr;
  std::string text;
  bool with_sigma = false;
  CLI::Option* sigma_option = nullptr;
  std::size_t sigma = 0;
};

// The columns of a file of pairs: "X,Y" ("X,Y,SIGMA" where sigma is taken),
// or named, "x=2,y=1,sigma=4" (x1=, x2=, ... for a model of several
// predictors, which must name them so); by default x1 ... xk, then y, for a
// model of k > 1 predictors. `model` is the user's model, or nullptr.
// False after reporting a bad --columns or --sigma.
bool finish_columns(const ColumnsOption& given, const OwnModel* model, PairColumns& columns,
                    Reporter& reporter);

}  // namespace batch
