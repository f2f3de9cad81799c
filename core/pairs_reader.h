// Plain text files of x-y pairs (CSV and the like): one pair a line, the
// numbers separated by a comma, a semicolon, a tab or blanks. Every front
// end that reads pairs reads them here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Which fields of a line hold x and y, counted from 1 (as gnuplot's
// `using 1:3`), and optionally the standard deviation σ of y. Without a
// choice a line is exactly two numbers; with one it may hold any number of
// fields, of which these must be numbers.
struct PairColumns {
  std::size_t x = 1;
  std::size_t y = 2;
  bool chosen = false;
  std::size_t sigma = 0;  // 0: none (needs chosen)
  // The fields of further predictors x2, x3, ... of a model of several (x is
  // then x1); each a number on every line read (needs chosen).
  std::vector<std::size_t> more_x = {};
  // The most fields a line may be asked for.
  static constexpr std::size_t kMaxColumn = 1000;
};

struct PairText {
  std::vector<double> x;
  std::vector<double> y;
  std::vector<double> sigma;  // with a σ column, one a pair
  // With further predictors: more_x[j] holds predictor j + 2, one a pair.
  std::vector<std::vector<double>> more_x;
  // The first line (1-based) whose σ is a number but not above 0; 0 when
  // there is none. Its pair is not kept.
  std::size_t nonpositive_sigma_line = 0;
  // Lines that hold something other than the numbers asked for (headers,
  // notes); blank lines and lines that are only a comment are not counted.
  std::size_t skipped_lines = 0;
  // The first few of them, 1-based.
  static constexpr std::size_t kListedSkips = 5;
  std::array<std::size_t, kListedSkips> first_skipped{};
  // The line of the first pair, and the last skipped line before it (while
  // there is no pair, the last skipped line so far); 0 for none. That line
  // is the header of the pairs, whatever blank or comment lines stand
  // between them.
  std::size_t first_pair_line = 0;
  std::size_t last_skip_before_pairs = 0;
  // What the fields of the skipped lines that hold at least two numbers
  // look like (a file of three numbers a line read for two, say): so many
  // lines, their fewest and most fields, and which of the first 64 fields
  // (bit k for field k + 1) are a number on every one of them.
  std::size_t numeric_lines = 0;
  std::size_t fewest_fields = 0;
  std::size_t most_fields = 0;
  std::uint64_t number_fields = 0;
  // Skipped lines that would read if their commas were decimal points
  // ("1,5;2,25"): numbers written with a decimal comma.
  std::size_t decimal_comma_lines = 0;
  // The lines of the text, the last one counted also without its line end.
  std::size_t lines = 0;
};

// Reads every pair of `text`. A line ends with LF or CR LF, and a `#` ends
// its data (a comment). The fields are separated by semicolons when the line
// has one, else by commas when it has one, else by runs of blanks and tabs;
// blanks around a field do not count, a field in double quotes may hold the
// separator. A number may carry a sign and an exponent and may stand in
// double quotes; it must be finite. A UTF-8 byte order mark at the start is
// ignored.
PairText read_pairs(std::string_view text, const PairColumns& columns = {});
// The same into `into`, whose vectors keep their room.
void read_pairs(std::string_view text, const PairColumns& columns, PairText& into);

// read_pairs over whole lines taken from a longer text (no byte order mark
// is looked for): the line numbers it gives count from 1 at its first line.
// A text read in parts, each of them whole lines, gives what read_pairs
// gives for the whole when the parts are put together by append_pairs in
// their order.
PairText read_pair_lines(std::string_view lines, const PairColumns& columns = {});
// The same into `into`, whose vectors keep their room: a reader of many
// parts allocates once.
void read_pair_lines(std::string_view lines, const PairColumns& columns, PairText& into);
// Takes `later`, read from the lines that follow those `pairs` was read
// from, in after them: its pairs, counts and line numbers continue those of
// `pairs`.
void append_pairs(PairText& pairs, PairText&& later);
