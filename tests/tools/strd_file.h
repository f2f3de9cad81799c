// The NIST StRD linear regression files of tests/data/strd: the data and
// the certified values, read from the files themselves.
#pragma once

#include <string>
#include <vector>

struct StrdFile {
  std::string name;
  std::vector<double> x;
  std::vector<double> y;
  std::vector<double> certified;  // B0, B1, ...
  std::vector<double> certified_sd;
  double residual_sd = 0.0;
  double r_squared = 0.0;
  int degree() const { return static_cast<int>(certified.size()) - 1; }
};

// Reads tests/data/strd/<name>.dat; fails the current test when the file
// does not have the expected layout.
StrdFile read_strd_file(const std::string& name);

// -log10 of the relative error (of the absolute error when the certified
// value is 0), at most 15 and at least 0.
double log_relative_error(double estimate, double certified);
