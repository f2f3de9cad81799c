// Arbitrary bytes after a data file's signature, read as the batch tool reads
// a data file (the core's reader, through the tool's input with its early
// stop). The reading keeps the program's limits and names a line of the
// text for a problem; stopping at a complete line once the points are in (as
// the tool reads only as far as a data file's points go) gives what the whole
// text gives; and the tool loads exactly the work the reader reads.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_file.h"
#include "core/limits.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/batch/input/report.h"
#include "tools/batch/input/work.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "batch_data_file: %s\n", what);
    std::abort();
  }
}

// Equal to the bit, NaN included.
bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double p, double q) {
           return std::bit_cast<std::uint64_t>(p) == std::bit_cast<std::uint64_t>(q);
         });
}

// Prefixes to try: up to this many line ends, spread over the text.
constexpr std::size_t kPrefixes = 16;

void check_reading(const DataFileReading& reading, std::size_t lines) {
  if (reading.problem) {
    require(reading.problem->line >= 1 && reading.problem->line <= lines + 1,
            "a problem out of the text");
    require(!reading.problem->message.empty(), "a problem without a message");
    return;
  }
  const DataSet& data = reading.record.data;
  require(data.point_count <= kMaxPoints, "more points than the program holds");
  require(reading.exact_x.size() == data.point_count && reading.exact_y.size() == data.point_count,
          "the exact points are not the points");
  require(reading.record.poly_degree <= 9, "a degree the menu does not have");
}

// Stopping at a line end where the reading is already complete.
void check_early_stop(const std::string& text, const DataFileReading& whole) {
  const auto line_ends = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  const std::size_t step = std::max<std::size_t>(1, line_ends / kPrefixes);
  std::size_t seen = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    if (seen++ % step != 0) {
      continue;
    }
    const DataFileReading early =
        read_data_file(std::string_view(text).substr(0, at + 1), DataFileRecord{});
    if (early.problem) {
      continue;  // not complete yet: the tool reads on
    }
    require(!whole.problem, "complete early, but the whole text has a problem");
    require(same_values(early.exact_x, whole.exact_x) && same_values(early.exact_y, whole.exact_y),
            "complete early with other points");
    return;
  }
}

// The tool's own path: the bytes as standard input.
void check_tool_reading(const std::string& text, const DataFileReading& whole) {
  std::FILE* input = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  std::FILE* messages = std::fopen("/dev/null", "w");
  if (input == nullptr || messages == nullptr) {
    std::abort();
  }
  batch::Reporter reporter(batch::Streams{input, messages, messages});
  batch::Work work;
  const bool loaded = batch::load_work("-", input, reporter, work);
  std::fclose(input);
  std::fclose(messages);
  require(work.data_file, "a data file taken for pairs");
  require(loaded == (!whole.problem && whole.record.data.point_count > 0),
          "the tool and the reader disagree");
  require(!loaded || (same_values(work.x, whole.exact_x) && same_values(work.y, whole.exact_y)),
          "the tool read other points");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The signature comes first, so that the fuzzer spends its time past it.
  const std::string text =
      "VANT\tData FILE\n" + std::string(reinterpret_cast<const char*>(data), size);
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  const DataFileReading whole = read_data_file(text, DataFileRecord{});
  check_reading(whole, lines);
  check_early_stop(text, whole);
  check_tool_reading(text, whole);
  return 0;
}
