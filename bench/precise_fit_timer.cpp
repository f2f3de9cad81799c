// The precise solver's best fit at degree 9 (quorvex-batch fit --precise
// --type best --degree 9, without reading the file), timed one run at a time
// on demand, so that bench/precise_vs_numpy.py can interleave it with numpy.
//
//   bench_precise_fit_timer FILE.csv     reads the pairs once, then for each
//                                        line "fit" on standard input fits
//                                        them and prints "MS PEAK_BYTES"
//
// PEAK_BYTES is the most heap memory held during that fit beyond what was
// held before it (every allocation counted by the operator new below).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "core/pairs_reader.h"
#include "tools/batch/fit/precise_fit.h"
#include "tools/batch/input/file_io.h"

namespace {

std::atomic<long long> held{0};
std::atomic<long long> peak{0};

void note_allocation(std::size_t bytes) {
  const long long now = held += static_cast<long long>(bytes);
  long long seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

}  // namespace

// Each block carries its size in front of it, so that delete can count it.
void* operator new(std::size_t bytes) {
  void* block = std::malloc(bytes + alignof(std::max_align_t));
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  *static_cast<std::size_t*>(block) = bytes;
  note_allocation(bytes);
  return static_cast<char*>(block) + alignof(std::max_align_t);
}

void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) {
    return;
  }
  void* block = static_cast<char*>(pointer) - alignof(std::max_align_t);
  held -= static_cast<long long>(*static_cast<std::size_t*>(block));
  std::free(block);
}

void operator delete(void* pointer, std::size_t /*bytes*/) noexcept { operator delete(pointer); }

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_precise_fit_timer FILE.csv\n");
    return 2;
  }
  std::string error;
  std::optional<std::string> bytes = batch::read_whole_file(argv[1], stdin, error);
  if (!bytes) {
    std::fprintf(stderr, "bench_precise_fit_timer: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  PairText pairs = read_pairs(*bytes);
  bytes.reset();
  // The points exactly as large as they are, as the batch tool holds them.
  const std::vector<double> x(pairs.x.begin(), pairs.x.end());
  const std::vector<double> y(pairs.y.begin(), pairs.y.end());
  pairs = PairText{};
  batch::PreciseOptions options;
  options.kind = FIT_BEST;
  options.degree = 9;
  std::string command;
  while (std::getline(std::cin, command) && command == "fit") {
    const long long before = held.load();
    peak = before;
    const auto start = std::chrono::steady_clock::now();
    const batch::PreciseFit fit = batch::precise_fit(x, y, options);
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    std::printf("%.3f %lld %d\n", elapsed.count(), peak.load() - before, fit.fit_state);
    std::fflush(stdout);
  }
  return 0;
}
