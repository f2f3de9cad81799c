// The scale of one axis: automatic ranges extended to convenient values with
// 1, 2 or 5 times a power of ten between the ticks, the factor and scale
// title of large linear ranges, log ranges in whole exponents, the record's
// own values when automatic scaling is off, tick labels that fit and read as
// the value where they stand, and the unlabelled minor ticks between them.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/chart/chart_internal.h"

namespace {

constexpr int kMaxIntervals = 10;  // automatic scales have at most this many
constexpr std::size_t kMaxLabelChars = 10;
constexpr double kSlack = 1e-6;  // absorbs the rounding of float values
// Significant digits of the labels of an automatic interval: those that a
// float holds for sure, as many as the Plot Information Menu shows.
constexpr int kLabelDigits = FLT_DIG;
// Minor ticks stand at least this far apart, and apart from the major ticks.
constexpr double kMinorSpacingPx = 3.0;
// Exponents of float values are this close to the whole exponent of the
// power they stand for (10^30 as a float is 1.00000002e30).
constexpr double kExponentSlack = 1e-7;
// A label reads as its tick's value to within this share of a pixel.
constexpr double kLabelSlackPx = 0.25;
// Labels never carry more decimals than a double tells apart.
constexpr int kMostDecimals = 17;
// Automatic scales that leave the data in less of the axis than this, with
// fewer than three labels, are drawn finer.
constexpr double kLeastFill = 0.5;

// The smallest 1, 2 or 5 times a power of ten that is at least `x` (> 0).
double nice_at_least(double x) {
  double power = std::pow(10.0, std::floor(std::log10(x)));
  for (;;) {
    for (const double mantissa : {1.0, 2.0, 5.0}) {
      if (mantissa * power >= x * (1.0 - 1e-12)) {
        return mantissa * power;
      }
    }
    power *= 10.0;
  }
}

// The next 1-2-5 step after `step`.
double nice_after(double step) { return nice_at_least(step * 1.5); }

struct Factor {
  double value = 1.0;
  std::string title;
};

// Factor 10^(3k) and its title for axis ends of magnitude `m`.
Factor factor_for(double m) {
  Factor factor;
  // 10^36 is the largest such factor that a float holds.
  int k = 0;
  while (k < 12 && m >= std::pow(10.0, 3.0 * (k + 1)) * (1.0 - 1e-9)) {
    ++k;
  }
  if (k == 0) {
    return factor;
  }
  factor.value = std::pow(10.0, 3.0 * k);
  static constexpr std::array<const char*, 4> kNames{"Thousands", "Millions", "Billions",
                                                     "Trillions"};
  if (k <= 4) {
    factor.title = kNames[static_cast<std::size_t>(k - 1)];
  } else {
    factor.title = "10^" + std::to_string(3 * k);
  }
  return factor;
}

void set_title(ChartTitle& title, const std::string& text) {
  title.text.fill('\0');
  const std::size_t length = std::min(text.size(), title.text.size() - 1);
  std::memcpy(title.text.data(), text.data(), length);
}

bool is_log(const ChartAxis& axis) { return axis.range_type == RANGE_LOG; }

double log_of(double value, double base) {
  return base == 10.0 ? std::log10(value) : std::log(value) / std::log(base);
}

// Lowest and highest coordinate of the values that can be shown; false when
// there is none.
bool value_span(bool log, const float* values, int count, double divisor, double base, double& low,
                double& high) {
  bool any = false;
  for (int i = 0; i < count; ++i) {
    double c = static_cast<double>(values[i]) / divisor;
    if (log) {
      if (!(c > 0.0) || !std::isfinite(c)) {
        continue;
      }
      c = log_of(c, base);
    }
    if (!std::isfinite(c)) {
      continue;
    }
    low = any ? std::min(low, c) : c;
    high = any ? std::max(high, c) : c;
    any = true;
  }
  return any;
}

// A range of one value is widened around it.
void widen_empty_range(bool log, double& low, double& high) {
  if (low != high) {
    return;
  }
  if (log) {
    low = std::floor(low);
    high = low + 1.0;
  } else if (low == 0.0) {
    low = -1.0;
    high = 1.0;
  } else {
    const double delta = std::fabs(low) * 0.1;
    low -= delta;
    high += delta;
  }
}

// A quarter of a pixel of an axis from `low` to `high`, in its units: how far
// a label's value may lie from the tick it names, and how far beyond an end
// a tick may lie and still stand on the end's pixel.
double quarter_pixel(double low, double high, const AxisRoom& room) {
  return std::fabs(high - low) / std::max(1, room.length_px) * kLabelSlackPx;
}

// Ticks from `low` toward `high`, `interval` apart. The high end is a tick,
// standing on the end itself, when it lies within `slack` of a whole number
// of intervals from `low`; a tick within `slack` of 0 is 0.
std::vector<double> tick_values(double low, double high, double interval, double slack) {
  std::vector<double> ticks;
  const double direction = high >= low ? 1.0 : -1.0;
  const double span = std::fabs(high - low);
  const auto intervals = static_cast<long>(std::floor((span + slack) / interval));
  for (long i = 0; i <= intervals; ++i) {
    double tick = low + direction * static_cast<double>(i) * interval;
    if (std::fabs(tick) <= slack) {
      tick = 0.0;
    }
    ticks.push_back(tick);
  }
  if (intervals > 0 && std::fabs(static_cast<double>(intervals) * interval - span) <= slack) {
    ticks.back() = high;
  }
  return ticks;
}

// A step of 1, 2 or 5 times a power of ten, written exactly: mantissa x
// 10^exponent.
struct DecimalStep {
  double mantissa = 1.0;
  int exponent = 0;
};

DecimalStep decimal_step(double step) {
  DecimalStep decimal;
  decimal.exponent = static_cast<int>(std::floor(std::log10(step) + kSlack));
  decimal.mantissa = std::round(step / std::pow(10.0, decimal.exponent));
  return decimal;
}

// n x 10^exponent as the double nearest to that decimal.
double times_power_of_ten(double n, int exponent) {
  return exponent >= 0 ? n * std::pow(10.0, exponent) : n / std::pow(10.0, -exponent);
}

// The multiples of `step` from `low` - `slack` to `high` + `slack`, each the
// double nearest to its decimal value.
std::vector<double> multiples_within(double low, double high, DecimalStep step, double slack) {
  const double interval = times_power_of_ten(step.mantissa, step.exponent);
  const double first = std::ceil((low - slack) / interval);
  const double last = std::floor((high + slack) / interval);
  std::vector<double> ticks;
  for (double k = first; k <= last && ticks.size() <= 4 * kMaxIntervals; k += 1.0) {
    ticks.push_back(times_power_of_ten(k * step.mantissa, step.exponent));
  }
  return ticks;
}

// The exponent of the last decimal place that `value` needs: the largest r
// for which it is a whole multiple of 10^r, up to the rounding of floats
// (2.5e9 gives 8, 0.05 gives -2); 0 for 0.
int resolution_exponent(double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude > 0.0) || !std::isfinite(magnitude)) {
    return 0;
  }
  const int top = static_cast<int>(std::floor(std::log10(magnitude) + kSlack));
  for (int r = top; r > top - 20; --r) {
    const double scaled = magnitude / std::pow(10.0, r);
    if (std::fabs(scaled - std::round(scaled)) <= kSlack * scaled) {
      return r;
    }
  }
  return top - 20;
}

