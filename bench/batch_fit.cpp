// quorvex-batch over a million points: reading the CSV file (the core's
// reader over the text in memory, and quorvex-batch's reading of the file
// and of a stream into the menu's floats, on every core and on one), and the
// best fit at degree 9 with the menu's solver (its passes on every core, and
// on one thread) and with the precise solver, in one run.
//
// The points come from the CSV file named by QUORVEX_BENCH_CSV (written by
// bench/batch_vs_numpy.py, which runs this program beside numpy); without it
// the program writes the same kind of file itself to a temporary path.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pairs_reader.h"
#include "fit/fit_driver.h"
#include "fit/least_squares.h"
#include "numerics/parallel_pass.h"
#include "state/state.h"
#include "tools/batch/fit/precise_fit.h"
#include "tools/batch/input/file_io.h"
#include "tools/batch/input/report.h"
#include "tools/batch/input/work.h"

namespace {

constexpr std::size_t kPoints = 1000000;

// x from 0.5 to 2.5 and a cubic in x with noise from a linear congruential
// generator, written with 17 significant digits.
std::string generated_csv() {
  std::string text;
  text.reserve(kPoints * 40);
  std::uint32_t state = 12345;
  char line[64];
  for (std::size_t p = 0; p < kPoints; ++p) {
    state = state * 1103515245U + 12345U;
    const double noise = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    const double x = 0.5 + 2.0 * static_cast<double>(p) / kPoints;
    const double y = 1.0 + 0.8 * x + 0.3 * x * x - 0.05 * x * x * x + 0.05 * noise;
    text.append(line,
                static_cast<std::size_t>(std::snprintf(line, sizeof line, "%.17g,%.17g\n", x, y)));
  }
  return text;
}

// The CSV file: QUORVEX_BENCH_CSV, or the generated text written to a
// temporary file once.
const std::string& csv_path() {
  static const std::string path = [] {
    if (const char* given = std::getenv("QUORVEX_BENCH_CSV")) {
      return std::string(given);
    }
    std::string name = (std::filesystem::temp_directory_path() / "bench_batch_fit_XXXXXX").string();
    const int fd = mkstemp(name.data());
    const std::string text = generated_csv();
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::fprintf(stderr, "bench_batch_fit: cannot write %s\n", name.c_str());
      std::exit(1);
    }
    close(fd);
    std::atexit([] { std::filesystem::remove(csv_path()); });
    return name;
  }();
  return path;
}

const std::string& csv_text() {
  static const std::string text = [] {
    const char* path = csv_path().c_str();
    std::string error;
    std::optional<std::string> bytes = batch::read_whole_file(path, stdin, error);
    if (!bytes) {
      std::fprintf(stderr, "bench_batch_fit: %s: %s\n", path, error.c_str());
      std::exit(1);
    }
    return std::move(*bytes);
  }();
  return text;
}

const PairText& points() {
  static const PairText pairs = read_pairs(csv_text());
  return pairs;
}

void BM_ParseCsv(benchmark::State& state) {
  const std::string& text = csv_text();
  for (auto _ : state) {
    PairText pairs = read_pairs(text);
    benchmark::DoNotOptimize(pairs.x.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["points"] = static_cast<double>(points().x.size());
}

// quorvex-batch's reading of the file, or of the file as a stream (as
// standard input is read), into the floats of the menu's solver.
void BM_ReadFloats(benchmark::State& state, bool stream, std::size_t threads) {
  const std::string& path = csv_path();
  std::size_t points = 0;
  for (auto _ : state) {
    std::FILE* input = stream ? std::fopen(path.c_str(), "rb") : stdin;
    batch::Reporter reporter(batch::Streams{stdin, stdout, stderr, false, true});
    batch::Work work;
    const bool loaded = batch::load_work(stream ? "-" : path, input, reporter, work, {},
                                         batch::PairValues::kFloats, threads);
    if (stream) {
      std::fclose(input);
    }
    if (!loaded) {
      state.SkipWithError("the file did not read");
      return;
    }
    points = work.x_floats.size();
  }
  // The file's size, not its text read for the count (300 MB more memory at
  // 10^7 points); bytes_per_second counts MiB, "MB" 10^6 bytes.
  const auto bytes = static_cast<double>(std::filesystem::file_size(path));
  state.SetBytesProcessed(
      static_cast<std::int64_t>(static_cast<double>(state.iterations()) * bytes));
  state.counters["MB"] = benchmark::Counter(static_cast<double>(state.iterations()) * bytes / 1e6,
                                            benchmark::Counter::kIsRate);
  state.counters["points"] = static_cast<double>(points);
}

void BM_BestFitMenu(benchmark::State& state, std::size_t threads) {
  const std::vector<float> x(points().x.begin(), points().x.end());
  const std::vector<float> y(points().y.begin(), points().y.end());
  FitResult result;
  for (auto _ : state) {
    FitSampler sampler(x.data(), y.data(), x.size(), stats::parallel_pass(threads));
    result = FitResult{};
    fit_points(sampler, FIT_BEST, 9, result);
    benchmark::DoNotOptimize(result);
  }
  state.counters["fit_state"] = result.fit_state;
  state.counters["r_squared"] = result.r_squared;
}

void BM_BestFitPrecise(benchmark::State& state) {
  batch::PreciseFit fit;
  for (auto _ : state) {
    batch::PreciseOptions options;
    options.kind = FIT_BEST;
    options.degree = 9;
    fit = batch::precise_fit(points().x, points().y, options);
    benchmark::DoNotOptimize(fit.coefficients.data());
  }
  state.counters["fit_state"] = fit.fit_state;
  state.counters["r_squared"] = fit.r_squared;
}

BENCHMARK(BM_ParseCsv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFloats, file_all_cores, false, stats::worker_count())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadFloats, file_one_thread, false, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadFloats, stream_all_cores, true, stats::worker_count())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BestFitMenu, all_cores, stats::worker_count())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BestFitMenu, one_thread, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestFitPrecise)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
