// The NIST StRD nonlinear regression files of tests/data/strd-nls: the
// model as the file writes it, both starts, the certified values and the
// data, read from the files themselves.
#pragma once

#include <string>
#include <vector>

struct StrdNlsFile {
  std::string name;
  std::string model;  // "y = b1*(1-exp[-b2*x])  +  e", the lines of a long one joined
  std::vector<std::string> parameters;  // b1, b2, ...
  std::vector<double> start1;
  std::vector<double> start2;
  std::vector<double> certified;
  std::vector<double> certified_sd;
  double residual_sum_of_squares = 0.0;
  double residual_sd = 0.0;
  std::vector<double> y;
  std::vector<std::vector<double>> x;  // one column per predictor
};

// Reads tests/data/strd-nls/<name>.dat; fails the current test when the
// file does not have the expected layout.
StrdNlsFile read_strd_nls_file(const std::string& name);
