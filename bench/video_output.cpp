// The adapter's output stage: a frame drawn whole against the frame kept up
// to date after a typical change (one cell typed, the cursor's blink phase,
// a line drawn on the graphics screen), in one run.
#include "platform/video_output.h"

#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/gfx/gfx.h"
#include "platform/pc.h"
#include "platform/video.h"

namespace {

// The text screen of a menu: every cell written, the cursor shown.
void menu_screen() {
  pc_reset();
  VideoState& video = video_state_for_update();
  for (std::size_t i = 0; i < video.cells.size(); ++i) {
    video.cells[i] = {static_cast<std::uint8_t>('A' + i % 26), static_cast<std::uint8_t>(0x1E)};
  }
  video.cursor_row = 4;
  video.cursor_column = 26;
  video.cursor_visible = true;
  video_touch();
}

void BM_WholeTextFrame(benchmark::State& state) {
  menu_screen();
  for (auto _ : state) {
    VideoFrame frame = render_video_frame(video_state(), {});
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_WholeTextFrame);

void BM_OneCellTyped(benchmark::State& state) {
  menu_screen();
  VideoOutput output;
  output.update(video_state(), 0);
  std::uint8_t digit = '0';
  for (auto _ : state) {
    video_state_for_update().cells[4 * kTextColumns + 26].character = digit;
    digit = digit == '9' ? '0' : static_cast<std::uint8_t>(digit + 1);
    video_touch();
    benchmark::DoNotOptimize(output.update(video_state(), 0));
  }
}
BENCHMARK(BM_OneCellTyped);

void BM_CursorBlinks(benchmark::State& state) {
  menu_screen();
  VideoOutput output;
  std::int64_t clock_ms = 0;
  for (auto _ : state) {
    clock_ms += kCursorBlinkHalfMs;
    benchmark::DoNotOptimize(output.update(video_state(), clock_ms));
  }
}
BENCHMARK(BM_CursorBlinks);

void BM_WholeGraphicsFrame(benchmark::State& state) {
  pc_reset();
  gfx_reset();
  gfx_set_video_mode(17);
  for (auto _ : state) {
    VideoFrame frame = render_video_frame(video_state(), {});
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_WholeGraphicsFrame);

void BM_GraphicsLineDrawn(benchmark::State& state) {
  pc_reset();
  gfx_reset();
  gfx_set_video_mode(17);
  VideoOutput output;
  output.update(video_state(), 0);
  std::int16_t color = 1;
  for (auto _ : state) {
    gfx_set_color(color);
    color = static_cast<std::int16_t>(1 - color);
    gfx_moveto(10, 100);
    gfx_lineto(600, 140);
    benchmark::DoNotOptimize(output.update(video_state(), 0));
  }
}
BENCHMARK(BM_GraphicsLineDrawn);

}  // namespace

BENCHMARK_MAIN();
