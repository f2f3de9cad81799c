// A check of a data file (.VNT) before the program's reader gets it: the
// same scanning as the reader, so that every value the reader would miss is
// found with its line, and the points as the text writes them, in doubles.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

// The first field of the first line begins with the signature "VANT", in
// any case.
bool has_data_file_signature(std::string_view bytes);

struct DataFileProblem {
  std::size_t line = 0;  // 1-based
  std::string message;
};

struct DataFilePoints {
  std::vector<double> x;
  std::vector<double> y;
};

// The points of a data file, or the first problem: a header value that is
// not a number, the file ending in the header or before its last point, a
// point that is not two numbers, or a number of points that the reader
// refuses (below 0 or above 1500).
std::optional<DataFileProblem> check_data_file(std::string_view bytes, DataFilePoints& points);

}  // namespace batch
