// run_fit in best-fit mode over 1500 points at degree 9: the form run_fit
// uses (each basis and target value computed once per run and shared by the
// five trials) against the per-entry reference form, in one run.
// bench/fit_vs_numpy.py runs this program beside numpy.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "fit/fit_driver.h"
#include "state/state.h"

namespace {

// The points of bench/fit_vs_numpy.py: x_p = 0.5 + p / 500 and a quadratic in
// x with noise from a linear congruential generator. Every step is an exact
// or correctly rounded double operation, so Python computes the same floats.
void load_points() {
  reset_program_state();
  DataSet& data = app_state.data;
  data.point_count = kMaxPoints;
  data.x_values.resize(kMaxPoints);
  data.y_values.resize(kMaxPoints);
  std::uint32_t state = 12345;
  for (int p = 0; p < kMaxPoints; ++p) {
    state = state * 1103515245U + 12345U;
    const double noise = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    const double x = 0.5 + p / 500.0;
    data.x_values[p] = static_cast<float>(x);
    data.y_values[p] = static_cast<float>(1.0 + 0.8 * x + 0.3 * x * x + 0.05 * noise);
  }
  app_state.fit_type = FIT_BEST;
  app_state.poly_degree = 9;
}

void BM_RunFitBest(benchmark::State& state, void (*fit)()) {
  load_points();
  for (auto _ : state) {
    fit();
    benchmark::DoNotOptimize(app_state.fit_result);
  }
  state.counters["fit_state"] = app_state.fit_result.fit_state;
  state.counters["r_squared"] = app_state.fit_result.r_squared;
}

BENCHMARK_CAPTURE(BM_RunFitBest, point_by_point, run_fit)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RunFitBest, per_entry, run_fit_reference)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
