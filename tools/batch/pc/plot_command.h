// `quorvex-batch plot`: the plot the interactive program draws for a piece of
// work, written as PNG or as the PCX file that Save-PCX writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/codes.h"
#include "core/pairs_reader.h"
#include "tools/batch/fit/own_model.h"
#include "tools/batch/input/report.h"
#include "tools/batch/pc/outputs.h"

namespace batch {

struct PlotOptions {
  std::string file;
  std::string output;                   // "-" (or /dev/stdout) is standard output
  OutputKind image = OutputKind::kPng;  // kPng or kPcx (never to a terminal)
  PairColumns columns;                  // of a file of pairs
  std::optional<FitType> type;          // else the data file's, else best fit
  std::optional<int> degree;            // 0 to 9; else the data file's, else 2
  std::int16_t mode = 0;                // 17, 15, 6 or 8; 0: the first the display accepts
  std::optional<bool> grid;             // else the data file's, else off
  std::optional<bool> log_x;
  std::optional<bool> log_y;
  // Titles in code page 437, at most 69 characters each.
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  std::optional<std::string> x_title;
  std::optional<std::string> y_title;
  // The confidence band of the mean curve at this level (0: none), of the
  // precise fit of the model the plot shows, drawn dotted on both sides.
  double band_level = 0.0;
  // The user's own model in place of the model table's (a model of one
  // predictor): its fit drawn, and its band at band_level.
  std::optional<OwnModel> model;
};

int run_plot_command(const PlotOptions& options, const Streams& streams);

// A title given in UTF-8 as the program holds it (code page 437); none when
// it has a character that code page 437 lacks, a control character, or more
// than 69 characters.
std::optional<std::string> title_in_cp437(const std::string& utf8);

}  // namespace batch
