// The data file: the titles, the fit settings, the plot settings and the
// axis values as a 23-line annotated header, then one line per point.
#include "files/data_file.h"

#include <strings.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "console/console.h"
#include "platform/dos.h"
#include "platform/dos_files.h"
#include "platform/gfx/gfx.h"
#include "state/state.h"

namespace {

// Lines 1 to 23, written by one formatted print. Titles are printed with
// the precision of their buffer, which writes every title as it is held.
constexpr const char* kHeaderFormat =
    "%s\tData FILE (no blank lines allowed)\n"
    "%.69s\tMain Title\n"
    "%.69s\tSubtitle\n"
    "%.69s\tX axis Title\n"
    "%.69s\tY axis Title\n"
    "%.69s\tX axis Scale Title\n"
    "%.69s\tY axis Scale Title\n"
    "%d\tPlot Type (linear=1 exp=2 log=3 power=4 polynomial=5 best=-1 none=0)\n"
    "%d\tPolynomial Degree\n"
    "%d\tSteps\n"
    "%d\tGrid (on=1 off=0)\n"
    "%d\tAutoscale (on=1 off=0)\n"
    "%d\t     Use log on X (on=1 off=0)\n"
    "%d\t     Use log on Y (on=1 off=0)\n"
    "%.7g\t     Minimum X \n"
    "%.7g\t     Maximum X \n"
    "%.7g\t     Minimum Y \n"
    "%.7g\t     Maximum Y \n"
    "%.7g\t     X scale factor\n"
    "%.7g\t     Y scale factor\n"
    "%.7g\t     X tic interval\n"
    "%.7g\t     Y tic interval\n"
    "%d\tNumber of X-Y data points\n";

// Titles and the first field are read at most as long as their buffers hold.
constexpr const char* kTitleScan = "%69[^\t\n]";
constexpr const char* kSignatureScan = "%81[^\t\n]";
static_assert(kChartTitleBytes == 70 && kScratchTextBytes == 82);

constexpr int kPolyDegreeMax = 9;

void report(const char* message) {
  gfx_out_text(message);
  std::int16_t x = 0;
  std::int16_t y = 0;
  get_event(EVENT_FLUSH_WAIT, &x, &y);
}

bool write_header(std::FILE* file) {
  const ChartEnvironment& env = chart_environment;
  const PlotSettings& plot = app_state.plot_settings;
  return std::fprintf(
             file, kHeaderFormat, data_file_signature.data(), env.main_title.text.data(),
             env.subtitle.text.data(), env.x_axis.axis_title.text.data(),
             env.y_axis.axis_title.text.data(), env.x_axis.scale_title.text.data(),
             env.y_axis.scale_title.text.data(), static_cast<int>(app_state.fit_type),
             static_cast<int>(app_state.poly_degree), static_cast<int>(plot.steps),
             static_cast<int>(plot.grid), static_cast<int>(plot.autoscale),
             static_cast<int>(plot.log_x), static_cast<int>(plot.log_y),
             static_cast<double>(env.x_axis.scale_min), static_cast<double>(env.x_axis.scale_max),
             static_cast<double>(env.y_axis.scale_min), static_cast<double>(env.y_axis.scale_max),
             static_cast<double>(env.x_axis.scale_factor),
             static_cast<double>(env.y_axis.scale_factor),
             static_cast<double>(env.x_axis.tick_interval),
             static_cast<double>(env.y_axis.tick_interval),
             static_cast<int>(app_state.data.point_count)) >= 0;
}

bool write_points(std::FILE* file) {
  const DataSet& data = app_state.data;
  for (std::size_t i = 0; i < data.point_count; ++i) {
    if (std::fprintf(file, "%.7g\t%.7g\n", static_cast<double>(data.x_values[i]),
                     static_cast<double>(data.y_values[i])) < 0) {
      return false;
    }
  }
  return true;
}

// Everything a file replaces, read into a copy and taken over at the end.
struct Work {
  ChartEnvironment env = chart_environment;
  FitType fit_type = app_state.fit_type;
  std::uint8_t poly_degree = app_state.poly_degree;
  PlotSettings plot = app_state.plot_settings;
  int point_count = app_state.data.point_count;
  std::vector<float> x_values;
  std::vector<float> y_values;
};

void read_title(std::FILE* file, ChartTitle& title) {
  title.text[0] = '\0';
  if (std::fscanf(file, kTitleScan, title.text.data()) != 1) {
    title.text[0] = '\0';
  }
  skip_line(file);
}

// A "%d" line; the value as the file's signed 16-bit integer.
bool read_integer(std::FILE* file, const char* format, int& value) {
  int scanned = 0;
  const bool ok = std::fscanf(file, format, &scanned) == 1;
  skip_line(file);
  if (ok) {
    value = scanned;
  }
  return ok;
}

void read_short(std::FILE* file, std::int16_t& field) {
  int value = 0;
  if (read_integer(file, "%d", value)) {
    field = static_cast<std::int16_t>(value);
  }
}

void read_real(std::FILE* file, float& field) {
  float value = 0.0F;
  if (std::fscanf(file, "%g", &value) == 1) {
    field = value;
  }
  skip_line(file);
}

// A plot type that is not a kind of fit is read as none, a degree beyond
// what a fit holds as the highest degree.
void read_fit_settings(std::FILE* file, Work& work) {
  int value = 0;
  if (read_integer(file, "%d", value)) {
    work.fit_type =
        value >= FIT_BEST && value <= FIT_POLYNOMIAL ? static_cast<FitType>(value) : FIT_NONE;
  }
  if (read_integer(file, "%d", value)) {
    work.poly_degree =
        static_cast<std::uint8_t>(value >= 0 && value <= kPolyDegreeMax ? value : kPolyDegreeMax);
  }
}

void read_header(std::FILE* file, Work& work) {
  for (ChartTitle* title :
       {&work.env.main_title, &work.env.subtitle, &work.env.x_axis.axis_title,
        &work.env.y_axis.axis_title, &work.env.x_axis.scale_title, &work.env.y_axis.scale_title}) {
    read_title(file, *title);
  }
  read_fit_settings(file, work);
  for (std::int16_t* field : {&work.plot.steps, &work.plot.grid, &work.plot.autoscale,
                              &work.plot.log_x, &work.plot.log_y}) {
    read_short(file, *field);
  }
  for (float* field :
       {&work.env.x_axis.scale_min, &work.env.x_axis.scale_max, &work.env.y_axis.scale_min,
        &work.env.y_axis.scale_max, &work.env.x_axis.scale_factor, &work.env.y_axis.scale_factor,
        &work.env.x_axis.tick_interval, &work.env.y_axis.tick_interval}) {
    read_real(file, *field);
  }
  read_integer(file, " %d", work.point_count);
}

bool allocate_points(Work& work) {
  const auto count = static_cast<std::size_t>(work.point_count);
  if (!dos_heap_available(count * sizeof(float)) || !dos_heap_available(count * sizeof(float))) {
    return false;
  }
  try {
    work.x_values.assign(count, 0.0F);
    work.y_values.assign(count, 0.0F);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void read_points(std::FILE* file, Work& work) {
  for (std::size_t i = 0; i < work.x_values.size(); ++i) {
    if (std::fscanf(file, "%g %g\n", &work.x_values[i], &work.y_values[i]) == EOF) {
      break;  // the points the file does not supply stay 0
    }
  }
}

void take_over(Work& work) {
  chart_environment = work.env;
  app_state.fit_type = work.fit_type;
  app_state.poly_degree = work.poly_degree;
  app_state.plot_settings = work.plot;
  app_state.data.point_count = static_cast<std::uint16_t>(work.point_count);
  app_state.data.x_values = std::move(work.x_values);
  app_state.data.y_values = std::move(work.y_values);
}

bool has_signature(std::FILE* file) {
  char* first_field = app_state.scratch_text.data();
  first_field[0] = '\0';
  if (std::fscanf(file, kSignatureScan, first_field) != 1) {
    first_field[0] = '\0';
  }
  return strncasecmp(first_field, data_file_signature.data(), 4) == 0;
}

}  // namespace

void skip_line(std::FILE* file) {
  int c = 0;
  do {
    c = std::getc(file);
  } while (c != EOF && c != '\n');
}

void save_data_file(const char* file_name) {
  DosFile file = dos_create(file_name, DosFileMode::kText);
  if (!file.is_open()) {
    report("\nError saving file.");
    return;
  }
  gfx_out_text("\nSaving data file...");
  const bool written = write_header(file.stream()) && write_points(file.stream());
  if (!written || file.close() != 0) {
    report("\nError saving file.");
  }
}

void retrieve_data_file(const char* file_name) {
  DosFile file = dos_open_read(file_name, DosFileMode::kText);
  if (!file.is_open() || !has_signature(file.stream())) {
    report("\nError retrieving file.");
    return;
  }
  skip_line(file.stream());
  Work work;
  read_header(file.stream(), work);
  if (work.point_count < 0 || work.point_count > kMaxPoints || !allocate_points(work)) {
    report("\nError retrieving file.");
    return;
  }
  read_points(file.stream(), work);
  file.close();
  take_over(work);
}