// Decimal exponent of the largest tick's leading digit (0 when all are 0).
int leading_exponent(const std::vector<double>& ticks) {
  double magnitude = 0.0;
  for (const double tick : ticks) {
    magnitude = std::max(magnitude, std::fabs(tick));
  }
  return magnitude > 0.0 ? static_cast<int>(std::floor(std::log10(magnitude) + kSlack)) : 0;
}

// How the labels of one axis are written: all in fixed notation with the same
// decimals or all in exponent notation with the same digits after the
// mantissa's point.
struct LabelStyle {
  bool exponent = false;
  int decimals = 0;
};

std::string format_label(double value, const LabelStyle& style) {
  char text[96];
  std::snprintf(text, sizeof text, style.exponent ? "%.*e" : "%.*f", style.decimals, value);
  // No "-0" for a tick that rounds to zero.
  if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strcspn(text + 1, "e")) {
    std::memmove(text, text + 1, std::strlen(text));
  }
  return text;
}

std::vector<std::string> format_all(const std::vector<double>& ticks, const LabelStyle& style) {
  std::vector<std::string> labels;
  labels.reserve(ticks.size());
  for (const double tick : ticks) {
    labels.push_back(format_label(tick, style));
  }
  return labels;
}

std::size_t widest(const std::vector<std::string>& labels) {
  std::size_t width = 0;
  for (const std::string& label : labels) {
    width = std::max(width, label.size());
  }
  return width;
}

