// Ticks and their labels: every tick inside an axis range is drawn and
// labelled, both ends included; labels carry no more digits than a float
// holds, keep one style per axis and never repeat; minor ticks fall on round
// values and keep their distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/chart/chart_internal.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/support/fixture.h"

namespace {

class ChartTicksTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    chart_init();
  }
};

struct AxisSetup {
  std::int16_t log = 0;
  // A typed scale when the interval is nonzero.
  float min = 0;
  float max = 0;
  float interval = 0;
};

ChartEnvironment environment(const AxisSetup& x, const AxisSetup& y) {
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

std::vector<const ChartText*> labels_of(const ChartLayout& layout, bool x_axis) {
  std::vector<const ChartText*> found;
  for (const ChartText& text : layout.texts) {
    if (text.kind == (x_axis ? ChartTextKind::kXLabel : ChartTextKind::kYLabel)) {
      found.push_back(&text);
    }
  }
  return found;
}

// The label centred on pixel `at` along the axis, or null.
const ChartText* label_at(const ChartLayout& layout, bool x_axis, int at) {
  for (const ChartText* label : labels_of(layout, x_axis)) {
    const int centre =
        x_axis ? (label->left + label->right + 1) / 2 : (label->top + label->bottom + 1) / 2;
    if (std::abs(centre - at) <= 1) {
      return label;
    }
  }
  return nullptr;
}

// Why an end of an axis is not drawn or labelled with its value; empty when
// it is.
std::string end_fault(const ChartLayout& layout, bool x_axis, bool high) {
  const ChartWindow& data = layout.env.data_window;
  const ChartAxis& axis = x_axis ? layout.env.x_axis : layout.env.y_axis;
  const std::vector<int>& ticks = x_axis ? layout.x_ticks : layout.y_ticks;
  const int edge = x_axis ? (high ? data.x2 : data.x1) : (high ? data.y1 : data.y2);
  const float value = high ? axis.scale_max : axis.scale_min;
  const char* name = x_axis ? (high ? "x max" : "x min") : (high ? "y max" : "y min");
  std::ostringstream fault;
  bool ticked = false;
  for (const int tick : ticks) {
    ticked = ticked || tick == edge;
  }
  if (!ticked) {
    fault << name << " " << value << ": no tick at pixel " << edge;
    return fault.str();
  }
  const ChartText* label = label_at(layout, x_axis, edge);
  if (label == nullptr) {
    fault << name << " " << value << ": no label";
    return fault.str();
  }
  const double shown = std::strtod(label->text.c_str(), nullptr);
  // Within the label's last digit: a thousandth of the interval, or the
  // precision of a float for a narrow span on a large offset.
  const double tolerance = std::max(std::fabs(axis.tick_interval) * 1e-3, std::fabs(value) * 1e-6);
  if (std::fabs(shown - value) > tolerance) {
    fault << name << " " << value << ": labelled " << label->text;
  }
  return fault.str();
}

// The faults of both ends of both axes, joined.
std::string ends_fault(const ChartLayout& layout) {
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

std::string describe(const std::vector<float>& x, const std::vector<float>& y) {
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

TEST_F(ChartTicksTest, BothEndsOfEveryAxisAreTickedAndLabelled) {
  struct Case {
    const char* name;
    std::vector<float> x;
    std::vector<float> y;
    AxisSetup x_setup{};
    AxisSetup y_setup{};
    std::int16_t mode = 17;
    bool y_from_20_1_to_20_9_by_0_1 = false;  // the scale the record keeps
  };
  const std::vector<float> five{0, 1, 2, 3, 4, 5};
  const std::vector<Case> cases{
      {"rising line", five, {20.13F, 20.31F, 20.42F, 20.58F, 20.66F, 20.87F}, {}, {}, 17, true},
      {"typed y 6.6 to 8.4 by 0.2",
       five,
       {7, 7.2F, 7.5F, 7.7F, 8, 8.1F},
       {},
       {0, 6.6F, 8.4F, 0.2F}},
      {"one point", {3}, {5}},
      {"all y equal", five, {2.5F, 2.5F, 2.5F, 2.5F, 2.5F, 2.5F}},
      {"all y equal, mode 6", five, {0.7F, 0.7F, 0.7F, 0.7F, 0.7F, 0.7F}, {}, {}, 6},
      {"tenths, mode 15", {0.1F, 0.7F}, {0.3F, 0.9F}, {}, {}, 15},
      {"typed x 0.3 to 2.1 by 0.3, mode 8", {1, 2}, {1, 2}, {0, 0.3F, 2.1F, 0.3F}, {}, 8},
      {"log y", five, {0.02F, 0.5F, 3, 40, 600, 9000}, {}, {1}},
      {"thousands", {1200, 1300, 1700}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gfx_set_video_mode(c.mode);
    ChartLayout layout;
    ASSERT_GE(chart_layout(environment(c.x_setup, c.y_setup), c.x.data(), c.y.data(),
                           static_cast<std::int16_t>(c.x.size()), layout),
              0);
    EXPECT_EQ(ends_fault(layout), "");
    if (c.y_from_20_1_to_20_9_by_0_1) {
      EXPECT_EQ(layout.env.y_axis.scale_min, 20.1F);
      EXPECT_EQ(layout.env.y_axis.scale_max, 20.9F);
      EXPECT_EQ(layout.env.y_axis.tick_interval, 0.1F);
    }
  }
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
std::vector<float> random_values(Draws& draws, int count, bool log) {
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

RandomWork random_work(Draws& draws) {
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

constexpr int kRandomSets = 200;

// Runs `fault_of` on the layouts of the random data sets; a failure counts
// the sets with a fault and names the first few.
template <typename FaultOf>
void check_random_sets(FaultOf fault_of) {
  Draws draws(20240616);
  int failing = 0;
  std::string first_faults;
  for (int set = 0; set < kRandomSets; ++set) {
    const RandomWork work = random_work(draws);
    gfx_set_video_mode(work.mode);
    ChartLayout layout;
    const std::int16_t status =
        chart_layout(environment(work.x_setup, work.y_setup), work.x.data(), work.y.data(),
                     static_cast<std::int16_t>(work.x.size()), layout);
    const std::string fault =
        status < 0 ? "chart error " + std::to_string(status) : fault_of(layout);
    if (!fault.empty() && ++failing <= 5) {
      first_faults += "\n  set " + std::to_string(set) + ", mode " + std::to_string(work.mode) +
                      ": " + fault + "; " + describe(work.x, work.y);
    }
  }
  EXPECT_EQ(failing, 0) << failing << " of " << kRandomSets << " data sets" << first_faults;
}

TEST_F(ChartTicksTest, RandomDataSetsHaveBothEndsOfEveryAxisLabelled) {
  check_random_sets(ends_fault);
}

// Significant digits of a label: those of its mantissa from the first one
// that is not 0 (all of them for "0").
int significant_digits(const std::string& label) {
  const std::string mantissa = label.substr(0, label.find('e'));
  std::string digits;
  for (const char c : mantissa) {
    if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) {
      digits += c;
    }
  }
  return digits.empty() ? 1 : static_cast<int>(digits.size());
}

// Why the labels of an axis break a rule: more digits than a float holds,
// two styles, or a label that repeats; empty when they keep them.
std::string labels_fault(const ChartLayout& layout, bool x_axis) {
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
    if (significant_digits(texts[i]) > 6) {
      return std::string(name) + " label " + texts[i] + " has more digits than a float holds";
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

TEST_F(ChartTicksTest, RandomDataSetsHaveLabelsOfOneStyleWithFloatDigitsThatNeverRepeat) {
  check_random_sets([](const ChartLayout& layout) {
    const std::string x = labels_fault(layout, true);
    return x.empty() ? labels_fault(layout, false) : x;
  });
}

// The labels of the y axis for some data or a typed scale.
std::vector<std::string> y_labels(const std::vector<float>& y, const AxisSetup& setup = {}) {
  const std::vector<float> x(y.size(), 1.0F);
  ChartLayout layout;
  EXPECT_GE(chart_layout(environment({}, setup), x.data(), y.data(),
                         static_cast<std::int16_t>(y.size()), layout),
            0);
  std::vector<std::string> texts;
  for (const ChartText* label : labels_of(layout, false)) {
    texts.push_back(label->text);
  }
  return texts;
}

TEST_F(ChartTicksTest, LabelsKeepOneStyleAndTheDigitsOfAFloat) {
  gfx_set_video_mode(17);
  struct Case {
    const char* name;
    std::vector<float> y;
    AxisSetup setup;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases{
      {"tiny values from 0: all in exponent notation",
       {0, 1.5e-8F},
       {},
       {"0.0e+00", "2.0e-09", "4.0e-09", "6.0e-09", "8.0e-09", "1.0e-08", "1.2e-08", "1.4e-08",
        "1.6e-08"}},
      {"typed from 0 by 5e-9",
       {1e-8F},
       {0, 0, 1.5e-8F, 5e-9F},
       {"0.0e+00", "5.0e-09", "1.0e-08", "1.5e-08"}},
      {"narrow span on a large offset: six digits",
       {1000.0F, 1000.001F},
       {},
       {"1.00000", "1.00001"}},
      {"typed interval finer than a float holds: labels left out, none repeated",
       {7},
       {0, 1, 1.00002F, 2e-6F},
       {"1.00000", "1.00001", "1.00002"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(y_labels(c.y, c.setup), c.labels);
  }
}

// Pixel positions of the minor ticks of one axis (x or y) and of its major
// ticks, for data or a typed scale on the other axis held fixed.
struct AxisPixels {
  std::vector<int> major;
  std::vector<int> minor;
  int length = 0;
};

AxisPixels axis_pixels(bool x_axis, const std::vector<float>& values, const AxisSetup& setup) {
  const std::vector<float> other(values.size(), 1.0F);
  ChartLayout layout;
  const ChartEnvironment env = x_axis ? environment(setup, {}) : environment({}, setup);
  EXPECT_GE(chart_layout(env, x_axis ? values.data() : other.data(),
                         x_axis ? other.data() : values.data(),
                         static_cast<std::int16_t>(values.size()), layout),
            0);
  const ChartWindow& data = layout.env.data_window;
  return x_axis ? AxisPixels{layout.x_ticks, layout.x_minor, data.x2 - data.x1}
                : AxisPixels{layout.y_ticks, layout.y_minor, data.y2 - data.y1};
}

TEST_F(ChartTicksTest, MinorTicksFallOnRoundValuesAndKeepTheirDistance) {
  gfx_set_video_mode(17);
  struct Case {
    const char* name;
    bool x_axis;
    std::vector<float> values;
    AxisSetup setup;
    std::size_t per_interval;  // minor ticks between two major ones
  };
  const std::vector<Case> cases{
      {"interval 1: fifths", true, {1}, {0, 0, 10, 1}, 4},
      {"interval 5: fifths", false, {1}, {0, 0, 30, 5}, 4},
      {"interval 0.2: quarters", false, {1}, {0, 0, 1.2F, 0.2F}, 3},
      {"interval 2.5: none, they would not be round", true, {1}, {0, 0, 10, 2.5F}, 0},
      {"interval 0.3: none", true, {1}, {0, 0, 3, 0.3F}, 0},
      {"fifths closer than 3 pixels: none", true, {1}, {0, 0, 1000, 10}, 0},
      {"one decade: 2 to 9", false, {1, 10}, {1}, 8},
      {"typed log decades: 2 to 9", true, {1}, {1, -2, 3, 1}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AxisPixels at = axis_pixels(c.x_axis, c.values, c.setup);
    ASSERT_GE(at.major.size(), 2U);
    EXPECT_EQ(at.minor.size(), (at.major.size() - 1) * c.per_interval);
    std::vector<int> all = at.major;
    all.insert(all.end(), at.minor.begin(), at.minor.end());
    std::sort(all.begin(), all.end());
    for (std::size_t i = 1; i < all.size(); ++i) {
      EXPECT_GE(all[i] - all[i - 1], 3) << "ticks at " << all[i - 1] << " and " << all[i];
    }
    if (c.per_interval == 8) {
      // On a log axis the minor ticks stand at log10(2) ... log10(9) of each
      // decade, from its lower power.
      const int low = at.major[0];
      const int decade = at.major[1] - at.major[0];
      for (int k = 2; k <= 9; ++k) {
        const double expected = low + decade * std::log10(k);
        EXPECT_NEAR(at.minor[static_cast<std::size_t>(k - 2)], expected, 1.0) << k;
      }
    } else if (c.per_interval != 0) {
      // Evenly between the first two major ticks.
      const double step = (at.major[1] - at.major[0]) / (c.per_interval + 1.0);
      for (std::size_t k = 0; k < c.per_interval; ++k) {
        EXPECT_NEAR(at.minor[k], at.major[0] + step * static_cast<double>(k + 1), 1.0) << k;
      }
    }
  }
}

TEST_F(ChartTicksTest, CrowdedLogDecadesGetFewerMinorTicks) {
  gfx_set_video_mode(17);
  struct Case {
    const char* name;
    std::vector<float> values;
    std::size_t minor;
  };
  const std::vector<Case> cases{
      {"eight decades: at 2 and 5 in each", {1e-3F, 1e5F}, 8 * 2},
      // Labels every 5 decades; the 28 powers between are minor ticks too.
      {"35 decades: at 2 and 5 and the powers between", {1e-5F, 1e30F}, 35 * 2 + 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AxisPixels at = axis_pixels(false, c.values, {1});
    EXPECT_EQ(at.minor.size(), c.minor);
    std::vector<int> all = at.major;
    all.insert(all.end(), at.minor.begin(), at.minor.end());
    std::sort(all.begin(), all.end());
    for (std::size_t i = 1; i < all.size(); ++i) {
      EXPECT_GE(all[i] - all[i - 1], 3);
    }
  }
}

// Lit pixels along a row or column of the data window, inside its frame.
int lit_along(const ChartWindow& data, bool row, int at) {
  int lit = 0;
  if (row) {
    for (int x = data.x1 + 1; x < data.x2; ++x) {
      lit += video_pixel(x, at) != 0 ? 1 : 0;
    }
  } else {
    for (int y = data.y1 + 1; y < data.y2; ++y) {
      lit += video_pixel(at, y) != 0 ? 1 : 0;
    }
  }
  return lit;
}

TEST_F(ChartTicksTest, LogAxesGetADottedMinorGridAndLinearAxesNone) {
  gfx_set_video_mode(17);
  // One point in the corner, so that the grid alone lights the inside.
  const std::vector<float> x{0, 10};
  const std::vector<float> y{1, 10};
  ChartEnvironment env = environment({}, {1});
  env.x_axis.grid_on = 1;
  env.y_axis.grid_on = 1;
  ChartLayout layout;
  ASSERT_EQ(chart_layout(env, x.data(), y.data(), 2, layout), CHART_OK);
  ASSERT_EQ(layout.y_minor.size(), 8U);
  ASSERT_FALSE(layout.x_minor.empty());
  ASSERT_EQ(chart_scatter(&env, x.data(), y.data(), 2), CHART_OK);
  const ChartWindow& data = env.data_window;
  const int width = data.x2 - data.x1 - 1;
  for (const int row : layout.y_minor) {
    const int lit = lit_along(data, true, row);
    EXPECT_GT(lit, width / 12) << "row " << row;
    EXPECT_LT(lit, width / 5) << "row " << row;
  }
  for (const int column : layout.x_minor) {
    EXPECT_LE(lit_along(data, false, column), 12) << "column " << column;  // crossings only
  }
}

}  // namespace
