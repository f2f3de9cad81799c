// Data file text for the batch tool's tests, line by line as the program
// writes it (CR LF line ends), with a point count that may differ from the
// points given.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct VntWork {
  std::vector<std::pair<double, double>> points;
  int fit_type = 1;
  int degree = 2;
  std::string count;  // the count line's value; empty: the number of points
};

inline std::string vnt_text(const VntWork& work) {
  std::string text =
      "VANT\tData FILE (no blank lines allowed)\r\n"
      "Title\tMain Title\r\n"
      "\tSubtitle\r\n"
      "x\tX axis Title\r\n"
      "y\tY axis Title\r\n"
      "\tX axis Scale Title\r\n"
      "\tY axis Scale Title\r\n";
  text += std::to_string(work.fit_type) +
          "\tPlot Type (linear=1 exp=2 log=3 power=4 polynomial=5 best=-1 none=0)\r\n";
  text += std::to_string(work.degree) + "\tPolynomial Degree\r\n";
  text +=
      "160\tSteps\r\n"
      "0\tGrid (on=1 off=0)\r\n"
      "1\tAutoscale (on=1 off=0)\r\n"
      "0\t     Use log on X (on=1 off=0)\r\n"
      "0\t     Use log on Y (on=1 off=0)\r\n"
      "0\t     Minimum X \r\n"
      "0\t     Maximum X \r\n"
      "0\t     Minimum Y \r\n"
      "0\t     Maximum Y \r\n"
      "1\t     X scale factor\r\n"
      "1\t     Y scale factor\r\n"
      "0\t     X tic interval\r\n"
      "0\t     Y tic interval\r\n";
  const std::string count = work.count.empty() ? std::to_string(work.points.size()) : work.count;
  text += count + "\tNumber of X-Y data points\r\n";
  for (const auto& [x, y] : work.points) {
    char line[64];
    std::snprintf(line, sizeof line, "%.7g\t%.7g\r\n", x, y);
    text += line;
  }
  return text;
}
