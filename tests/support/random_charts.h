// Random data sets for the chart, and the faults of their axes: a label that
// does not read as the value at its tick's pixel, a marker away from its
// point, labels that do not reach the ends of an axis, labels with more
// digits than a float holds where six would read as true, in two styles or
// repeated. Shared by the chart's tests and the benchmark that counts the
// faulty sets.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/chart/chart_internal.h"
#include "platform/gfx/gfx.h"

namespace random_charts {

struct AxisSetup {
  std::int16_t log = 0;
  // A typed scale when the interval is nonzero.
  float min = 0;
  float max = 0;
  float interval = 0;
};

// A titled scatter chart's record with these axes.
inline ChartEnvironment environment(const AxisSetup& x, const AxisSetup& y) {
  ChartEnvironment env{};
  chart_default(&env, CHART_SCATTER, CHART_POINTS_ONLY);
  std::strcpy(env.main_title.text.data(), "Title");
  std::strcpy(env.x_axis.axis_title.text.data(), "x");
  std::strcpy(env.y_axis.axis_title.text.data(), "y");
  for (const auto& [axis, setup] : {std::pair{&env.x_axis, x}, std::pair{&env.y_axis, y}}) {
    axis->range_type = setup.log != 0 ? RANGE_LOG : RANGE_LINEAR;
    if (setup.interval != 0) {
      axis->autoscale_on = 0;
      axis->scale_min = setup.min;
      axis->scale_max = setup.max;
      axis->tick_interval = setup.interval;
    }
  }
  return env;
}

inline std::vector<const ChartText*> labels_of(const ChartLayout& layout, bool x_axis) {
  std::vector<const ChartText*> found;
  for (const ChartText& text : layout.texts) {
    if (text.kind == (x_axis ? ChartTextKind::kXLabel : ChartTextKind::kYLabel)) {
      found.push_back(&text);
    }
  }
  return found;
}

// The label centred on pixel `at` along the axis, or null.
inline const ChartText* label_at(const ChartLayout& layout, bool x_axis, int at) {
  for (const ChartText* label : labels_of(layout, x_axis)) {
    const int centre =
        x_axis ? (label->left + label->right + 1) / 2 : (label->top + label->bottom + 1) / 2;
    if (std::abs(centre - at) <= 1) {
      return label;
    }
  }
  return nullptr;
}

// Where the pixels of an axis stand: the value (axis units; exponents on a
// log axis) at a pixel column of the x axis or row of the y axis, as the
// record's ends fall on the data window's edges, and the size of a pixel.
struct AxisPixels {
  double low_value = 0.0;
  double high_value = 1.0;
  int low_px = 0;
  int high_px = 1;

  [[nodiscard]] double value_at(int px) const {
    return low_value + (px - low_px) * (high_value - low_value) / (high_px - low_px);
  }
  [[nodiscard]] double pixel() const {
    return std::fabs((high_value - low_value) / (high_px - low_px));
  }
};

inline AxisPixels axis_pixels(const ChartEnvironment& env, bool x_axis) {
  const ChartAxis& axis = x_axis ? env.x_axis : env.y_axis;
  const ChartWindow& data = env.data_window;
  return {axis.scale_min, axis.scale_max, x_axis ? data.x1 : data.y2, x_axis ? data.x2 : data.y1};
}

// Why a label does not read as the value at the pixel of its tick to within
// half a pixel, or a tick stands outside the data window; empty when every
// one does.
inline std::string axis_truth_fault(const ChartLayout& layout, bool x_axis) {
  const AxisPixels at = axis_pixels(layout.env, x_axis);
  const std::vector<int>& ticks = x_axis ? layout.x_ticks : layout.y_ticks;
  const int first = std::min(at.low_px, at.high_px);
  const int last = std::max(at.low_px, at.high_px);
  const char* name = x_axis ? "x" : "y";
  for (const int tick : ticks) {
    std::ostringstream fault;
    fault.precision(10);
    if (tick < first || tick > last) {
      fault << name << " tick at pixel " << tick << " outside " << first << ".." << last;
      return fault.str();
    }
    const ChartText* label = label_at(layout, x_axis, tick);
    if (label == nullptr) {
      continue;
    }
    const double shown = std::strtod(label->text.c_str(), nullptr);
    const double there = at.value_at(tick);
    if (std::fabs(shown - there) > at.pixel() * (0.5 + 1e-6)) {
      fault << name << " label " << label->text << " at pixel " << tick << ", where the value is "
            << there << " (" << std::fabs(shown - there) / at.pixel() << " pixels off)";
      return fault.str();
    }
  }
  return "";
}

// Why a point marker does not stand within half a pixel of a point's values
// on both axes, or the markers are not one for each point that the axes
// show; empty when they are.
inline std::string points_truth_fault(const ChartLayout& layout, const std::vector<float>& x,
                                      const std::vector<float>& y) {
  const AxisPixels across = axis_pixels(layout.env, true);
  const AxisPixels down = axis_pixels(layout.env, false);
  const auto coordinate = [](const ChartAxis& axis, float value, double& c) {
    c = axis.range_type == RANGE_LOG ? std::log10(static_cast<double>(value))
                                     : static_cast<double>(value) / axis.scale_factor;
    return std::isfinite(c);
  };
  std::size_t shown = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    double cx = 0.0;
    double cy = 0.0;
    if (!coordinate(layout.env.x_axis, x[i], cx) || !coordinate(layout.env.y_axis, y[i], cy)) {
      continue;
    }
    const auto near_x = [&](const ViewPoint& p) {
      return std::fabs(across.value_at(p.x) - cx) <= across.pixel() * (0.5 + 1e-6) &&
             std::fabs(down.value_at(p.y) - cy) <= down.pixel() * (0.5 + 1e-6);
    };
    if (std::none_of(layout.points.begin(), layout.points.end(), near_x)) {
      std::ostringstream fault;
      fault.precision(10);
      fault << "no marker within half a pixel of point (" << x[i] << ", " << y[i] << ")";
      return fault.str();
    }
    ++shown;
  }
  if (layout.points.size() != shown) {
    return std::to_string(layout.points.size()) + " markers for " + std::to_string(shown) +
           " points";
  }
  return "";
}

