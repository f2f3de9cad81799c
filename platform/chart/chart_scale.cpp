// The scale of one axis: automatic ranges extended to convenient values with
// 1, 2 or 5 times a power of ten between the ticks, the factor and scale
// title of large linear ranges, log ranges in whole exponents, the record's
// own values when automatic scaling is off, tick labels that fit, and the
// unlabelled minor ticks between them.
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
// Significant digits of a tick label: those that a float holds for sure, as
// many as the Plot Information Menu shows.
constexpr int kLabelDigits = FLT_DIG;
// Minor ticks stand at least this far apart, and apart from the major ticks.
constexpr double kMinorSpacingPx = 3.0;
// Exponents of float values are this close to the whole exponent of the
// power they stand for (10^30 as a float is 1.00000002e30).
constexpr double kExponentSlack = 1e-7;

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

// How many intervals short of a whole number the span of float ends may come
// out through their rounding (a float end lies up to half a unit of its last
// place from the value meant, and so does the interval).
double rounding_slack(double low, double high, double interval) {
  const double quotient = std::fabs(high - low) / interval;
  const double slack = FLT_EPSILON * ((std::fabs(low) + std::fabs(high)) / interval + quotient);
  return std::clamp(slack, kSlack, 0.45);
}

// Ticks from `low` toward `high`, `interval` apart. An end that lies a whole
// number of intervals from `low`, up to the rounding of the floats, is a tick
// and stands on the end itself.
std::vector<double> tick_values(double low, double high, double interval) {
  std::vector<double> ticks;
  const double direction = high >= low ? 1.0 : -1.0;
  const double quotient = std::fabs(high - low) / interval;
  const double slack = rounding_slack(low, high, interval);
  const auto intervals = static_cast<long>(std::floor(quotient + slack));
  for (long i = 0; i <= intervals; ++i) {
    double tick = low + direction * static_cast<double>(i) * interval;
    if (std::fabs(tick) < interval * slack) {
      tick = 0.0;
    }
    ticks.push_back(tick);
  }
  if (intervals > 0 && std::fabs(static_cast<double>(intervals) - quotient) <= slack) {
    ticks.back() = high;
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
// decimals or, when a fixed label would be wider than ten characters, all in
// exponent notation with the same digits after the mantissa's point.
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

// The style for ticks whose last needed place is 10^`resolution`, with no
// more significant digits than a float holds.
LabelStyle label_style(const std::vector<double>& ticks, int resolution) {
  const int lead = leading_exponent(ticks);
  LabelStyle style;
  style.decimals = std::clamp(-resolution, 0, std::max(0, kLabelDigits - 1 - lead));
  for (const double tick : ticks) {
    if (format_label(tick, style).size() > kMaxLabelChars) {
      style.exponent = true;
      style.decimals = std::clamp(lead - resolution, 0, kLabelDigits - 1);
      break;
    }
  }
  return style;
}

std::vector<std::string> format_all(const std::vector<double>& ticks, const LabelStyle& style) {
  std::vector<std::string> labels;
  labels.reserve(ticks.size());
  for (const double tick : ticks) {
    labels.push_back(format_label(tick, style));
  }
  return labels;
}

// Whether labels `spacing` pixels apart stay clear of each other.
bool labels_clear(const std::vector<std::string>& labels, double spacing, const AxisRoom& room) {
  if (!room.horizontal) {
    return spacing >= room.font_height + std::max(2, room.font_height / 4);
  }
  std::size_t widest = 0;
  for (const std::string& label : labels) {
    widest = std::max(widest, label.size());
  }
  return spacing >= static_cast<double>((static_cast<int>(widest) + 1) * room.font_width);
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

// Automatic scale: ends on multiples of the interval, at most ten intervals,
// labels clear of each other and with no more digits than a float holds;
// `to_axis` turns the chosen ends into axis units.
template <typename ToAxis>
Candidate choose_automatic(double low, double high, double first_step, bool log,
                           const AxisRoom& room, ToAxis to_axis) {
  double step = log ? first_step : std::max(first_step, finest_interval(low, high));
  Candidate chosen{};
  for (int round = 0; round < 64; ++round, step = nice_after(step)) {
    chosen = enclosing(low, high, step, log);
    const double intervals = std::round((chosen.high - chosen.low) / step);
    if (intervals > kMaxIntervals ||
        (!log && step < finest_interval(chosen.low, chosen.high) * (1.0 - kSlack))) {
      continue;
    }
    if (intervals <= 1.0) {
      return chosen;
    }
    const Candidate axis = to_axis(chosen);
    const std::vector<double> ticks = tick_values(axis.low, axis.high, axis.interval);
    const std::vector<std::string> labels =
        format_all(ticks, label_style(ticks, resolution_exponent(axis.interval)));
    if (labels_clear(labels, tick_spacing(axis.low, axis.high, axis.interval, room), room) &&
        labels_differ(labels)) {
      return chosen;
    }
  }
  return chosen;
}

// The float stored for an axis end: `end` in axis units, moved outward by a
// float step while end x factor, as the program reads it back, falls inside
// the data value `limit` that it must enclose.
float stored_end(double end, float factor, double limit, bool upper) {
  auto stored = static_cast<float>(end);
  const float toward =
      upper ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  for (int round = 0; round < 4; ++round) {
    const double at = static_cast<double>(stored) * static_cast<double>(factor);
    if (upper ? at >= limit : at <= limit) {
      break;
    }
    stored = std::nextafter(stored, toward);
  }
  return stored;
}

void scale_automatic_linear(ChartAxis& axis, const float* values, int count, const AxisRoom& room,
                            double divisor) {
  double low = 0.0;
  double high = 1.0;
  if (!value_span(false, values, count, divisor, 10.0, low, high)) {
    low = 0.0;
    high = 1.0;
  }
  const double data_low = low;
  const double data_high = high;
  widen_empty_range(false, low, high);
  const auto to_axis = [](const Candidate& c) {
    const double factor = factor_for(std::max(std::fabs(c.low), std::fabs(c.high))).value;
    return Candidate{c.low / factor, c.high / factor, c.interval / factor};
  };
  const Candidate chosen = choose_automatic(low, high, nice_at_least((high - low) / kMaxIntervals),
                                            false, room, to_axis);
  const Factor factor = factor_for(std::max(std::fabs(chosen.low), std::fabs(chosen.high)));
  axis.scale_factor = static_cast<float>(factor.value);
  set_title(axis.scale_title, factor.title);
  axis.scale_min = stored_end(chosen.low / factor.value, axis.scale_factor, data_low, false);
  axis.scale_max = stored_end(chosen.high / factor.value, axis.scale_factor, data_high, true);
  axis.tick_interval = static_cast<float>(chosen.interval / factor.value);
}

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
  const Candidate chosen =
      choose_automatic(low, high, 1.0, true, room, [](const Candidate& c) { return c; });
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
// values; none for other intervals, nor where they would stand closer than
// three pixels (`spacing_px` is that of the major ticks).
std::vector<double> linear_minor_ticks(const ChartAxis& axis, double spacing_px) {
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
  const double low = axis.scale_min;
  const double high = axis.scale_max;
  const double direction = high >= low ? 1.0 : -1.0;
  const double step = interval / parts;
  const auto steps =
      static_cast<long>(std::floor(std::fabs(high - low) / step + rounding_slack(low, high, step)));
  std::vector<double> minor;
  for (long k = 1; k <= steps; ++k) {
    if (k % parts != 0) {
      minor.push_back(low + direction * static_cast<double>(k) * step);
    }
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
  if (axis.autoscale_on != 0) {
    if (is_log(axis)) {
      scale_automatic_log(axis, values, count, room, entry_factor, base);
    } else {
      scale_automatic_linear(axis, values, count, room, entry_factor);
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
  ticks.values = tick_values(axis.scale_min, axis.scale_max, axis.tick_interval);
  // Automatic ends are multiples of the interval; typed ends need not be.
  int resolution = resolution_exponent(axis.tick_interval);
  if (axis.autoscale_on == 0 && axis.scale_min != 0.0F) {
    resolution = std::min(resolution, resolution_exponent(axis.scale_min));
  }
  const LabelStyle style = label_style(ticks.values, resolution);
  axis.tick_decimals = static_cast<std::int16_t>(style.decimals);
  ticks.labels = format_all(ticks.values, style);
  const double spacing = tick_spacing(axis.scale_min, axis.scale_max, axis.tick_interval, room);
  thin_labels(ticks, spacing, room);
  ticks.minor =
      is_log(axis) ? log_minor_ticks(axis, ticks.values, room) : linear_minor_ticks(axis, spacing);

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
