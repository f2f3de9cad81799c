// The plot path of the main cycle, by its own routines on the emulated PC:
// run_fit (as after a retrieve), the axis ranges put in order, the Plot
// Information Menu as it opens (left at once on "Plot Graph"), the chart and
// the fitted curve.
#include "tools/batch/pc/plot_command.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "files/data_file.h"
#include "files/pcx.h"
#include "fit/fit_driver.h"
#include "platform/chart/chart.h"
#include "platform/cp437.h"
#include "platform/gfx/gfx.h"
#include "plot/fitted_curve.h"
#include "plot/graphics_mode.h"
#include "plot/plot_menu.h"
#include "state/state.h"
#include "tools/batch/fit/precise_fit.h"
#include "tools/batch/input/work.h"
#include "tools/batch/pc/emulated_pc.h"
#include "tools/batch/pc/outputs.h"

namespace batch {

namespace {

void set_title(ChartTitle& title, const std::optional<std::string>& text) {
  if (!text) {
    return;
  }
  title.text.fill('\0');
  std::memcpy(title.text.data(), text->data(), std::min(text->size(), title.text.size() - 1));
}

void set_flag(std::int16_t& field, const std::optional<bool>& value) {
  if (value) {
    field = *value ? 1 : 0;
  }
}

// The options over what the work brings; pairs bring no settings, so their
// kind is best fit.
void apply_options(const PlotOptions& options, const Work& work) {
  if (options.type) {
    app_state.fit_type = *options.type;
  } else if (!work.data_file) {
    app_state.fit_type = FIT_BEST;
  }
  if (options.degree) {
    app_state.poly_degree = static_cast<std::uint8_t>(*options.degree);
  }
  PlotSettings& settings = app_state.plot_settings;
  set_flag(settings.grid, options.grid);
  set_flag(settings.log_x, options.log_x);
  set_flag(settings.log_y, options.log_y);
  set_title(chart_environment.main_title, options.title);
  set_title(chart_environment.subtitle, options.subtitle);
  set_title(chart_environment.x_axis.axis_title, options.x_title);
  set_title(chart_environment.y_axis.axis_title, options.y_title);
}

// The work in the program's state, as after a retrieve (a data file) or
// after the points were typed in (pairs), on the main menu's text screen.
void take_work(const Work& work, DataSet points) {
  gfx_set_video_mode(GFX_TEXT_C80);
  gfx_wrap_on(0);
  if (work.data_file) {
    take_data_file_record(work.record, app_state, chart_environment);
  } else {
    app_state.data = std::move(points);
  }
}

// Every other pair of pixels: the band's lines beside the solid curve.
constexpr std::uint16_t kBandLineStyle = 0xCCCC;

// The band of the precise fit of the model that the plot shows; why there
// is none to draw, or nullptr.
const char* draw_band(const Work& work, double level) {
  PreciseOptions options;
  options.kind = static_cast<FitType>(app_state.fit_result.fit_state);
  options.degree = app_state.poly_degree;
  options.interval_level = level;
  const PreciseFit fit = precise_fit(work.x, work.y, options);
  if (fit.fit_state == FIT_NONE) {
    return "the plot has no fitted curve";
  }
  if (fit.code != FIT_OK) {
    return "the fit failed";
  }
  if (!std::isfinite(fit.band_factor)) {
    return "the fit leaves no degree of freedom";
  }
  for (const bool upper : {false, true}) {
    draw_curve_over_plot(
        [&fit, upper](double u, double& y) {
          double low = 0.0;
          double high = 0.0;
          if (!band_at(fit, u, low, high)) {
            return false;
          }
          y = upper ? high : low;
          return true;
        },
        kBandLineStyle);
  }
  return nullptr;
}

void draw_plot(const Work& work, double band_level, Reporter& reporter) {
  run_fit();
  order_axis_ranges();
  open_plot_information_menu();
  draw_chart();
  draw_fitted_curve();
  if (band_level > 0.0) {
    if (const char* why = draw_band(work, band_level)) {
      reporter.file_note(work.name, std::string("no band: ") + why);
    }
  }
}

// What Save-PCX writes for the held plot: the whole screen.
std::optional<std::string> plot_as_pcx() {
  if (select_graphics_mode() == 0) {
    return std::nullopt;
  }
  gfx_put_image(0, 0, app_state.screen_image.data(), GFX_GPSET);
  const VideoConfig& config = app_state.video_config;
  return bytes_written([&](std::FILE* stream) {
    return pcx_write_area(stream, 0, 0, static_cast<std::int16_t>(config.pixels_across - 1),
                          static_cast<std::int16_t>(config.pixels_down - 1), nullptr, 0) == PCX_OK;
  });
}

}  // namespace

std::optional<std::string> title_in_cp437(const std::string& utf8) {
  const std::string bytes = utf8_to_cp437(utf8);
  const auto questions = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '?');
  };
  const bool control = std::any_of(bytes.begin(), bytes.end(), [](char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == '\0';
  });
  if (control || questions(bytes) != questions(utf8) ||
      bytes.size() >= static_cast<std::size_t>(kChartTitleBytes)) {
    return std::nullopt;
  }
  return bytes;
}

int run_plot_command(const PlotOptions& options, const Streams& streams) {
  Reporter reporter(streams);
  if (!output_apart_from_inputs({options.file}, options.output, streams, reporter)) {
    return kExitFileError;
  }
  Work work;
  if (!load_work(options.file, streams.in, reporter, work, options.columns)) {
    return kExitFileError;
  }
  DataSet points;
  if (!program_points(work, reporter, points)) {
    return kExitFileError;
  }
  if (!start_emulated_pc(options.mode)) {
    reporter.message("no graphics mode can be set");
    return kExitFileError;
  }
  take_work(work, std::move(points));
  apply_options(options, work);
  draw_plot(work, options.band_level, reporter);
  bool written = false;
  if (options.image == OutputKind::kPcx) {
    if (const std::optional<std::string> image = plot_as_pcx()) {
      written = write_output(*image, options.output, streams.out, reporter);
    } else {
      reporter.file_error(options.output, "cannot save the PCX image");
    }
  } else {
    const VideoConfig& config = app_state.video_config;
    written = write_screen_png(config.pixels_across, config.pixels_down, options.output,
                               streams.out, reporter);
  }
  return written ? kExitOk : kExitFileError;
}

}  // namespace batch
