// Data file text for the batch tool's tests, line by line as the program
// writes it (CR LF line ends), with a point count that may differ from the
// points given.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Settings and points for one data file; vnt_text turns them into lines in a fixed order. The
// defaults make a complete header, so a test sets only what it is about.
struct VntWork {
  std::vector<std::pair<double, double>> points;
  int fit_type = 1;
  int degree = 2;
  std::string count;  // the count line's value; empty: the number of points
  std::string title = "Title";
  std::string x_title = "x";
  std::string y_title = "y";
  int grid = 0;
  int autoscale = 1;
  int log_x = 0;
  int log_y = 0;
  // Minimum and maximum of x, then of y, the two scale factors and the two tic intervals. vnt_text
  // reads exactly eight entries, so a replacement must hold at least that many.
  std::vector<double> ranges{0, 0, 0, 0, 1, 1, 0, 0};  // lines 15 to 22
};

inline VntWork vnt_work(std::vector<std::pair<double, double>> points, int fit_type, int degree) {
  VntWork work;
  work.points = std::move(points);
  work.fit_type = fit_type;
  work.degree = degree;
  return work;
}

// Seven significant digits, so 0.123456789 becomes 0.1234568 and 3 stays "3". Points needing more
// digits do not survive the trip through the text.
inline std::string vnt_real(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", value);
  return text;
}

inline std::string vnt_text(const VntWork& work) {
  std::string text = "VANT\tData FILE (no blank lines allowed)\r\n";
  text += work.title + "\tMain Title\r\n";
  text += "\tSubtitle\r\n";
  text += work.x_title + "\tX axis Title\r\n";
  text += work.y_title + "\tY axis Title\r\n";
  text += "\tX axis Scale Title\r\n\tY axis Scale Title\r\n";
  text += std::to_string(work.fit_type) +
          "\tPlot Type (linear=1 exp=2 log=3 power=4 polynomial=5 best=-1 none=0)\r\n";
  text += std::to_string(work.degree) + "\tPolynomial Degree\r\n";
  text += "160\tSteps\r\n";
  text += std::to_string(work.grid) + "\tGrid (on=1 off=0)\r\n";
  text += std::to_string(work.autoscale) + "\tAutoscale (on=1 off=0)\r\n";
  text += std::to_string(work.log_x) + "\t     Use log on X (on=1 off=0)\r\n";
  text += std::to_string(work.log_y) + "\t     Use log on Y (on=1 off=0)\r\n";
  const char* notes[] = {"Minimum X ",     "Maximum X ",     "Minimum Y ",     "Maximum Y ",
                         "X scale factor", "Y scale factor", "X tic interval", "Y tic interval"};
  for (int i = 0; i < 8; ++i) {
    text += vnt_real(work.ranges[static_cast<std::size_t>(i)]) + "\t     " + notes[i] + "\r\n";
  }
  // An explicit count is written as it stands while all points still follow, so "5" with three
  // points makes a file that ends early.
  const std::string count = work.count.empty() ? std::to_string(work.points.size()) : work.count;
  text += count + "\tNumber of X-Y data points\r\n";
  for (const auto& [x, y] : work.points) {
    text += vnt_real(x) + "\t" + vnt_real(y) + "\r\n";
  }
  return text;
}