// Whether every label of `style` reads as its tick to within `slack`.
bool labels_true(const std::vector<double>& ticks, const LabelStyle& style, double slack) {
  return std::all_of(ticks.begin(), ticks.end(), [&](double tick) {
    return std::fabs(std::strtod(format_label(tick, style).c_str(), nullptr) - tick) <= slack;
  });
}

// From `style` on, the fewest more decimals with which every label reads as
// its tick to within `slack`.
LabelStyle truthful(const std::vector<double>& ticks, LabelStyle style, double slack) {
  while (style.decimals < kMostDecimals && !labels_true(ticks, style, slack)) {
    ++style.decimals;
  }
  return style;
}

// The style for ticks whose interval needs places down to 10^`resolution`:
// as many decimals as the interval needs, more where a tick needs them to
// read as its own value to within `slack` (the float ends of an axis are not
// always the round values meant); exponent notation where fixed labels would
// be wider than ten characters and it is narrower.
LabelStyle label_style(const std::vector<double>& ticks, int resolution, double slack) {
  const LabelStyle fixed = truthful(ticks, {false, std::max(0, -resolution)}, slack);
  if (widest(format_all(ticks, fixed)) <= kMaxLabelChars) {
    return fixed;
  }
  const int lead = leading_exponent(ticks);
  const LabelStyle exponent = truthful(ticks, {true, std::max(0, lead - resolution)}, slack);
  return widest(format_all(ticks, exponent)) < widest(format_all(ticks, fixed)) ? exponent : fixed;
}

// Whether labels `spacing` pixels apart stay clear of each other.
bool labels_clear(const std::vector<std::string>& labels, double spacing, const AxisRoom& room) {
  if (!room.horizontal) {
    return spacing >= room.font_height + std::max(2, room.font_height / 4);
  }
  return spacing >= static_cast<double>((static_cast<int>(widest(labels)) + 1) * room.font_width);
}

// Whether the labels that are not empty all differ (they run in order, so
// neighbours suffice).
bool labels_differ(const std::vector<std::string>& labels) {
  const std::string* previous = nullptr;
  for (const std::string& label : labels) {
    if (label.empty()) {
      continue;
    }
    if (previous != nullptr && *previous == label) {
      return false;
    }
    previous = &label;
  }
  return true;
}

// Pixel spacing of ticks `interval` apart on an axis from `low` to `high`.
double tick_spacing(double low, double high, double interval, const AxisRoom& room) {
  return static_cast<double>(room.length_px) * interval / std::fabs(high - low);
}

// The labels of every `every`th tick from the low end, and of the high end
// in place of the last of them when that one stands closer to it.
std::vector<std::string> every_nth(const std::vector<std::string>& labels, std::size_t every) {
  std::vector<std::string> kept(labels.size());
  const std::size_t last = labels.size() - 1;
  for (std::size_t i = 0; i <= last; ++i) {
    if (i == last || (i % every == 0 && last - i >= every)) {
      kept[i] = labels[i];
    }
  }
  return kept;
}

// Labels every tick when the labels stay clear of each other and differ,
// else every 2nd, 5th, 10th ... tick and the high end; at worst the low end
// alone.
void thin_labels(AxisTicks& ticks, double spacing, const AxisRoom& room) {
  if (ticks.labels.empty()) {
    return;
  }
  const std::size_t last = ticks.labels.size() - 1;
  for (std::size_t every = 1;;
       every = static_cast<std::size_t>(nice_after(static_cast<double>(every)))) {
    const std::size_t apart = std::min(every, std::max<std::size_t>(last, 1));
    std::vector<std::string> kept = every_nth(ticks.labels, apart);
    if (labels_clear(kept, spacing * static_cast<double>(apart), room) && labels_differ(kept)) {
      ticks.labels = std::move(kept);
      return;
    }
    if (every >= last) {
      break;
    }
  }
  for (std::size_t i = 1; i <= last; ++i) {
    ticks.labels[i].clear();
  }
}

// The finest interval whose labels need no more significant digits than a
// float holds, for ends of these magnitudes.
double finest_interval(double low, double high) {
  const double magnitude = std::max(std::fabs(low), std::fabs(high));
  if (!(magnitude > 0.0)) {
    return 0.0;
  }
  return std::pow(10.0, std::floor(std::log10(magnitude) + kSlack) - (kLabelDigits - 1));
}

