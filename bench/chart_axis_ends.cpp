// The chart's axes over the 200 random data sets of its tests (every mode,
// linear and log axes, spans of 10^-10 to 10^9 on small and large offsets):
// the time to lay them all out, and as counters the sets with an axis end
// left without its tick or label and the sets whose labels carry more digits
// than a float holds, mix two styles or repeat; and over the 400 sets on
// large offsets, those with a label that does not read as the value at its
// tick's pixel or a marker away from its point. With --write-back it prints
// instead, a line a set, the scale values that the chart writes back (what
// the Plot Information Menu shows and Save stores). bench/chart_axis_ends.sh
// puts both beside those of an earlier chart.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/chart/chart.h"
#include "platform/pc.h"
#include "tests/support/random_charts.h"

namespace {

void start() {
  pc_attach_host(nullptr);
  pc_reset();
  chart_init();
}

void print_write_back() {
  start();
  random_charts::for_each_random_set([](int set, const random_charts::RandomWork&,
                                        std::int16_t status, const ChartLayout& layout) {
    std::printf("set %d:", set);
    if (status < 0) {
      std::printf(" chart error %d\n", status);
      return;
    }
    for (const ChartAxis* axis : {&layout.env.x_axis, &layout.env.y_axis}) {
      std::printf("  %.9g %.9g %.9g %.9g '%s'", axis->scale_min, axis->scale_max,
                  axis->scale_factor, axis->tick_interval, axis->scale_title.text.data());
    }
    std::printf("\n");
  });
}

void BM_RandomChartLayouts(benchmark::State& state) {
  start();
  random_charts::SetFaults ends;
  random_charts::SetFaults labels;
  random_charts::SetFaults untrue;
  for (auto _ : state) {
    ends = random_charts::random_set_faults(
        [](const ChartLayout& layout, const random_charts::RandomWork&) {
          return random_charts::ends_fault(layout);
        });
    labels = random_charts::random_set_faults(
        [](const ChartLayout& layout, const random_charts::RandomWork&) {
          return random_charts::labels_fault(layout);
        });
    untrue = random_charts::random_set_faults(
        [](const ChartLayout& layout, const random_charts::RandomWork& work) {
          return random_charts::truth_fault(layout, work.x, work.y);
        },
        random_charts::kOffsetSets, random_charts::random_offset_work);
  }
  state.counters["sets"] = random_charts::kRandomSets;
  state.counters["unlabelled_ends"] = ends.failing;
  state.counters["label_faults"] = labels.failing;
  state.counters["offset_sets"] = random_charts::kOffsetSets;
  state.counters["untrue_offset_sets"] = untrue.failing;
}
BENCHMARK(BM_RandomChartLayouts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--write-back") {
    print_write_back();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
