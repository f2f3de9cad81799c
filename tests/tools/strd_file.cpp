/*
 * Loads a regression data set by first reading all lines, then finding in the preamble which line
 * ranges hold the certified values and the data. Each range is parsed in its own pass, and the
 * column heading decides which number is x. The digit count at the end is how tests score an
 * estimate against a certified value.
 */
#include "tests/tools/strd_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Line numbers count from 1 and both ends are included; first == 0 means no range was found.
struct LineRange {
  int first = 0;
  int last = 0;
};

// "(lines 31 to 46)" after the given label in the file's preamble.
LineRange range_after(const std::vector<std::string>& lines, const std::string& label) {
  // A line that has the label but no readable range is passed over, so the search goes on to later
  // mentions.
  for (const std::string& line : lines) {
    const std::size_t at = line.find(label);
    const std::size_t open = at == std::string::npos ? at : line.find("(lines", at);
    LineRange range;
    if (open != std::string::npos &&
        std::sscanf(line.c_str() + open, "(lines %d to %d)", &range.first, &range.last) == 2) {
      return range;
    }
  }
  return {};
}

double number_after(const std::string& line, const std::string& label) {
  const std::size_t at = line.find(label);
  return at == std::string::npos ? NAN : std::stod(line.substr(at + label.size()));
}

}  // namespace

StrdFile read_strd_file(const std::string& name) {
  StrdFile file;
  file.name = name;
  std::ifstream in(std::string(QUORVEX_TEST_DATA) + "/strd/" + name + ".dat");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  const LineRange certified = range_after(lines, "Certified Values");
  const LineRange data = range_after(lines, "Data");
  EXPECT_GT(certified.first, 0) << name;
  EXPECT_GT(data.first, 0) << name;
  // The expectations above do not stop the function, so this returns before a bad range can index
  // past the lines.
  if (certified.first == 0 || data.first == 0 || data.last > static_cast<int>(lines.size())) {
    return file;
  }
  for (int i = certified.first; i <= certified.last; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i - 1)];
    unsigned index = 0;
    double estimate = 0.0;
    double sd = 0.0;
    // Parameter rows must run B0, B1, ... in order, because the index is compared with the number
    // already stored.
    if (std::sscanf(line.c_str(), " B%u %lf %lf", &index, &estimate, &sd) == 3) {
      EXPECT_EQ(index, file.certified.size()) << name << " line " << i;
      file.certified.push_back(estimate);
      file.certified_sd.push_back(sd);
    } else if (line.find("Standard Deviation") != std::string::npos &&
               line.find("Residual") == std::string::npos && !file.certified.empty()) {
      // Reached only after a parameter row, so a "Standard Deviation" in the column headings above
      // the rows is not parsed as a number.
      file.residual_sd = number_after(line, "Standard Deviation");
    } else if (line.find("R-Squared") != std::string::npos) {
      file.r_squared = number_after(line, "R-Squared");
    }
  }
  // The data lines begin with a line naming the columns: "Data: y x".
  const std::string& columns = lines[static_cast<std::size_t>(data.first - 2)];
  // "Data: y x" has y at 6 and x at 8, so the first number of each row is y.
  const bool y_first = columns.find('y') < columns.find('x');
  EXPECT_NE(columns.find("Data:"), std::string::npos) << name;
  for (int i = data.first; i <= data.last; ++i) {
    std::istringstream fields(lines[static_cast<std::size_t>(i - 1)]);
    double a = 0.0;
    double b = 0.0;
    EXPECT_TRUE(fields >> a >> b) << name << " line " << i;
    file.x.push_back(y_first ? b : a);
    file.y.push_back(y_first ? a : b);
  }
  return file;
}

double log_relative_error(double estimate, double certified) {
  const double error = std::abs(estimate - certified);
  if (error == 0.0) {
    return 15.0;
  }
  // An estimate of 1.001 for a certified 1 has relative error 1e-3 and scores 3; an error as large
  // as the value itself scores 0.
  const double relative = certified != 0.0 ? error / std::abs(certified) : error;
  return std::clamp(-std::log10(relative), 0.0, 15.0);
}