struct Candidate {
  double low;
  double high;
  double interval;
};

// Ends on multiples of `step` that enclose low..high. On a linear axis an
// end moves one step inward when, stored as a float, it still encloses the
// value (a float such as 0.3 lies a hair above the nearest double).
Candidate enclosing(double low, double high, double step, bool log) {
  const double slack = log ? kExponentSlack : 0.0;
  double n_low = std::floor(low / step + slack);
  double n_high = std::ceil(high / step - slack);
  if (!log) {
    if (static_cast<float>((n_low + 1.0) * step) <= static_cast<float>(low)) {
      n_low += 1.0;
    }
    if (static_cast<float>((n_high - 1.0) * step) >= static_cast<float>(high)) {
      n_high -= 1.0;
    }
  }
  return {n_low * step, n_high * step, step};
}

// The float stored for an axis end: `end` in axis units, moved outward by a
// float step while end x factor, as the program reads it back, falls inside
// the data value `limit` that it must enclose, or while the float lies more
// than `slack` inside `end` (so that the round end stays on the axis, on its
// end's pixel, where the float cannot hold it).
float stored_end(double end, float factor, double limit, bool upper, double slack) {
  auto stored = static_cast<float>(end);
  const float toward =
      upper ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  for (int round = 0; round < 4; ++round) {
    const double at = static_cast<double>(stored) * static_cast<double>(factor);
    const double inside = upper ? end - stored : stored - end;
    if ((upper ? at >= limit : at <= limit) && inside <= slack) {
      break;
    }
    stored = std::nextafter(stored, toward);
  }
  return stored;
}

// An automatic scale of a linear axis: its factor, the ends as stored, the
// interval in axis units and the ticks and labels they give.
struct LinearScale {
  Factor factor;
  float low = 0.0F;
  float high = 1.0F;
  DecimalStep interval;
  AxisTicks ticks;
  LabelStyle style;
};

// The ticks of an automatic linear scale: the multiples of its interval
// between its stored ends, labelled with their values. Where the floats hold
// the round ends (nearly always), the ends are the first and last ticks;
// where they do not (a narrow span on a large offset), the ticks are the
// round values inside and the ends are left unlabelled. When not even two
// multiples fall inside, the ticks run from the low end, labelled with the
// digits that make them true.
void linear_scale_ticks(LinearScale& scale, const AxisRoom& room) {
  const double slack = quarter_pixel(scale.low, scale.high, room);
  scale.ticks.values = multiples_within(scale.low, scale.high, scale.interval, slack);
  const double interval = times_power_of_ten(scale.interval.mantissa, scale.interval.exponent);
  if (scale.ticks.values.size() < 2) {
    scale.ticks.values = tick_values(scale.low, scale.high, interval, slack);
  }
  scale.style = label_style(scale.ticks.values, scale.interval.exponent, slack);
  scale.ticks.labels = format_all(scale.ticks.values, scale.style);
}

// The scale with ends on multiples of `step` (in data units) around the data.
LinearScale linear_scale(double low, double high, double step, double data_low, double data_high,
                         const AxisRoom& room) {
  const Candidate ends = enclosing(low, high, step, false);
  LinearScale scale;
  scale.factor = factor_for(std::max(std::fabs(ends.low), std::fabs(ends.high)));
  const auto factor = static_cast<float>(scale.factor.value);
  const double low_end = ends.low / scale.factor.value;
  const double high_end = ends.high / scale.factor.value;
  const double slack = quarter_pixel(low_end, high_end, room);
  scale.low = stored_end(low_end, factor, data_low, false, slack);
  scale.high = stored_end(high_end, factor, data_high, true, slack);
  scale.interval = decimal_step(step);
  scale.interval.exponent -= static_cast<int>(std::lround(std::log10(scale.factor.value)));
  linear_scale_ticks(scale, room);
  return scale;
}

// How much of the axis the data fill.
double data_fill(const LinearScale& scale, double data_low, double data_high) {
  const double span = (static_cast<double>(scale.high) - scale.low) * scale.factor.value;
  return span > 0.0 ? (data_high - data_low) / span : 0.0;
}

