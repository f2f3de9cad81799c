// The plot path of the main cycle, by its own routines on the emulated PC:
// run_fit (as after a retrieve), the axis ranges put in order, the Plot
// Information Menu as it opens (left at once on "Plot Graph"), the chart and
// the fitted curve.
#include "tools/batch/pc/plot_command.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "core/limits.h"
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
#include "tools/batch/fit/own_model.h"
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

// The band's bounds at the data's x = u; false where there is none.
using BandAt = std::function<bool(double u, double& low, double& high)>;

// Both lines of a band, dotted, over the finished plot.
void draw_band_lines(const BandAt& band) {
  for (const bool upper : {false, true}) {
    draw_curve_over_plot(
        [&band, upper](double u, double& y) {
          double low = 0.0;
          double high = 0.0;
          if (!band(u, low, high)) {
            return false;
          }
          y = upper ? high : low;
          return true;
        },
        kBandLineStyle);
  }
}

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
  draw_band_lines(
      [&fit](double u, double& low, double& high) { return band_at(fit, u, low, high); });
  return nullptr;
}

// The points of a fit in g(y), as the chart shows them: g(y) of each, those
// where it is not finite left out.
DataSet transformed_points(const Work& work, const numerics::Formula& formula) {
  const numerics::ModelProgram response = numerics::compile_response(formula, true);
  DataSet data;
  for (std::size_t i = 0; i < work.x.size() && i < kMaxPoints; ++i) {
    const double y[1] = {work.y[i]};
    const double g = numerics::evaluate_model(response, {}, y).value;
    const auto shown = static_cast<float>(g);
    if (std::isfinite(shown)) {
      data.x_values.push_back(static_cast<float>(work.x[i]));
      data.y_values.push_back(shown);
    }
  }
  data.point_count = static_cast<std::uint16_t>(data.x_values.size());
  return data;
}

// The fit of the user's model over the chart of its points: the curve where
// the fit stopped at a solution, solid as the fitted curve is, and the band
// where it has statistics. Messages say what is not drawn, and why.
bool draw_own_model(const Work& work, const OwnModel& model, double band_level,
                    Reporter& reporter) {
  run_fit();
  order_axis_ranges();
  open_plot_information_menu();
  draw_chart();
  draw_fitted_curve();
  const OwnModelFit fit = own_model_fit(model, own_model_data(work));
  for (const std::string& warning : fit.warnings) {
    if (warning != fit.model->failure) {
      reporter.file_note(work.name, warning);
    }
  }
  const bool stationary = fit.fit.converged() || fit.fit.stop == numerics::FitStop::kSingular;
  if (!stationary) {
    reporter.file_error(work.name, "no curve drawn: " + fit.model->failure);
    return false;
  }
  draw_curve_over_plot([&fit](double u, double& y) { return own_model_at(fit, u, y); },
                       gfx_get_line_style());
  if (!fit.model->solved) {
    reporter.file_error(work.name, fit.model->failure);
  }
  if (band_level > 0.0) {
    if (std::isfinite(fit.band_factor)) {
      draw_band_lines(
          [&fit](double u, double& low, double& high) { return own_band_at(fit, u, low, high); });
    } else {
      reporter.file_note(work.name, "no band: the fit has no standard errors");
    }
  }
  return fit.model->solved;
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
  if (!image_output_allowed(options.output, streams.out, "-o plot.png", "-o - | display",
                            reporter) ||
      !output_apart_from_inputs({options.file}, options.output, streams, reporter)) {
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
  if (options.model && transformed_response(options.model->formula)) {
    app_state.data = transformed_points(work, options.model->formula);
    reporter.file_note(work.name, "the plot shows " + options.model->formula.response_text +
                                      " over x, the response the model is fitted in");
  }
  apply_options(options, work);
  bool solved = true;
  if (options.model) {
    app_state.fit_type = FIT_NONE;
    solved = draw_own_model(work, *options.model, options.band_level, reporter);
  } else {
    draw_plot(work, options.band_level, reporter);
  }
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
  return !written ? kExitFileError : solved ? kExitOk : kExitNoFit;
}

}  // namespace batch
