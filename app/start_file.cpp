#include "app/start_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data_file.h"
#include "core/limits.h"
#include "core/pairs_reader.h"
#include "files/data_file.h"
#include "files/file_picker.h"
#include "fit/fit_driver.h"
#include "platform/dos_files.h"
#include "state/state.h"

namespace {

// What open_start_file read, until start-up takes it.
struct StartFile {
  bool data_file = false;
  std::string bytes;     // a data file's, read again over the state at start
  std::vector<float> x;  // pairs, as 32-bit floats
  std::vector<float> y;
  std::string offered_name;  // for the first file command; empty once offered
};

std::optional<StartFile>& start_file() {
  static std::optional<StartFile> kept;
  return kept;
}

// The file's bytes, or none with what to say (after the file's name).
std::optional<std::string> read_bytes(const std::string& path, std::string& refusal) {
  const DosFile file = dos_open_read_path(path, DosFileMode::kBinary);
  if (!file.is_open()) {
    refusal = dos_read_refusal(path);
    if (refusal.empty()) {
      refusal = "cannot open";  // it changed between the two looks at it
    }
    return std::nullopt;
  }
  std::string bytes;
  std::array<char, 1 << 16> block{};
  for (;;) {
    errno = 0;
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.stream());
    bytes.append(block.data(), got);
    if (got < block.size()) {
      if (std::ferror(file.stream()) == 0) {
        return bytes;
      }
      refusal = std::string("cannot read: ") + std::strerror(errno);
      return std::nullopt;
    }
  }
}

// Whether `name` resolves to the file at `path` itself (pairs in NAME.vnt:
// the DOS names ignore case, so NAME.VNT is that file).
bool names_file(const std::string& name, const std::string& path) {
  const std::optional<std::string> resolved = dos_resolve_path(name);
  std::error_code error;
  return resolved && std::filesystem::equivalent(*resolved, path, error);
}

// The name Save offers: the path itself for a data file, with the extension
// .VNT for pairs. A name the DOS layer refuses is not offered, nor for pairs
// a name that is the pairs file itself, which Enter would write over.
std::string offered_name(const std::string& path, bool data_file) {
  FileNameParts parts = split_file_name(path);
  if (!data_file) {
    parts.extension = ".VNT";
  }
  const std::string name = compose_file_name(parts);
  if (!dos_resolve_path(name)) {
    return "";
  }
  return !data_file && names_file(name, path) ? "" : name;
}

}  // namespace

std::string open_start_file(const std::string& path) {
  std::optional<std::string> bytes;
  std::string refusal;
  try {
    bytes = read_bytes(path, refusal);
  } catch (const std::bad_alloc&) {
    return path + ": not enough memory to read it";
  }
  if (!bytes) {
    return path + ": " + refusal;
  }
  StartFile file;
  if (has_data_file_signature(*bytes)) {
    const DataFileReading reading = read_data_file(*bytes, DataFileRecord{});
    if (reading.refusal != DataFileRefusal::kNone) {
      return path + ": Retrieve refuses this data file" +
             (reading.problem ? " (line " + std::to_string(reading.problem->line) + ": " +
                                    reading.problem->message + ")"
                              : std::string());
    }
    file.data_file = true;
    file.bytes = std::move(*bytes);
  } else {
    const PairText pairs = read_pairs(*bytes);
    if (pairs.x.empty()) {
      return path + (pairs.decimal_comma_lines > 0
                         ? ": no x-y pairs in the file; its numbers seem to have a decimal comma "
                           "(1,5): write them with a decimal point (1.5)"
                         : ": neither a data file nor a text of x-y pairs");
    }
    if (pairs.x.size() > kMaxPoints) {
      return path + ": " + std::to_string(pairs.x.size()) + " points: the program holds at most " +
             std::to_string(kMaxPoints);
    }
    // Rounded to 32-bit floats as the point editor rounds what is typed.
    file.x.assign(pairs.x.begin(), pairs.x.end());
    file.y.assign(pairs.y.begin(), pairs.y.end());
  }
  file.offered_name = offered_name(path, file.data_file);
  start_file() = std::move(file);
  return "";
}

void take_start_file() {
  if (!start_file()) {
    return;
  }
  StartFile& file = *start_file();
  if (file.data_file) {
    // As Retrieve reads: over the state's own values.
    DataFileReading reading =
        read_data_file(file.bytes, data_file_record(app_state, chart_environment));
    take_data_file_record(std::move(reading.record), app_state, chart_environment);
    file.bytes.clear();
  } else {
    DataSet& data = app_state.data;
    data.point_count = static_cast<std::uint16_t>(file.x.size());
    data.x_values = std::move(file.x);
    data.y_values = std::move(file.y);
  }
  run_fit();
}

std::string take_start_file_name() {
  if (!start_file()) {
    return "";
  }
  return std::exchange(start_file()->offered_name, std::string());
}

void forget_start_file() { start_file().reset(); }