// Automatic linear scale: ends on multiples of the interval (as nearly as
// floats hold them), at most ten intervals, labels clear of each other; with
// `float_digits`, no finer an interval than labels of six significant
// digits show.
LinearScale choose_linear(double low, double high, double data_low, double data_high,
                          bool float_digits, const AxisRoom& room) {
  double step = nice_at_least((high - low) / kMaxIntervals);
  if (float_digits) {
    step = std::max(step, finest_interval(low, high));
  }
  LinearScale chosen;
  for (int round = 0; round < 64; ++round, step = nice_after(step)) {
    const Candidate ends = enclosing(low, high, step, false);
    const double intervals = std::round((ends.high - ends.low) / step);
    if (intervals > kMaxIntervals ||
        (float_digits && step < finest_interval(ends.low, ends.high) * (1.0 - kSlack))) {
      continue;
    }
    chosen = linear_scale(low, high, step, data_low, data_high, room);
    if (intervals <= 1.0) {
      return chosen;
    }
    const double spacing =
        tick_spacing(chosen.low, chosen.high,
                     times_power_of_ten(chosen.interval.mantissa, chosen.interval.exponent), room);
    if (labels_clear(chosen.ticks.labels, spacing, room) && labels_differ(chosen.ticks.labels)) {
      return chosen;
    }
  }
  return chosen;
}

// The automatic scale of a linear axis. Labels of six significant digits
// serve most data; where they leave the data in less than half the axis with
// fewer than three labels (a narrow span on a large offset), a finer interval
// with labels of more digits uses the axis.
LinearScale scale_automatic_linear(ChartAxis& axis, const float* values, int count,
                                   const AxisRoom& room, double divisor) {
  double low = 0.0;
  double high = 1.0;
  if (!value_span(false, values, count, divisor, 10.0, low, high)) {
    low = 0.0;
    high = 1.0;
  }
  const double data_low = low;
  const double data_high = high;
  widen_empty_range(false, low, high);
  LinearScale chosen = choose_linear(low, high, data_low, data_high, true, room);
  if (data_fill(chosen, data_low, data_high) < kLeastFill && chosen.ticks.values.size() < 3) {
    LinearScale finer = choose_linear(low, high, data_low, data_high, false, room);
    if (data_fill(finer, data_low, data_high) > data_fill(chosen, data_low, data_high)) {
      chosen = std::move(finer);
    }
  }
  axis.scale_factor = static_cast<float>(chosen.factor.value);
  set_title(axis.scale_title, chosen.factor.title);
  axis.scale_min = chosen.low;
  axis.scale_max = chosen.high;
  axis.tick_interval =
      static_cast<float>(times_power_of_ten(chosen.interval.mantissa, chosen.interval.exponent));
  return chosen;
}

// Automatic log scale: whole exponents around the values, the interval the
// finest whole number of decades (1, 2, 5, 10 ...) whose labels stay clear.
void scale_automatic_log(ChartAxis& axis, const float* values, int count, const AxisRoom& room,
                         double divisor, double base) {
  double low = 0.0;
  double high = 1.0;
  if (!value_span(true, values, count, divisor, base, low, high)) {
    low = 0.0;
    high = 1.0;
  }
  low = std::floor(low + kExponentSlack);
  high = std::ceil(high - kExponentSlack);
  widen_empty_range(true, low, high);
  Candidate chosen{};
  double step = 1.0;
  for (int round = 0; round < 64; ++round, step = nice_after(step)) {
    chosen = enclosing(low, high, step, true);
    const double intervals = std::round((chosen.high - chosen.low) / step);
    if (intervals > kMaxIntervals) {
      continue;
    }
    if (intervals <= 1.0) {
      break;
    }
    const std::vector<double> ticks = tick_values(chosen.low, chosen.high, step, kExponentSlack);
    const std::vector<std::string> labels = format_all(ticks, {});
    if (labels_clear(labels, tick_spacing(chosen.low, chosen.high, step, room), room) &&
        labels_differ(labels)) {
      break;
    }
  }
  axis.scale_factor = 1.0F;
  char title[32];
  std::snprintf(title, sizeof title, "Log %.0f", base);
  set_title(axis.scale_title, title);
  axis.scale_min = static_cast<float>(chosen.low);
  axis.scale_max = static_cast<float>(chosen.high);
  axis.tick_interval = static_cast<float>(chosen.interval);
}

bool near(double value, double target) { return std::fabs(value - target) <= target * 1e-5; }

