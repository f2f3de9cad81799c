/*
 * Reads a whole data file into memory, then picks the fields of a StrdNlsFile out of its lines.
 * The header's own line ranges, counted from 1, say where the parameter table and the data lie, so
 * they are looked up before either is parsed. A missing range, label or field is reported as a
 * failure of the running test, and a partly filled result can still come back.
 */
#include "tests/numerics/strd_nls_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// "(lines 61 to 76)" after the label.
bool line_range(const std::vector<std::string>& lines, const std::string& label, int& first,
                int& last) {
  // A line with the label but no range after it is passed over, so a short label such as "Data"
  // may also occur in earlier lines.
  for (const std::string& line : lines) {
    const std::size_t at = line.find(label);
    const std::size_t open = at == std::string::npos ? at : line.find("(lines", at);
    if (open != std::string::npos &&
        std::sscanf(line.c_str() + open, "(lines %d to %d)", &first, &last) == 2) {
      return true;
    }
  }
  return false;
}

double number_after(const std::vector<std::string>& lines, const std::string& label) {
  for (const std::string& line : lines) {
    const std::size_t at = line.find(label);
    if (at != std::string::npos) {
      return std::stod(line.substr(at + label.size()));
    }
  }
  // The caller carries on after this failure; NAN compares unequal to every number, so it cannot
  // pass for a certified value.
  ADD_FAILURE() << "no " << label;
  return NAN;
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

StrdNlsFile read_strd_nls_file(const std::string& name) {
  StrdNlsFile file;
  file.name = name;
  std::ifstream in(std::string(QUORVEX_TEST_DATA) + "/strd-nls/" + name + ".dat");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  int values_first = 0;
  int values_last = 0;
  int data_first = 0;
  int data_last = 0;
  // A file that cannot be opened leaves lines empty and ends here too, with only the name set.
  if (!line_range(lines, "Certified Values", values_first, values_last) ||
      !line_range(lines, "Data", data_first, data_last) ||
      data_last > static_cast<int>(lines.size())) {
    ADD_FAILURE() << name << ": no line ranges";
    return file;
  }
  // The model: the lines from the one after "Model:" that holds "=", to a blank line.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("Model:", 0) != 0) {
      continue;
    }
    std::size_t j = i + 1;
    while (j < lines.size() && lines[j].find('=') == std::string::npos) {
      ++j;
    }
    for (; j < lines.size() && !blank(lines[j]); ++j) {
      if (!file.model.empty()) {
        file.model += ' ';
      }
      // blank() was false for this line, so a character other than a space exists and substr gets
      // a valid position.
      file.model += lines[j].substr(lines[j].find_first_not_of(' '));
    }
    break;
  }
  for (int i = values_first; i <= values_last; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i - 1)];
    char parameter[16] = {};
    double s1 = 0.0;
    double s2 = 0.0;
    double value = 0.0;
    double sd = 0.0;
    // Rows of the range without a name, "=" and four numbers are skipped. %15s leaves room for the
    // terminator.
    if (std::sscanf(line.c_str(), " %15s = %lf %lf %lf %lf", parameter, &s1, &s2, &value, &sd) ==
        5) {
      file.parameters.emplace_back(parameter);
      file.start1.push_back(s1);
      file.start2.push_back(s2);
      file.certified.push_back(value);
      file.certified_sd.push_back(sd);
    }
  }
  file.residual_sum_of_squares = number_after(lines, "Residual Sum of Squares:");
  file.residual_sd = number_after(lines, "Residual Standard Deviation:");
  // "Data:  y  x" or "Data:   y   x1   x2" names the columns, y first.
  const std::string& columns = lines[static_cast<std::size_t>(data_first - 2)];
  EXPECT_NE(columns.find("Data:"), std::string::npos) << name;
  std::istringstream names(columns.substr(columns.find(':') + 1));
  std::vector<std::string> header;
  for (std::string column; names >> column;) {
    header.push_back(column);
  }
  EXPECT_TRUE(!header.empty() && header[0] == "y") << name;
  file.x.resize(header.size() - 1);
  for (int i = data_first; i <= data_last; ++i) {
    std::istringstream fields(lines[static_cast<std::size_t>(i - 1)]);
    double y = 0.0;
    EXPECT_TRUE(fields >> y) << name << " line " << i;
    // Appended even when the read failed, which keeps y and the x columns equally long.
    file.y.push_back(y);
    for (auto& column : file.x) {
      double x = 0.0;
      EXPECT_TRUE(fields >> x) << name << " line " << i;
      column.push_back(x);
    }
  }
  EXPECT_EQ(file.parameters.size(), file.certified.size()) << name;
  EXPECT_FALSE(file.parameters.empty()) << name;
  return file;
}
