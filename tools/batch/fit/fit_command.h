// `quorvex-batch fit`: the fit of each file, printed as the main menu shows
// it or as JSON, with the menu's solver or the precise one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/codes.h"
#include "core/pairs_reader.h"
#include "tools/batch/fit/fit_report.h"
#include "tools/batch/fit/fit_warnings.h"
#include "tools/batch/fit/own_model.h"
#include "tools/batch/fit/precise_fit.h"
#include "tools/batch/input/report.h"

namespace batch {

struct FitOptions {
  std::vector<std::string> files;
  std::optional<FitType> type;  // else the data file's, else best fit
  std::optional<int> degree;    // else the data file's, else 2
  ReportFormat format = ReportFormat::kText;
  PairColumns columns;  // of a file of pairs
  // The precise solver; implied by every option below.
  bool precise = false;
  bool intercept = true;  // false: --no-intercept
  bool refine = false;
  Rank rank = Rank::kRSquared;
  bool absolute_sigma = false;
  double interval_level = 0.0;  // 0: no intervals
  // The user's own model (--model) in place of the model table's: its
  // predictors are the columns x and more_x of `columns`.
  std::optional<OwnModel> model;
};

// The menu's fit of the points as `fit` makes it: the passes on up to
// `threads` threads with what the warnings read gathered beside the first,
// then the warnings. Fills the figures the menu's solver gives.
void fit_menu_points(const MenuPoints& points, FitType kind, int degree, std::size_t threads,
                     FitFigures& figures);

// Fits every file in turn (a file that fails is reported and the others
// still run). kExitOk; kExitFileError when any file failed or the output
// could not be written; else kExitNoFit when a fit of the user's own model
// found no solution.
int run_fit_command(const FitOptions& options, const Streams& streams);

}  // namespace batch