// Minor ticks of a linear axis, in axis units: fifths of an interval of 1 or
// 5 times a power of ten, quarters of one of 2, so that they fall on round
// values, from the first major tick `origin` both ways to the ends; none for
// other intervals, nor where they would stand closer than three pixels
// (`spacing_px` is that of the major ticks).
std::vector<double> linear_minor_ticks(const ChartAxis& axis, double origin, double spacing_px,
                                       double slack) {
  const double interval = axis.tick_interval;
  const double mantissa = interval / std::pow(10.0, std::floor(std::log10(interval) + kSlack));
  int parts = 0;
  if (near(mantissa, 1.0) || near(mantissa, 5.0)) {
    parts = 5;
  } else if (near(mantissa, 2.0)) {
    parts = 4;
  }
  if (parts == 0 || !(spacing_px / parts >= kMinorSpacingPx)) {
    return {};
  }
  const double low = std::min(axis.scale_min, axis.scale_max);
  const double high = std::max(axis.scale_min, axis.scale_max);
  const double step = interval / parts;
  const auto first = static_cast<long>(std::ceil((low - slack - origin) / step));
  const auto last = static_cast<long>(std::floor((high + slack - origin) / step));
  std::vector<double> minor;
  const bool falling = axis.scale_max < axis.scale_min;
  for (long k = first; k <= last; ++k) {
    if (k % parts != 0) {
      minor.push_back(origin + static_cast<double>(k) * step);
    }
  }
  if (falling) {
    std::reverse(minor.begin(), minor.end());
  }
  return minor;
}

// Minor ticks of a log axis, in exponents: at 2 to 9 times each power of ten,
// else at 2 and 5 times it, else at the powers between the major ticks,
// whichever is the finest that keeps every tick three pixels from the next.
std::vector<double> log_minor_ticks(const ChartAxis& axis, const std::vector<double>& majors,
                                    const AxisRoom& room) {
  const double low = std::min(axis.scale_min, axis.scale_max);
  const double high = std::max(axis.scale_min, axis.scale_max);
  const double px_per_unit = room.length_px / (high - low);
  if (!(px_per_unit >= kMinorSpacingPx) || majors.empty()) {
    return {};  // powers themselves closer than that
  }
  std::vector<double> sorted_majors = majors;
  std::sort(sorted_majors.begin(), sorted_majors.end());
  const auto is_major = [&sorted_majors](double value) {
    const auto at = std::lower_bound(sorted_majors.begin(), sorted_majors.end(), value - 1e-9);
    return at != sorted_majors.end() && *at <= value + 1e-9;
  };
  const double base = axis.log_base;
  std::vector<std::vector<int>> levels{{1}};
  if (base == 10.0) {
    levels = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 5}, {1}};
  }
  for (const std::vector<int>& multiples : levels) {
    std::vector<double> minor;
    for (double power = std::floor(low); power <= std::ceil(high); power += 1.0) {
      for (const int multiple : multiples) {
        const double at = power + log_of(multiple, base);
        if (at >= low - 1e-9 && at <= high + 1e-9 && !is_major(at)) {
          minor.push_back(at);
        }
      }
    }
    std::vector<double> all = minor;
    all.insert(all.end(), sorted_majors.begin(), sorted_majors.end());
    std::sort(all.begin(), all.end());
    bool apart = true;
    for (std::size_t i = 1; i < all.size() && apart; ++i) {
      apart = (all[i] - all[i - 1]) * px_per_unit >= kMinorSpacingPx;
    }
    if (apart) {
      return minor;
    }
  }
  return {};
}

// The record's own scale; corrects only a range of one value, and an interval
// that is not positive or would put the ticks closer than two pixels.
std::int16_t check_manual(ChartAxis& axis, const AxisRoom& room) {
  std::int16_t status = CHART_OK;
  double low = axis.scale_min;
  double high = axis.scale_max;
  if (low == high) {
    widen_empty_range(is_log(axis), low, high);
    axis.scale_min = static_cast<float>(low);
    axis.scale_max = static_cast<float>(high);
    status = CHART_WARN_CORRECTED;
  }
  const double span = std::fabs(static_cast<double>(axis.scale_max) - axis.scale_min);
  const double interval = axis.tick_interval;
  const double most_ticks = std::max(1.0, room.length_px / 2.0);
  if (!(interval > 0.0) || !std::isfinite(interval) || span / interval > most_ticks) {
    axis.tick_interval = static_cast<float>(nice_at_least(span / kMaxIntervals));
    status = CHART_WARN_CORRECTED;
  }
  return status;
}

}  // namespace

