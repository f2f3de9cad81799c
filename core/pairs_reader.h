// Plain text files of x-y pairs (CSV and the like): one pair a line, the two
// numbers separated by a comma, a semicolon, a tab or blanks. Every front
// end that reads pairs reads them here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

struct PairText {
  std::vector<double> x;
  std::vector<double> y;
  // Lines that hold something other than two finite numbers (headers,
  // comments, notes); blank lines are not counted.
  std::size_t skipped_lines = 0;
  // The first few of them, 1-based.
  static constexpr std::size_t kListedSkips = 5;
  std::array<std::size_t, kListedSkips> first_skipped{};
};

// Reads every pair of `text`. A line ends with LF or CR LF; a number may
// carry a sign and an exponent and may stand in double quotes; around the
// separator any blanks or tabs are allowed. A UTF-8 byte order mark at the
// start is ignored.
PairText read_pairs(std::string_view text);