// The truth faults of both axes and the points, the first found.
inline std::string truth_fault(const ChartLayout& layout, const std::vector<float>& x,
                               const std::vector<float>& y) {
  for (const bool x_axis : {true, false}) {
    const std::string fault = axis_truth_fault(layout, x_axis);
    if (!fault.empty()) {
      return fault;
    }
  }
  return points_truth_fault(layout, x, y);
}

// Why an end of an axis is not drawn or labelled with its value (to within
// half a pixel); empty when it is.
inline std::string end_fault(const ChartLayout& layout, bool x_axis, bool high) {
  const ChartWindow& data = layout.env.data_window;
  const ChartAxis& axis = x_axis ? layout.env.x_axis : layout.env.y_axis;
  const std::vector<int>& ticks = x_axis ? layout.x_ticks : layout.y_ticks;
  const int edge = x_axis ? (high ? data.x2 : data.x1) : (high ? data.y1 : data.y2);
  const float value = high ? axis.scale_max : axis.scale_min;
  const char* name = x_axis ? (high ? "x max" : "x min") : (high ? "y max" : "y min");
  std::ostringstream fault;
  if (std::find(ticks.begin(), ticks.end(), edge) == ticks.end()) {
    fault << name << " " << value << ": no tick at pixel " << edge;
    return fault.str();
  }
  const ChartText* label = label_at(layout, x_axis, edge);
  if (label == nullptr) {
    fault << name << " " << value << ": no label";
    return fault.str();
  }
  const double shown = std::strtod(label->text.c_str(), nullptr);
  if (std::fabs(shown - value) > axis_pixels(layout.env, x_axis).pixel() / 2) {
    fault << name << " " << value << ": labelled " << label->text;
  }
  return fault.str();
}

// The faults of both ends of both axes, joined.
inline std::string ends_fault(const ChartLayout& layout) {
  std::string faults;
  for (const bool x_axis : {true, false}) {
    for (const bool high : {false, true}) {
      const std::string fault = end_fault(layout, x_axis, high);
      if (!fault.empty()) {
        faults += (faults.empty() ? "" : "; ") + fault;
      }
    }
  }
  return faults;
}

// Why the labels of an axis do not reach from one end to the other: the
// first and the last labelled tick each within one interval of its end
// (the ends themselves where floats hold their round values); empty when
// they do.
inline std::string reach_fault(const ChartLayout& layout) {
  for (const bool x_axis : {true, false}) {
    const ChartAxis& axis = x_axis ? layout.env.x_axis : layout.env.y_axis;
    const AxisPixels at = axis_pixels(layout.env, x_axis);
    std::vector<int> labelled;
    for (const int tick : x_axis ? layout.x_ticks : layout.y_ticks) {
      if (label_at(layout, x_axis, tick) != nullptr) {
        labelled.push_back(tick);
      }
    }
    const double interval_px = axis.tick_interval / at.pixel();
    const char* name = x_axis ? "x" : "y";
    if (labelled.empty()) {
      return std::string(name) + " axis without labels";
    }
    const auto [low_px, high_px] = std::minmax(labelled.front(), labelled.back());
    const int first = std::min(at.low_px, at.high_px);
    const int last = std::max(at.low_px, at.high_px);
    if (low_px - first > interval_px + 0.5 || last - high_px > interval_px + 0.5) {
      std::ostringstream fault;
      fault << name << " labels from pixel " << low_px << " to " << high_px << " on an axis from "
            << first << " to " << last << " with ticks " << interval_px << " pixels apart";
      return fault.str();
    }
  }
  return "";
}