bool chart_axis_coordinate(const AxisMapping& mapping, float value, double& coordinate) {
  double c = static_cast<double>(value) / mapping.divisor;
  if (mapping.log) {
    if (!(c > 0.0) || !std::isfinite(c)) {
      return false;
    }
    c = log_of(c, mapping.log_base);
  }
  coordinate = c;
  return std::isfinite(c);
}

double chart_tick_coordinate(const AxisMapping& mapping, const ChartAxis& axis, double tick) {
  return mapping.log ? tick : tick * static_cast<double>(axis.scale_factor);
}

std::int16_t chart_scale_axis(ChartAxis& axis, const float* values, int count, const AxisRoom& room,
                              AxisTicks& ticks, AxisMapping& mapping) {
  std::int16_t status = CHART_OK;
  if (axis.range_type != RANGE_LINEAR && axis.range_type != RANGE_LOG) {
    axis.range_type = RANGE_LINEAR;
    status = CHART_WARN_CORRECTED;
  }
  if (is_log(axis) && (!(axis.log_base > 1.0F) || !std::isfinite(axis.log_base))) {
    axis.log_base = 10.0F;
    status = CHART_WARN_CORRECTED;
  }
  if (axis.scale_factor == 0.0F || !std::isfinite(axis.scale_factor)) {
    axis.scale_factor = 1.0F;
    status = CHART_WARN_CORRECTED;
  }
  const double base = axis.log_base;
  // The values are divided by the factor that the record holds on entry.
  const double entry_factor = axis.scale_factor;
  bool ticked = false;
  LabelStyle style;
  if (axis.autoscale_on != 0) {
    if (is_log(axis)) {
      scale_automatic_log(axis, values, count, room, entry_factor, base);
    } else {
      LinearScale scale = scale_automatic_linear(axis, values, count, room, entry_factor);
      ticks = std::move(scale.ticks);
      style = scale.style;
      ticked = true;
    }
  } else {
    if (!std::isfinite(axis.scale_min) || !std::isfinite(axis.scale_max)) {
      return CHART_ERR_BAD_RANGE;
    }
    status = std::max(status, check_manual(axis, room));
  }
  // Values divided by a minute entry factor can leave the float range.
  if (!std::isfinite(axis.scale_min) || !std::isfinite(axis.scale_max) ||
      !std::isfinite(axis.tick_interval) || !(axis.tick_interval > 0.0F)) {
    return CHART_ERR_BAD_RANGE;
  }
  const double slack = quarter_pixel(axis.scale_min, axis.scale_max, room);
  if (!ticked) {
    // From the low end, with as many decimals as the interval needs and more
    // where a typed end needs them to read true.
    ticks.values = tick_values(axis.scale_min, axis.scale_max, axis.tick_interval, slack);
    style = label_style(ticks.values, resolution_exponent(axis.tick_interval), slack);
    ticks.labels = format_all(ticks.values, style);
  }
  axis.tick_decimals = static_cast<std::int16_t>(style.decimals);
  const double spacing = tick_spacing(axis.scale_min, axis.scale_max, axis.tick_interval, room);
  thin_labels(ticks, spacing, room);
  const double origin = ticks.values.empty() ? axis.scale_min : ticks.values.front();
  ticks.minor = is_log(axis) ? log_minor_ticks(axis, ticks.values, room)
                             : linear_minor_ticks(axis, origin, spacing, slack);
  // A labelled tick stands at the value its label reads.
  for (std::size_t i = 0; i < ticks.values.size(); ++i) {
    if (!ticks.labels[i].empty()) {
      ticks.values[i] = std::strtod(ticks.labels[i].c_str(), nullptr);
    }
  }

  mapping.log = is_log(axis);
  mapping.log_base = base;
  // Autoscaled points keep the entry divisor; a typed linear scale places
  // them at value / scale_factor in axis units, that is at the value itself
  // in data units.
  mapping.divisor = mapping.log || axis.autoscale_on != 0 ? entry_factor : 1.0;
  mapping.window_low = chart_tick_coordinate(mapping, axis, axis.scale_min);
  mapping.window_high = chart_tick_coordinate(mapping, axis, axis.scale_max);
  return status;
}
