// The user's own model (`--model`): a formula fitted to the columns of a
// file by the numerics library's solver (numerics/model), its figures as
// the reports print them, and its curve and confidence band for `plot`.
#pragma once

#include <limits>
#include <span>
#include <string>
#include <vector>

#include "numerics/model/formula.h"
#include "numerics/model/model_fit.h"
#include "numerics/model/model_program.h"
#include "tools/batch/fit/fit_figures.h"
#include "tools/batch/input/work.h"

namespace batch {

// The model as the command line sets it up.
struct OwnModel {
  numerics::Formula formula;
  std::vector<numerics::ParameterSetup> parameters;  // one a parameter, in the formula's order
  bool absolute_sigma = false;
  int max_iterations = 1000;
  double interval_level = 0.0;  // of the intervals and the band; 0: none
  // What the setup took by default, for every file's warnings (a parameter
  // that starts at 1, a start moved inside its bounds).
  std::vector<std::string> notes;
};

// The figures of the fit (with `model` set), and what its curve and band
// need.
struct OwnModelFit : FitFigures {
  numerics::ModelFit fit;
  numerics::ModelProgram program;  // the right side
  double band_factor = std::numeric_limits<double>::quiet_NaN();
};

// The columns of one file: predictors[j] of x_(j+1) (x alone for one), y,
// and σ (empty: unweighted), all of one length.
struct OwnModelData {
  std::vector<std::span<const double>> predictors;
  std::span<const double> y;
  std::span<const double> sigma;
};

// The columns of a work as the model reads them: x (x1), then x2, x3, ...,
// y and σ.
OwnModelData own_model_data(const Work& work);

OwnModelFit own_model_fit(const OwnModel& model, const OwnModelData& data);

// Whether the model is fitted in a function of y (a left side other than y).
bool transformed_response(const numerics::Formula& formula);

// The fitted model at x (a model of one predictor, or none); false where it
// is not finite.
bool own_model_at(const OwnModelFit& fit, double x, double& value);
// The confidence band of the mean at x, at the fit's interval level, from the
// model's gradient and the covariance; false where there is none.
bool own_band_at(const OwnModelFit& fit, double x, double& low, double& high);

}  // namespace batch