// Significant digits of a label: those of its mantissa from the first one
// that is not 0 (all of them for "0").
inline int significant_digits(const std::string& label) {
  const std::string mantissa = label.substr(0, label.find('e'));
  std::string digits;
  for (const char c : mantissa) {
    if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) {
      digits += c;
    }
  }
  return digits.empty() ? 1 : static_cast<int>(digits.size());
}

// Whether the labels of an axis, written with six significant digits, would
// still read as the values at their ticks to within a quarter of a pixel
// (what the chart allows a label) and differ.
inline bool six_digits_would_do(const ChartLayout& layout, bool x_axis) {
  const AxisPixels at = axis_pixels(layout.env, x_axis);
  std::vector<double> shorter;
  for (const int tick : x_axis ? layout.x_ticks : layout.y_ticks) {
    const ChartText* label = label_at(layout, x_axis, tick);
    if (label == nullptr) {
      continue;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", std::strtod(label->text.c_str(), nullptr));
    const double value = std::strtod(text, nullptr);
    if (std::fabs(value - at.value_at(tick)) > at.pixel() / 4 ||
        (!shorter.empty() && shorter.back() == value)) {
      return false;
    }
    shorter.push_back(value);
  }
  return true;
}

// Why the labels of an axis break a rule: more digits than a float holds
// where six would do, two styles, or a label that repeats; empty
// when they keep them.
inline std::string axis_labels_fault(const ChartLayout& layout, bool x_axis) {
  const char* name = x_axis ? "x" : "y";
  std::vector<std::string> texts;
  for (const ChartText* label : labels_of(layout, x_axis)) {
    texts.push_back(label->text);
  }
  std::string all;
  for (const std::string& text : texts) {
    all += " " + text;
  }
  const auto exponent = [](const std::string& text) { return text.find('e') != std::string::npos; };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (significant_digits(texts[i]) > 6 && six_digits_would_do(layout, x_axis)) {
      return std::string(name) + " label " + texts[i] +
             " has more digits than a float holds, where six read as true:" + all;
    }
    if (exponent(texts[i]) != exponent(texts.front())) {
      return std::string(name) + " labels in two styles:" + all;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (texts[i] == texts[j]) {
        return std::string(name) + " label " + texts[i] + " repeats:" + all;
      }
    }
  }
  return "";
}

// The label faults of both axes (the x axis's first).
inline std::string labels_fault(const ChartLayout& layout) {
  const std::string x = axis_labels_fault(layout, true);
  return x.empty() ? axis_labels_fault(layout, false) : x;
}

inline std::string describe(const std::vector<float>& x, const std::vector<float>& y) {
  std::ostringstream text;
  text.precision(9);
  for (std::size_t i = 0; i < x.size() && i < 8; ++i) {
    text << "(" << x[i] << ", " << y[i] << ") ";
  }
  if (x.size() > 8) {
    text << "... " << x.size() << " points";
  }
  return text.str();
}

// Deterministic uniform numbers in [0, 1) from the 32-bit outputs of the
// standard's fully specified generator.
class Draws {
 public:
  explicit Draws(std::uint32_t seed) : engine_(seed) {}
  double uniform() { return static_cast<double>(engine_()) / 4294967296.0; }
  int below(int n) { return static_cast<int>(uniform() * n); }
  bool chance(double p) { return uniform() < p; }

 private:
  std::mt19937 engine_;
};

// Values of one axis: a span of 10^-10 to 10^9, on a zero, small or large
// offset (up to 10^7 times the span, near the float's resolution), sometimes
// all equal; positive on a log axis.
inline std::vector<float> random_values(Draws& draws, int count, bool log) {
  const double span = std::pow(10.0, -10.0 + 19.0 * draws.uniform());
  double offset = 0.0;
  switch (draws.below(3)) {
    case 1:
      offset = span * 10.0 * draws.uniform();
      break;
    case 2:
      offset = span * std::pow(10.0, 7.0 * draws.uniform());
      break;
    default:
      break;
  }
  if (!log && draws.chance(0.3)) {
    offset = -offset - span * draws.uniform();
  }
  const bool equal = draws.chance(0.1);
  std::vector<float> values;
  for (int i = 0; i < count; ++i) {
    const double value =
        log ? std::pow(10.0, -4.0 + 10.0 * draws.uniform()) : offset + span * draws.uniform();
    values.push_back(static_cast<float>(equal && i > 0 ? values.front() : value));
  }
  return values;
}

