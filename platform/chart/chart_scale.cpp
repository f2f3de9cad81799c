// The scale of one axis: automatic ranges extended to convenient values with
// 1, 2 or 5 times a power of ten between the ticks, the factor and scale
// title of large linear ranges, log ranges in whole exponents, the record's
// own values when automatic scaling is off, and tick labels that fit.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/chart/chart_internal.h"

namespace {

constexpr int kMaxIntervals = 10;  // automatic scales have at most this many
constexpr int kMaxDecimals = 9;
constexpr std::size_t kMaxLabelChars = 10;
constexpr double kSlack = 1e-6;  // absorbs the rounding of float values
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

std::vector<double> tick_values(double low, double high, double interval) {
  std::vector<double> ticks;
  const double direction = high >= low ? 1.0 : -1.0;
  const double span = std::fabs(high - low);
  const auto intervals = static_cast<long>(std::floor(span / interval + kSlack));
  for (long i = 0; i <= intervals; ++i) {
    double tick = low + direction * static_cast<double>(i) * interval;
    if (std::fabs(tick) < interval * 1e-9) {
      tick = 0.0;
    }
    ticks.push_back(tick);
  }
  return ticks;
}

// Whether labels spaced `spacing` pixels apart stay clear of each other.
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

std::vector<std::string> format_all(const std::vector<double>& ticks, int decimals,
                                    double interval) {
  double magnitude = 0.0;
  for (const double tick : ticks) {
    magnitude = std::max(magnitude, std::fabs(tick));
  }
  std::vector<std::string> labels;
  labels.reserve(ticks.size());
  for (const double tick : ticks) {
    labels.push_back(chart_format_tick(tick, decimals, magnitude, interval));
  }
  return labels;
}

// Pixel spacing of ticks `interval` apart on an axis from `low` to `high`.
double tick_spacing(double low, double high, double interval, const AxisRoom& room) {
  return static_cast<double>(room.length_px) * interval / std::fabs(high - low);
}

// Labels every tick when they fit, else every 2nd, 5th, 10th ... tick.
void thin_labels(AxisTicks& ticks, double spacing, const AxisRoom& room) {
  std::size_t every = 1;
  while (!labels_clear(ticks.labels, spacing * static_cast<double>(every), room) &&
         every < ticks.values.size()) {
    every = static_cast<std::size_t>(nice_after(static_cast<double>(every)));
  }
  for (std::size_t i = 0; i < ticks.labels.size(); ++i) {
    if (i % every != 0) {
      ticks.labels[i].clear();
    }
  }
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
// labels clear of each other; `to_axis` turns the chosen ends into axis units.
template <typename ToAxis>
Candidate choose_automatic(double low, double high, double first_step, bool log,
                           const AxisRoom& room, ToAxis to_axis) {
  double step = first_step;
  Candidate chosen{};
  for (int round = 0; round < 64; ++round, step = nice_after(step)) {
    chosen = enclosing(low, high, step, log);
    const double intervals = std::round((chosen.high - chosen.low) / step);
    if (intervals > kMaxIntervals) {
      continue;
    }
    if (intervals <= 1.0) {
      return chosen;
    }
    const Candidate axis = to_axis(chosen);
    const std::vector<double> ticks = tick_values(axis.low, axis.high, axis.interval);
    const std::vector<std::string> labels =
        format_all(ticks, chart_decimals_for(axis.interval), axis.interval);
    if (labels_clear(labels, tick_spacing(axis.low, axis.high, axis.interval, room), room)) {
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

int chart_decimals_for(double value) {
  const double magnitude = std::fabs(value);
  for (int decimals = 0; decimals < kMaxDecimals; ++decimals) {
    const double scaled = magnitude * std::pow(10.0, decimals);
    if (std::fabs(scaled - std::round(scaled)) <= kSlack * scaled) {
      return decimals;
    }
  }
  return kMaxDecimals;
}

std::string chart_format_tick(double value, int decimals, double magnitude, double interval) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, kMaxDecimals), value);
  if (std::strlen(text) > kMaxLabelChars) {
    int digits = 3;
    if (interval > 0.0 && magnitude > 0.0) {
      digits = static_cast<int>(std::ceil(std::log10(magnitude / interval))) + 1;
    }
    std::snprintf(text, sizeof text, "%.*g", std::clamp(digits, 1, 7), value);
  }
  // No "-0" for a tick that rounds to zero.
  if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1)) {
    std::memmove(text, text + 1, std::strlen(text));
  }
  return text;
}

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
  // Automatic ends are multiples of the interval; typed ends need not be.
  int decimals = chart_decimals_for(axis.tick_interval);
  if (axis.autoscale_on == 0) {
    decimals = std::max(decimals, chart_decimals_for(axis.scale_min));
  }
  axis.tick_decimals = static_cast<std::int16_t>(decimals);
  ticks.values = tick_values(axis.scale_min, axis.scale_max, axis.tick_interval);
  ticks.labels = format_all(ticks.values, axis.tick_decimals, axis.tick_interval);
  thin_labels(ticks, tick_spacing(axis.scale_min, axis.scale_max, axis.tick_interval, room), room);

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
