// The user's-model engine alone on points from a file: parse and fit a
// formula from a start, timed from the parse to the statistics, a round at a
// time. model_vs_scipy.py writes the points, runs this (on every core and on
// one, under taskset) and times scipy's curve_fit on the same points between.
//
// bench_model_fit --data FILE [--model EXPR] [--start 1,1,1] [--rounds N]
//   FILE: n doubles of x, then n doubles of y (native byte order).
// Prints one line a round: seconds, iterations, refinements, the sum of
// squares and the parameters.
#include "numerics/model/model_fit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/model/formula.h"

namespace {

int usage() {
  std::fprintf(
      stderr, "usage: bench_model_fit --data FILE [--model EXPR] [--start V,V,...] [--rounds N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_file;
  std::string model = "y = a*exp(-b*x) + c";
  std::string start = "1,1,1";
  int rounds = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--data") {
      data_file = argv[i + 1];
    } else if (option == "--model") {
      model = argv[i + 1];
    } else if (option == "--start") {
      start = argv[i + 1];
    } else if (option == "--rounds") {
      rounds = std::atoi(argv[i + 1]);
    } else {
      return usage();
    }
  }
  if (data_file.empty() || argc % 2 == 0) {
    return usage();
  }
  std::ifstream in(data_file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  const std::size_t n = bytes.size() / (2 * sizeof(double));
  std::vector<double> x(n);
  std::vector<double> y(n);
  std::memcpy(x.data(), bytes.data(), n * sizeof(double));
  std::memcpy(y.data(), bytes.data() + n * sizeof(double), n * sizeof(double));
  if (n == 0) {
    std::fprintf(stderr, "bench_model_fit: no points in %s\n", data_file.c_str());
    return 1;
  }
  std::vector<double> starts;
  std::istringstream fields(start);
  for (std::string field; std::getline(fields, field, ',');) {
    starts.push_back(std::stod(field));
  }
  for (int round = 0; round < rounds; ++round) {
    const auto begin = std::chrono::steady_clock::now();
    const numerics::ParsedFormula parsed = numerics::parse_formula(model);
    if (!parsed.ok()) {
      std::fprintf(stderr, "bench_model_fit: %s\n", parsed.error->message.c_str());
      return 1;
    }
    numerics::ModelColumns data;
    data.predictors.emplace_back(x);
    data.response = y;
    numerics::ModelFitOptions options;
    for (std::size_t k = 0; k < parsed.formula.parameters.size(); ++k) {
      options.parameters.push_back({.start = k < starts.size() ? starts[k] : 1.0});
    }
    const numerics::ModelFit fit = numerics::fit_model(parsed.formula, data, options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("seconds %.6f iterations %d refinements %d stop %s sse %.17g parameters", seconds,
                fit.iterations, fit.refinements, numerics::fit_stop_text(fit.stop), fit.sse);
    for (const double p : fit.parameters) {
      std::printf(" %.17g", p);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
