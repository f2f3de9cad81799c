#include "app/start_file.h"

#include <algorithm>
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

// A line of pairs may be at most this long, as quorvex-batch reads them.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
constexpr std::size_t kBlockBytes = 1 << 16;

// The file's bytes a block at a time; false after a read error.
bool read_block(std::FILE* stream, std::string& block) {
  errno = 0;
  block.resize(kBlockBytes);
  block.resize(std::fread(block.data(), 1, block.size(), stream));
  return std::ferror(stream) == 0;
}

std::string read_failure() { return std::string("cannot read: ") + std::strerror(errno); }

// A data file read as Retrieve reads it, only as far as its last point; the
// bytes read are kept, to be read again over the state at start.
std::string read_start_data_file(const std::string& path, std::FILE* stream, std::string head,
                                 StartFile& file) {
  bool failed = false;
  std::size_t next = 0;
  const TextSource source = [&](char* to, std::size_t size) -> std::size_t {
    if (next == file.bytes.size()) {
      std::string block;
      failed = failed || !read_block(stream, block);
      file.bytes += block;
    }
    const std::size_t count = std::min(size, file.bytes.size() - next);
    std::copy_n(file.bytes.data() + next, count, to);
    next += count;
    return count;
  };
  file.bytes = std::move(head);
  const DataFileReading reading = read_data_file(source, DataFileRecord{});
  if (failed) {
    return path + ": " + read_failure();
  }
  if (reading.refusal != DataFileRefusal::kNone) {
    return path + ": Retrieve refuses this data file" +
           (reading.problem ? " (line " + std::to_string(reading.problem->line) + ": " +
                                  reading.problem->message + ")"
                            : std::string());
  }
  file.bytes.resize(next);
  file.data_file = true;
  return "";
}

// A text of pairs read a block of whole lines at a time, up to the first
// pair beyond what the program holds.
std::string read_start_pairs(const std::string& path, std::FILE* stream, std::string text,
                             StartFile& file) {
  PairText pairs;
  bool first = true;
  bool ended = text.size() < kBlockBytes;
  for (;;) {
    const std::size_t line_end = text.rfind('\n');
    const std::size_t whole = ended                           ? text.size()
                              : line_end == std::string::npos ? 0
                                                              : line_end + 1;
    if (text.size() - whole > kMaxLineBytes + 1) {  // a CR may await its line feed
      return path + ": line " + std::to_string(pairs.lines + 1) + " is longer than " +
             std::to_string(kMaxLineBytes) + " bytes";
    }
    const std::string_view lines(text.data(), whole);
    if (first) {
      if (whole > 0) {  // the byte order mark is looked for on the first line
        pairs = read_pairs(lines);
        first = false;
      }
    } else {
      append_pairs(pairs, read_pair_lines(lines));
    }
    if (pairs.x.size() > kMaxPoints) {
      return path + ": more than " + std::to_string(kMaxPoints) +
             " points: the program holds at most " + std::to_string(kMaxPoints);
    }
    if (ended) {
      break;
    }
    text.erase(0, whole);
    std::string block;
    if (!read_block(stream, block)) {
      return path + ": " + read_failure();
    }
    ended = block.size() < kBlockBytes;
    text += block;
  }
  if (pairs.x.empty()) {
    return path + (pairs.decimal_comma_lines > 0
                       ? ": no x-y pairs in the file; its numbers seem to have a decimal comma "
                         "(1,5): write them with a decimal point (1.5)"
                       : ": neither a data file nor a text of x-y pairs");
  }
  // Rounded to 32-bit floats as the point editor rounds what is typed.
  file.x.assign(pairs.x.begin(), pairs.x.end());
  file.y.assign(pairs.y.begin(), pairs.y.end());
  return "";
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
  const DosFile opened = dos_open_read_path(path, DosFileMode::kBinary);
  if (!opened.is_open()) {
    const std::string refusal = dos_read_refusal(path);
    return path + ": " +
           (refusal.empty() ? "cannot open" : refusal);  // empty: it changed meanwhile
  }
  std::string head;
  if (!read_block(opened.stream(), head)) {
    return path + ": " + read_failure();
  }
  StartFile file;
  try {
    const bool data_file = has_data_file_signature(head);
    const std::string problem =
        data_file ? read_start_data_file(path, opened.stream(), std::move(head), file)
                  : read_start_pairs(path, opened.stream(), std::move(head), file);
    if (!problem.empty()) {
      return problem;
    }
  } catch (const std::bad_alloc&) {
    return path + ": not enough memory to read it";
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
