// Arbitrary bytes as the batch tool's input of x-y pairs, read the way the
// tool reads it (standard input through its line watch, then the pairs
// reader) with columns the first byte chooses. What is read is consistent
// (two equal columns of finite numbers, skipped lines counted within the
// text), the pairs written back read back exactly, and columns chosen as
// 1,2 read every pair the default reads, and each line reads alone as it
// reads in the text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/pairs_reader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/batch/input/report.h"
#include "tools/batch/input/work.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "batch_pairs: %s\n", what);
    std::abort();
  }
}

void check_consistent(const PairText& pairs, std::string_view text) {
  require(pairs.x.size() == pairs.y.size(), "x and y differ in length");
  for (std::size_t i = 0; i < pairs.x.size(); ++i) {
    require(std::isfinite(pairs.x[i]) && std::isfinite(pairs.y[i]), "a number is not finite");
  }
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  require(pairs.x.size() + pairs.skipped_lines <= lines, "more lines read than the text has");
  require(pairs.nonpositive_sigma_line <= lines, "a refused line out of the text");
  require(pairs.decimal_comma_lines <= pairs.skipped_lines, "decimal commas on unskipped lines");
  require(pairs.first_pair_line <= lines && pairs.last_skip_before_pairs <= lines,
          "a first pair or a header out of the text");
  require(pairs.first_pair_line == 0 || pairs.last_skip_before_pairs < pairs.first_pair_line,
          "a header after the first pair");
  require((pairs.first_pair_line == 0) == pairs.x.empty(), "a first pair line without pairs");
  require(pairs.numeric_lines <= pairs.skipped_lines &&
              (pairs.numeric_lines == 0 || pairs.fewest_fields <= pairs.most_fields),
          "a survey of the skipped lines that does not add up");
  const std::size_t listed = std::min(pairs.skipped_lines, PairText::kListedSkips);
  for (std::size_t i = 0; i < listed; ++i) {
    require(pairs.first_skipped[i] >= 1 && pairs.first_skipped[i] <= lines,
            "a skipped line out of the text");
    require(i == 0 || pairs.first_skipped[i] > pairs.first_skipped[i - 1],
            "skipped lines out of order");
  }
}

// The pairs as "%.17g %.17g" lines read back to the same numbers.
void check_round_trip(const PairText& pairs) {
  std::string text;
  for (std::size_t i = 0; i < pairs.x.size(); ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "%.17g,%.17g\n", pairs.x[i], pairs.y[i]);
    text += line;
  }
  const PairText back = read_pairs(text);
  require(back.skipped_lines == 0, "written pairs do not read back");
  require(back.x == pairs.x && back.y == pairs.y, "written pairs read back other numbers");
}

// Each line read alone, with a plus sign before a first number that starts
// with a digit or a point (which changes nothing but takes the line past
// the short path for two plain numbers), gives what the lines give in the
// text.
void check_lines_alone(std::string_view text) {
  const PairText whole = read_pair_lines(text);
  PairText alone;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t newline = text.find('\n', start);
    const std::size_t stop = newline == std::string_view::npos ? text.size() : newline;
    const std::string_view line = text.substr(start, stop - start);
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos ||
        !((line[first] >= '0' && line[first] <= '9') || line[first] == '.')) {
      first = line.size();
    }
    std::string changed(line.substr(0, first));
    if (first != line.size()) {
      changed += '+';
    }
    changed.append(line.substr(first)).append("\n");
    append_pairs(alone, read_pair_lines(changed));
    start = stop + 1;
  }
  require(whole.x.size() == alone.x.size(), "a line reads otherwise in the text");
  for (std::size_t i = 0; i < whole.x.size(); ++i) {
    require(std::memcmp(&whole.x[i], &alone.x[i], sizeof(double)) == 0 &&
                std::memcmp(&whole.y[i], &alone.y[i], sizeof(double)) == 0,
            "a line's numbers read otherwise in the text");
  }
  require(whole.skipped_lines == alone.skipped_lines && whole.lines == alone.lines &&
              whole.first_skipped == alone.first_skipped &&
              whole.decimal_comma_lines == alone.decimal_comma_lines &&
              whole.first_pair_line == alone.first_pair_line &&
              whole.last_skip_before_pairs == alone.last_skip_before_pairs &&
              whole.numeric_lines == alone.numeric_lines &&
              whole.fewest_fields == alone.fewest_fields &&
              whole.most_fields == alone.most_fields && whole.number_fields == alone.number_fields,
          "a line counts otherwise in the text");
}

// The tool's own path: the bytes as standard input.
void check_tool_reading(std::string_view text, const PairColumns& columns,
                        const PairText& expected) {
  std::FILE* input = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  std::FILE* messages = std::fopen("/dev/null", "w");
  if (input == nullptr || messages == nullptr) {
    std::abort();
  }
  batch::Reporter reporter(batch::Streams{input, messages, messages});
  batch::Work work;
  const bool loaded = batch::load_work("-", input, reporter, work, columns);
  std::fclose(input);
  std::fclose(messages);
  if (work.data_file) {
    return;  // the other target's
  }
  // A standard deviation not above 0 refuses the file.
  require(loaded == (!expected.x.empty() && expected.nonpositive_sigma_line == 0),
          "the tool and the reader disagree on pairs");
  require(!loaded || (work.x == expected.x && work.y == expected.y && work.sigma == expected.sigma),
          "the tool read other pairs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  const std::uint8_t choice = bytes.byte();
  PairColumns columns;
  if ((choice & 1U) != 0) {
    columns.chosen = true;
    columns.x = 1 + ((choice >> 1U) & 3U);
    columns.y = 1 + ((choice >> 3U) & 3U);
    columns.sigma = (choice >> 5U) & 3U;  // 0: none
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                              size > 0 ? size - 1 : 0);
  const PairText pairs = read_pairs(text, columns);
  if (columns.sigma != 0) {
    require(pairs.sigma.size() == pairs.x.size(), "a pair without its standard deviation");
    for (const double sigma : pairs.sigma) {
      require(sigma > 0.0 && std::isfinite(sigma), "a standard deviation not above 0 was kept");
    }
  }
  check_consistent(pairs, text);
  check_round_trip(pairs);
  if (!columns.chosen) {
    const PairText wide = read_pairs(text, PairColumns{1, 2, true});
    require(wide.x.size() >= pairs.x.size(), "chosen columns 1,2 read fewer pairs");
    check_lines_alone(text);
  }
  check_tool_reading(text, columns, pairs);
  return 0;
}