// A random data set in a random mode, both axes automatic.
struct RandomWork {
  std::int16_t mode = 17;
  AxisSetup x_setup;
  AxisSetup y_setup;
  std::vector<float> x;
  std::vector<float> y;
};

inline RandomWork random_work(Draws& draws) {
  constexpr std::array<std::int16_t, 4> kModes{17, 15, 6, 8};
  RandomWork work;
  work.mode = kModes[static_cast<std::size_t>(draws.below(4))];
  const int count = draws.chance(0.1) ? 1 : 2 + draws.below(40);
  work.x_setup.log = draws.chance(0.2) ? 1 : 0;
  work.y_setup.log = draws.chance(0.25) ? 1 : 0;
  work.x = random_values(draws, count, work.x_setup.log != 0);
  work.y = random_values(draws, count, work.y_setup.log != 0);
  return work;
}

// Values on a large offset, one sign: a span of 10^-3 to 10^6 at 10 to 10^7
// spans from 0, near where a float tells its values apart.
inline std::vector<float> offset_values(Draws& draws, int count) {
  const double span = std::pow(10.0, -3.0 + 9.0 * draws.uniform());
  const double offset =
      span * std::pow(10.0, 1.0 + 6.0 * draws.uniform()) * (draws.chance(0.3) ? -1.0 : 1.0);
  std::vector<float> values;
  for (int i = 0; i < count; ++i) {
    values.push_back(static_cast<float>(offset + span * draws.uniform()));
  }
  return values;
}

// A random data set on linear axes with x, and half the time y, on a large
// offset.
inline RandomWork random_offset_work(Draws& draws) {
  constexpr std::array<std::int16_t, 4> kModes{17, 15, 6, 8};
  RandomWork work;
  work.mode = kModes[static_cast<std::size_t>(draws.below(4))];
  const int count = 2 + draws.below(40);
  work.x = offset_values(draws, count);
  work.y = draws.chance(0.5) ? offset_values(draws, count) : random_values(draws, count, false);
  return work;
}

inline constexpr int kRandomSets = 200;
inline constexpr int kOffsetSets = 400;
inline constexpr std::uint32_t kRandomSeed = 20240616;

// Lays out each of `sets` data sets that `make` draws, each in its mode, and
// hands `visit` the set's number, the work, chart_layout's status and the
// layout.
template <typename Visit, typename Make = RandomWork (*)(Draws&)>
void for_each_random_set(Visit visit, int sets = kRandomSets, Make make = random_work) {
  Draws draws(kRandomSeed);
  for (int set = 0; set < sets; ++set) {
    const RandomWork work = make(draws);
    gfx_set_video_mode(work.mode);
    ChartLayout layout;
    const std::int16_t status =
        chart_layout(environment(work.x_setup, work.y_setup), work.x.data(), work.y.data(),
                     static_cast<std::int16_t>(work.x.size()), layout);
    visit(set, work, status, layout);
  }
}

// How many of the data sets have a fault by `fault_of` (given the layout and
// the work), and the first few of them described.
struct SetFaults {
  int failing = 0;
  std::string first;
};

template <typename FaultOf, typename Make = RandomWork (*)(Draws&)>
SetFaults random_set_faults(FaultOf fault_of, int sets = kRandomSets, Make make = random_work) {
  SetFaults faults;
  for_each_random_set(
      [&](int set, const RandomWork& work, std::int16_t status, const ChartLayout& layout) {
        const std::string fault =
            status < 0 ? "chart error " + std::to_string(status) : fault_of(layout, work);
        if (!fault.empty() && ++faults.failing <= 5) {
          faults.first += "\n  set " + std::to_string(set) + ", mode " + std::to_string(work.mode) +
                          ": " + fault + "; " + describe(work.x, work.y);
        }
      },
      sets, make);
  return faults;
}

// The faults that every data set is checked for: labels that do not read
// as the value where they stand, markers away from their points, labels
// that do not reach the ends of an axis, and labels that break their rules.
inline std::string any_fault(const ChartLayout& layout, const RandomWork& work) {
  for (const std::string& fault :
       {truth_fault(layout, work.x, work.y), reach_fault(layout), labels_fault(layout)}) {
    if (!fault.empty()) {
      return fault;
    }
  }
  return "";
}

}  // namespace random_charts
