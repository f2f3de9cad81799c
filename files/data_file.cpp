// Save and Retrieve: the state mapped to the codec's record and back, the
// file written whole or read as far as its last point through the DOS layer,
// and the messages.
#include "files/data_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "console/console.h"
#include "platform/dos.h"
#include "platform/dos_files.h"
#include "platform/gfx/gfx.h"

namespace {

static_assert(kChartTitleBytes == kDataFileTitleLength + 1 &&
              kScratchTextBytes == kDataFileFirstFieldLength + 1);

void report(const char* message) {
  gfx_out_text(message);
  std::int16_t x = 0;
  std::int16_t y = 0;
  get_event(EVENT_FLUSH_WAIT, &x, &y);
}

std::string title_text(const ChartTitle& title) {
  return {title.text.data(), strnlen(title.text.data(), kDataFileTitleLength)};
}

// Into a C text buffer as a scan writes it: the characters and a NUL; the
// rest of the buffer stays as it was.
template <std::size_t kBytes>
void put_text(std::array<char, kBytes>& buffer, const std::string& text) {
  const std::size_t length = std::min(text.size(), kBytes - 1);
  std::memcpy(buffer.data(), text.data(), length);
  buffer[length] = '\0';
}

DataFileAxis axis_values(const ChartAxis& axis) {
  return {axis.scale_min, axis.scale_max, axis.scale_factor, axis.tick_interval};
}

void put_axis_values(const DataFileAxis& values, ChartAxis& axis) {
  axis.scale_min = values.scale_min;
  axis.scale_max = values.scale_max;
  axis.scale_factor = values.scale_factor;
  axis.tick_interval = values.tick_interval;
}

// The file's bytes, a block at a time as the reader asks for them; a read
// error ends them as the end of the file would.
TextSource file_bytes(const DosFile& file) {
  return [stream = file.stream()](char* to, std::size_t size) {
    return std::fread(to, 1, size, stream);
  };
}

// Room for both point arrays on the program's heap.
bool points_fit(std::uint16_t count) {
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(float);
  return dos_heap_available(bytes) && dos_heap_available(bytes);
}

}  // namespace

DataFileRecord data_file_record(const AppState& state, const ChartEnvironment& env) {
  DataFileRecord record;
  record.main_title = title_text(env.main_title);
  record.subtitle = title_text(env.subtitle);
  record.x_axis_title = title_text(env.x_axis.axis_title);
  record.y_axis_title = title_text(env.y_axis.axis_title);
  record.x_scale_title = title_text(env.x_axis.scale_title);
  record.y_scale_title = title_text(env.y_axis.scale_title);
  record.fit_type = state.fit_type;
  record.poly_degree = state.poly_degree;
  record.plot = state.plot_settings;
  record.x_axis = axis_values(env.x_axis);
  record.y_axis = axis_values(env.y_axis);
  record.data = state.data;
  return record;
}

void take_data_file_record(DataFileRecord record, AppState& state, ChartEnvironment& env) {
  put_text(env.main_title.text, record.main_title);
  put_text(env.subtitle.text, record.subtitle);
  put_text(env.x_axis.axis_title.text, record.x_axis_title);
  put_text(env.y_axis.axis_title.text, record.y_axis_title);
  put_text(env.x_axis.scale_title.text, record.x_scale_title);
  put_text(env.y_axis.scale_title.text, record.y_scale_title);
  state.fit_type = record.fit_type;
  state.poly_degree = record.poly_degree;
  state.plot_settings = record.plot;
  put_axis_values(record.x_axis, env.x_axis);
  put_axis_values(record.y_axis, env.y_axis);
  state.data = std::move(record.data);
}

void save_data_file(const char* file_name) {
  DosFile file = dos_create(file_name, DosFileMode::kBinary);
  if (!file.is_open()) {
    report("\nError saving file.");
    return;
  }
  gfx_out_text("\nSaving data file...");
  const std::string bytes = write_data_file(data_file_record(app_state, chart_environment));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
  if (!written || file.close() != 0) {
    report("\nError saving file.");
  }
}

int retrieve_data_file(const char* file_name) {
  const DosFile file = dos_open_read(file_name, DosFileMode::kBinary);
  if (!file.is_open()) {
    report("\nError retrieving file.");
    return -1;
  }
  DataFileReading reading;
  try {
    reading = read_data_file(file_bytes(file), data_file_record(app_state, chart_environment));
  } catch (const std::bad_alloc&) {
    report("\nError retrieving file.");
    return -1;
  }
  put_text(app_state.scratch_text, reading.first_field);
  if (reading.refusal != DataFileRefusal::kNone || !points_fit(reading.record.data.point_count)) {
    report("\nError retrieving file.");
    return -1;
  }
  take_data_file_record(std::move(reading.record), app_state, chart_environment);
  return 0;
}
