// A data file of arbitrary bytes: retrieve_data_file reads it, run_fit fits
// what was read, save_data_file writes it back and a plot draws it (in mode
// 17, 15, 6 or 8, by the input's length). The state after reading keeps the
// program's limits, and the saved file reads back as the same work.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/fit_models.h"
#include "files/data_file.h"
#include "fit/fit_driver.h"
#include "host/script/script_host.h"
#include "platform/dos_files.h"
#include "platform/gfx/gfx.h"
#include "plot/fitted_curve.h"
#include "plot/graphics_mode.h"
#include "state/state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr const char* kReadName = "FUZZ.VNT";
constexpr const char* kSavedName = "SAVED.VNT";

// Everything a data file holds.
struct Work {
  std::vector<std::string> titles;
  FitType fit_type = 0;
  std::uint8_t poly_degree = 0;
  PlotSettings plot;
  std::vector<float> axis_values;
  std::vector<float> x_values;
  std::vector<float> y_values;
};

Work current_work() {
  const ChartEnvironment& env = chart_environment;
  Work work;
  for (const ChartTitle* title :
       {&env.main_title, &env.subtitle, &env.x_axis.axis_title, &env.y_axis.axis_title,
        &env.x_axis.scale_title, &env.y_axis.scale_title}) {
    work.titles.emplace_back(title->text.data(), strnlen(title->text.data(), title->text.size()));
  }
  work.fit_type = app_state.fit_type;
  work.poly_degree = app_state.poly_degree;
  work.plot = app_state.plot_settings;
  work.axis_values = {env.x_axis.scale_min,     env.x_axis.scale_max,    env.y_axis.scale_min,
                      env.y_axis.scale_max,     env.x_axis.scale_factor, env.y_axis.scale_factor,
                      env.x_axis.tick_interval, env.y_axis.tick_interval};
  const DataSet& data = app_state.data;
  work.x_values.assign(data.x_values.begin(), data.x_values.begin() + data.point_count);
  work.y_values.assign(data.y_values.begin(), data.y_values.begin() + data.point_count);
  return work;
}

// Equal as written with seven significant digits and read back as floats.
bool same_real(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b);
  }
  if (std::isinf(a) || std::isinf(b)) {
    return a == b;
  }
  const double scale =
      std::max(std::fabs(static_cast<double>(a)), std::fabs(static_cast<double>(b)));
  return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= 1e-6 * scale;
}

bool same_reals(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_real(a[i], b[i])) {
      return false;
    }
  }
  return true;
}

void check_same_work(const Work& saved, const Work& read) {
  if (saved.titles != read.titles) {
    fuzz_fail("a title read back differs from the one saved");
  }
  if (saved.fit_type != read.fit_type || saved.poly_degree != read.poly_degree) {
    fuzz_fail("the fit settings read back differ from those saved");
  }
  const PlotSettings& a = saved.plot;
  const PlotSettings& b = read.plot;
  if (a.steps != b.steps || a.grid != b.grid || a.autoscale != b.autoscale || a.log_x != b.log_x ||
      a.log_y != b.log_y) {
    fuzz_fail("the plot settings read back differ from those saved");
  }
  if (!same_reals(saved.axis_values, read.axis_values)) {
    fuzz_fail("the axis values read back differ from those saved");
  }
  if (!same_reals(saved.x_values, read.x_values) || !same_reals(saved.y_values, read.y_values)) {
    fuzz_fail("the points read back differ from those saved");
  }
}

// The limits that the rest of the program relies on.
void check_limits() {
  const DataSet& data = app_state.data;
  if (data.point_count > kMaxPoints) {
    fuzz_fail("more points than the program holds");
  }
  if (data.x_values.size() != data.y_values.size() ||
      (data.point_count > 0 && data.x_values.size() < data.point_count)) {
    fuzz_fail("point arrays do not hold the points");
  }
  if (app_state.poly_degree > 9) {
    fuzz_fail("polynomial degree above 9");
  }
  if (!is_fit_kind(app_state.fit_type)) {
    fuzz_fail("plot type that is not a kind of fit");
  }
  const std::int16_t state = app_state.fit_result.fit_state;
  if (state != FIT_NONE && fit_model_row(state) == nullptr) {
    fuzz_fail("fit_state that is neither a model nor none");
  }
}

// The program's start-up in a graphics mode (its graphics and the copy of
// the screen), up to the main menu's text mode.
void start_in_mode(GraphicsMode mode) {
  app_state.graphics_mode = mode;
  if (start_graphics() != 0) {
    allocate_screen_image();
  }
  gfx_set_video_mode(GFX_TEXT_C80);
  gfx_wrap_on(0);
}

void plot() {
  if (app_state.data.point_count == 0 || app_state.graphics_mode == 0) {
    return;
  }
  order_axis_ranges();
  if (app_state.plot_settings.autoscale != 0) {
    analyze_chart();
  }
  draw_chart();
  draw_fitted_curve();
}

// Runs `program` on the script host; a message that waits for a key gets one.
void run(const std::function<void()>& program) {
  ScriptHost host;
  host.set_hang_ms(60'000);
  host.press("Enter").press("Enter");
  const ScriptRun result = host.run(program);
  if (result.hung || result.exited) {
    fuzz_fail(result.hung ? "the program hung" : "the program exited");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzWorkingDirectory in_directory;
  constexpr std::array<GraphicsMode, 4> kModes{17, 15, 6, 8};
  const GraphicsMode mode = kModes[size % kModes.size()];
  fuzz_fresh_program();
  fuzz_clear_directory();
  fuzz_write_file(kReadName, std::span(data, size));
  Work saved;
  run([&] {
    start_in_mode(mode);
    retrieve_data_file(kReadName);
    check_limits();
    run_fit();
    check_limits();
    dos_files_reset();
    save_data_file(kSavedName);
    saved = current_work();
    plot();
    check_limits();
  });

  fuzz_fresh_program();
  Work read;
  run([&] {
    start_in_mode(mode);
    retrieve_data_file(kSavedName);
    read = current_work();
  });
  check_same_work(saved, read);
  return 0;
}
