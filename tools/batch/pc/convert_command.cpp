#include "tools/batch/pc/convert_command.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "files/data_file.h"
#include "files/pcx.h"
#include "platform/chart/chart.h"
#include "platform/gfx/gfx.h"
#include "state/state.h"
#include "tools/batch/input/work.h"
#include "tools/batch/pc/emulated_pc.h"
#include "tools/batch/pc/outputs.h"

namespace batch {

namespace {

constexpr std::size_t kPcxHeaderBytes = 128;
constexpr std::uint8_t kPcxManufacturer = 10;
constexpr std::uint8_t kPcxRunLength = 1;
constexpr std::size_t kPcxBitsPerPixel = 3;
constexpr std::size_t kPcxPlanes = 65;

struct ModeSize {
  std::int16_t mode;
  int width;
  int height;
};
// The program's modes, smallest screen first.
constexpr std::array<ModeSize, 4> kModes{{{GFX_CGA_HIRES, 640, 200},
                                          {GFX_EGA_MONO, 640, 350},
                                          {GFX_HERC_MONO, 720, 348},
                                          {GFX_VGA_HIRES2, 640, 480}}};

int read16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint8_t>(bytes[offset]) |
         (static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

// The mode whose screen has the image's size, else the smallest that holds
// it; 0 when none does.
std::int16_t mode_for(int width, int height) {
  for (const ModeSize& size : kModes) {
    if (size.width == width && size.height == height) {
      return size.mode;
    }
  }
  for (const ModeSize& size : kModes) {
    if (size.width >= width && size.height >= height) {
      return size.mode;
    }
  }
  return 0;
}

// A layout that the loader does not know, as the header gives it.
std::string form_text(int bits_per_pixel, int planes) {
  std::string text = "a PCX image of " + std::to_string(bits_per_pixel) +
                     (bits_per_pixel == 1 ? " bit" : " bits") + " a pixel in " +
                     std::to_string(planes) + (planes == 1 ? " plane" : " planes");
  if (bits_per_pixel == 8 && (planes == 3 || planes == 4)) {
    text += planes == 3 ? " (24-bit colour)" : " (32-bit colour)";
  }
  return text +
         ", which the program does not load (it loads 1, 2, 4 or 8 bits a pixel in one plane, "
         "or 1 bit in 2 to 4 planes)";
}

std::string pcx_status_text(std::int16_t status) {
  switch (status) {
    case PCX_ERR_NOT_PCX:
      return "not a PCX image";
    case PCX_ERR_ENCODING:
      return "the PCX image is not run-length encoded";
    case PCX_ERR_SHORT_FILE:
      return "the PCX image ends early";
    default:
      return "the program's PCX loader refused the file (status " + std::to_string(status) + ")";
  }
}

// The image's stream, where the program's loader reads it: a regular file
// as it lies on disk (the loader reads its rows from the start and a
// palette from the end, nothing more), standard input read whole into
// memory, since a pipe cannot seek to its end. Its first bytes (at most the
// header) are in `header`.
File open_pcx(const std::string& name, std::FILE* standard_input, std::string& bytes,
              std::string& header, std::string& error) {
  File stream;
  if (names_standard_input(name)) {
    std::optional<std::string> whole = read_whole_file(name, standard_input, error);
    if (!whole) {
      return nullptr;
    }
    bytes = std::move(*whole);
    stream.reset(fmemopen(bytes.data(), bytes.size(), "rb"));
    if (!stream) {
      error = "cannot read the image from memory";
      return nullptr;
    }
  } else if (!(stream = open_regular_file(name, error))) {
    return nullptr;
  }
  header.resize(kPcxHeaderBytes);
  header.resize(std::fread(header.data(), 1, header.size(), stream.get()));
  if (std::ferror(stream.get()) != 0 || std::fseek(stream.get(), 0, SEEK_SET) != 0) {
    error = std::string("cannot read: ") + std::strerror(errno);
    return nullptr;
  }
  return stream;
}

int pcx_to_png(const ConvertOptions& options, const Streams& streams, Reporter& reporter) {
  std::string error;
  std::string bytes;
  std::string header;
  const File stream = open_pcx(options.input, streams.in, bytes, header, error);
  if (!stream) {
    reporter.file_error(options.input, error);
    return kExitFileError;
  }
  if (header.size() < kPcxHeaderBytes || static_cast<std::uint8_t>(header[0]) != kPcxManufacturer) {
    reporter.file_error(options.input,
                        options.kind_by_default
                            ? "not a PCX image; to write its points to standard output give "
                              "--data vnt or --data csv (OUT - alone writes a PCX image as PNG)"
                            : "not a PCX image");
    return kExitFileError;
  }
  if (static_cast<std::uint8_t>(header[2]) != kPcxRunLength) {
    reporter.file_error(options.input, pcx_status_text(PCX_ERR_ENCODING));
    return kExitFileError;
  }
  const int bits_per_pixel = static_cast<std::uint8_t>(header[kPcxBitsPerPixel]);
  const int planes = static_cast<std::uint8_t>(header[kPcxPlanes]);
  if (!pcx_form_known(bits_per_pixel, planes)) {
    reporter.file_error(options.input, form_text(bits_per_pixel, planes));
    return kExitFileError;
  }
  const int width = read16(header, 8) - read16(header, 4) + 1;
  const int height = read16(header, 10) - read16(header, 6) + 1;
  const std::int16_t mode = width > 0 && height > 0 ? mode_for(width, height) : 0;
  if (mode == 0) {
    reporter.file_error(options.input, "a " + std::to_string(width) + "x" + std::to_string(height) +
                                           " image fits no graphics mode of the program");
    return kExitFileError;
  }
  const std::int16_t status = start_emulated_pc(mode)
                                  ? pcx_read_image(stream.get(), 0, 0, GFX_GPSET, nullptr, 0)
                                  : PCX_ERR_NOT_GRAPHICS;
  if (status != PCX_OK) {
    reporter.file_error(options.input, pcx_status_text(status));
    return kExitFileError;
  }
  return write_screen_png(width, height, options.output, streams.out, reporter) ? kExitOk
                                                                                : kExitFileError;
}

// The bytes that Save writes for the work: a data file's as Retrieve read
// it, pairs as points typed into a fresh program.
int to_data_file(const Work& work, const ConvertOptions& options, std::FILE* standard_output,
                 Reporter& reporter) {
  AppState state;
  ChartEnvironment env{};
  chart_default(&env, CHART_SCATTER, CHART_POINTS_ONLY);
  if (work.data_file) {
    take_data_file_record(work.record, state, env);
  } else if (!program_points(work, reporter, state.data)) {
    return kExitFileError;
  }
  return write_output(write_data_file(data_file_record(state, env)), options.output,
                      standard_output, reporter)
             ? kExitOk
             : kExitFileError;
}

// A double in the shortest form that reads back to it.
void append_number(std::string& text, double value) {
  std::array<char, 32> buffer{};
  const char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  text.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

// A 32-bit float as the data file writes it ("%.7g") when that reads back
// to the same float, else in the shortest form that does.
void append_number(std::string& text, float value) {
  std::array<char, 32> buffer{};
  const int length =
      std::snprintf(buffer.data(), buffer.size(), "%.7g", static_cast<double>(value));
  float back = 0.0F;
  const char* end = buffer.data() + length;
  if (std::from_chars(buffer.data(), end, back).ptr != end || back != value) {
    end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  }
  text.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

template <typename Real>
void append_pair(std::string& text, Real x, Real y) {
  append_number(text, x);
  text += ',';
  append_number(text, y);
  text += '\n';
}

// The points as the program holds them (32-bit floats) for a data file, as
// read for pairs.
int to_pairs(const Work& work, const ConvertOptions& options, std::FILE* standard_output,
             Reporter& reporter) {
  std::string text;
  if (work.data_file) {
    const DataSet& data = work.record.data;
    for (std::size_t i = 0; i < data.point_count; ++i) {
      append_pair(text, data.x_values[i], data.y_values[i]);
    }
  } else {
    for (std::size_t i = 0; i < work.x.size(); ++i) {
      append_pair(text, work.x[i], work.y[i]);
    }
  }
  return write_output(text, options.output, standard_output, reporter) ? kExitOk : kExitFileError;
}

}  // namespace

int run_convert_command(const ConvertOptions& options, const Streams& streams) {
  Reporter reporter(streams);
  const OutputKind kind = options.kind;
  if ((kind == OutputKind::kPng &&
       !image_output_allowed(options.output, streams.out, "OUT plot.png", "OUT - | display",
                             reporter)) ||
      !output_apart_from_inputs({options.input}, options.output, streams, reporter)) {
    return kExitFileError;
  }
  if (kind == OutputKind::kPng) {
    return pcx_to_png(options, streams, reporter);
  }
  Work work;
  if (!load_work(options.input, streams.in, reporter, work, options.columns)) {
    return kExitFileError;
  }
  return kind == OutputKind::kDataFile ? to_data_file(work, options, streams.out, reporter)
                                       : to_pairs(work, options, streams.out, reporter);
}

}  // namespace batch
