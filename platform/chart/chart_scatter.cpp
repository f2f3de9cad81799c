// The scatter chart: lays the chart out in the chart window for the current
// graphics mode, scales both axes for the room they get, and draws border,
// titles, framed plotting area, grid, ticks, labels and point markers.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/chart/chart_internal.h"
#include "platform/gfx/gfx.h"

namespace {

constexpr std::uint16_t kSolid = 0xFFFF;
// One pixel in eight is lit, against one in four for the dotted major grid's 0x8888, so the minor
// lines stay fainter.
constexpr std::uint16_t kMinorGrid = 0x8080;  // sparser dots than the major grid
constexpr char kCutMark = '>';
// Leaves out the last byte of the text array, which is kept for the terminating zero. A title that
// fills the whole array is read without that byte.
constexpr int kMaxTitleChars = kChartTitleBytes - 1;

// Sizes in pixels, derived once from the video mode and font by metrics_for. Layout and drawing
// both read them from the plan, so the room reserved for an item matches what is later drawn
// there.
struct Metrics {
  int screen_w = 0;
  int screen_h = 0;
  int font_w = 8;
  int font_h = 16;
  int pad_x = 8;      // inside the chart window, left and right
  int pad_y = 8;      // inside the chart window, top and bottom
  int gap_y = 4;      // between rows of text
  int tick_down = 4;  // length of the x axis ticks
  int tick_left = 4;  // length of the y axis ticks
  int label_gap = 2;  // between a tick and its label
  int marker_x = 2;   // half width and half height of a point marker
  int marker_y = 2;
  int colors = 2;
};

// Margins and ticks scale with the font, with lower limits so that small fonts still leave visible
// gaps. An 8x16 font gives pad_y 8, gap_y 4, tick_down 4 and label_gap 2; an 8x8 font gives 4, 2,
// 2 and 2.
Metrics metrics_for(const VideoConfig& config) {
  Metrics m;
  m.screen_w = config.pixels_across;
  m.screen_h = config.pixels_down;
  m.font_w = gfx_font_width();
  m.font_h = gfx_font_height();
  m.pad_x = m.font_w;
  m.pad_y = std::max(3, m.font_h / 2);
  m.gap_y = std::max(2, m.font_h / 4);
  m.tick_down = std::max(2, m.font_h / 4);
  m.tick_left = std::max(3, m.font_w / 2);
  m.label_gap = std::max(2, m.font_h / 8);
  m.marker_x = 2;
  m.marker_y = m.screen_h >= 300 ? 2 : 1;  // 640x200 pixels are tall
  m.colors = config.colors;
  return m;
}

// The length search is bounded, so a text without a terminating zero is not read past its array.
// The view points into the title, so the title must outlive it.
std::string_view title_text(const ChartTitle& title) {
  return {title.text.data(), strnlen(title.text.data(), kMaxTitleChars)};
}

bool has_text(const ChartTitle& title) { return !title_text(title).empty(); }

// Assumes a fixed-width font: one byte is one character cell.
int text_width(std::string_view text, const Metrics& m) {
  return static_cast<int>(text.size()) * m.font_w;
}

// Cut to the characters that fit in `width_px`; a text that was cut shows it
// by a mark in place of its last character shown.
std::string fitted(std::string_view text, int width_px, const Metrics& m) {
  // A negative width counts as no room and gives an empty text. With an 8 pixel font, 50 pixels
  // hold 6 characters, so a text of 10 becomes its first 5 followed by the mark.
  const auto fit = static_cast<std::size_t>(std::max(0, width_px / m.font_w));
  std::string shown(text.substr(0, std::min(text.size(), fit)));
  if (shown.size() < text.size() && !shown.empty()) {
    shown.back() = kCutMark;
  }
  return shown;
}

// Start of a text of width `width` justified in low..high, kept inside
// bounds_low..bounds_high.
int justified(std::int16_t justify, int width, int low, int high, int bounds_low, int bounds_high) {
  // Centring is the result for any code other than left and right. A 40 pixel text in 100..199
  // starts at 100 + (100 - 40) / 2 = 130; right justified it would start at 160.
  int start = low + (high - low + 1 - width) / 2;
  if (justify == CHART_JUSTIFY_LEFT) {
    start = low;
  } else if (justify == CHART_JUSTIFY_RIGHT) {
    start = high - width + 1;
  }
  // The lower bound is applied last, so a text wider than the bounds starts at bounds_low and runs
  // over at the high end.
  return std::max(bounds_low, std::min(start, bounds_high - width + 1));
}

// The chart window: an empty one is the whole screen; one that leaves the
// screen is cut to it.
std::int16_t correct_chart_window(ChartWindow& window, const Metrics& m) {
  const int right = m.screen_w - 1;
  const int bottom = m.screen_h - 1;
  // All zeros is a valid request for the full screen, so it is filled in without a warning.
  if (window.x1 == 0 && window.y1 == 0 && window.x2 == 0 && window.y2 == 0) {
    window.x2 = static_cast<std::int16_t>(right);
    window.y2 = static_cast<std::int16_t>(bottom);
    return CHART_OK;
  }
  // The window as given is kept for the comparison at the end, which decides whether a correction
  // is reported.
  const ChartWindow before = window;
  window.x1 = static_cast<std::int16_t>(std::clamp<int>(window.x1, 0, right));
  window.x2 = static_cast<std::int16_t>(std::clamp<int>(window.x2, 0, right));
  window.y1 = static_cast<std::int16_t>(std::clamp<int>(window.y1, 0, bottom));
  window.y2 = static_cast<std::int16_t>(std::clamp<int>(window.y2, 0, bottom));
  // Clamping can collapse a window that lies wholly off the screen. On a 640 pixel wide screen,
  // 650..700 becomes 639..639, which has no width, so the whole screen is used instead. A window
  // given with its corners swapped ends up here too.
  if (window.x1 >= window.x2 || window.y1 >= window.y2) {
    window.x1 = 0;
    window.y1 = 0;
    window.x2 = static_cast<std::int16_t>(right);
    window.y2 = static_cast<std::int16_t>(bottom);
  }
  const bool same = before.x1 == window.x1 && before.y1 == window.y1 && before.x2 == window.x2 &&
                    before.y2 == window.y2;
  return same ? CHART_OK : CHART_WARN_CORRECTED;
}

// Codes outside the documented ones fall back to the default.
std::int16_t correct_codes(ChartEnvironment& env) {
  std::int16_t status = CHART_OK;
  // The accepted codes must form one unbroken range from low to high. One correction is enough to
  // turn the status into a warning, and later valid codes do not reset it.
  const auto fix = [&status](std::int16_t& code, std::int16_t low, std::int16_t high,
                             std::int16_t fallback) {
    if (code < low || code > high) {
      code = fallback;
      status = CHART_WARN_CORRECTED;
    }
  };
  if (env.chart_style != CHART_POINTS_ONLY) {
    env.chart_style = CHART_POINTS_ONLY;
    status = CHART_WARN_CORRECTED;
  }
  fix(env.chart_window.border_style, CHART_BORDER_SOLID, CHART_BORDER_DOTTED, CHART_BORDER_SOLID);
  fix(env.data_window.border_style, CHART_BORDER_SOLID, CHART_BORDER_DOTTED, CHART_BORDER_SOLID);
  fix(env.x_axis.grid_style, CHART_GRID_DOTTED, CHART_GRID_SOLID, CHART_GRID_DOTTED);
  fix(env.y_axis.grid_style, CHART_GRID_DOTTED, CHART_GRID_SOLID, CHART_GRID_DOTTED);
  return status;
}

// Where everything goes. Rows are the top pixel rows of text lines, -1 when
// the line is not written.
struct Layout {
  int x1 = 0;  // the data window
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  bool x_scale_own_row = false;  // x scale title below the x axis title
  // Lets settle_layout see that a pass changed nothing, so a field added here takes part in that
  // test. wider_margins must then merge it as well.
  friend bool operator==(const Layout&, const Layout&) = default;
};

// x_title and x_scale_title hold the same row when both texts share a line. The rows are filled by
// top_of_data, bottom_of_data and finish_plan.
struct Rows {
  int main_title = -1;
  int subtitle = -1;
  int y_scale_title = -1;
  int x_labels = -1;
  int x_title = -1;
  int x_scale_title = -1;
  int y_title_x = -1;   // left column of the upward y axis title
  int y_labels_x = -1;  // left end of the y tick labels' column
};

// Everything known about one chart call. The env is a working copy that scaling rewrites, so the
// caller's record stays as it was until planning has succeeded.
struct Plan {
  ChartEnvironment env{};
  Metrics metrics;
  Layout layout;
  Rows rows;
  AxisTicks x_ticks;
  AxisTicks y_ticks;
  AxisMapping x_map;
  AxisMapping y_map;
};

// Top of the data window below the titles.
int top_of_data(const ChartEnvironment& env, const Metrics& m, Rows& rows) {
  int y = env.chart_window.y1 + m.pad_y;
  if (has_text(env.main_title)) {
    rows.main_title = y;
    y += m.font_h + m.gap_y;
  }
  if (has_text(env.subtitle)) {
    rows.subtitle = y;
    y += m.font_h + m.gap_y;
  }
  // One extra gap sets the headings apart from the chart, added once whether there are one or two
  // of them.
  if (rows.main_title >= 0 || rows.subtitle >= 0) {
    y += m.gap_y;
  }
  if (has_text(env.y_axis.scale_title)) {
    rows.y_scale_title = y;
    y += m.font_h + m.gap_y;
  }
  return y + m.font_h / 2;  // room for the half of the top tick label above it
}

// The lowest y label is centred on the bottom edge and hangs half a character below it, so the x
// labels must clear that as well as the ticks. With a 16 pixel font this gives max(4, 8) + 2 = 10.
int label_offset(const Metrics& m) { return std::max(m.tick_down, m.font_h / 2) + m.label_gap; }

// Bottom of the data window above the tick labels and the x titles.
int bottom_of_data(const ChartEnvironment& env, const Metrics& m, bool x_scale_own_row,
                   Rows& rows) {
  int y = env.chart_window.y2 - m.pad_y + 1;  // the first row below the text
  const bool scale_title = has_text(env.x_axis.scale_title);
  if (scale_title && x_scale_own_row) {
    rows.x_scale_title = y - m.font_h;
    y = rows.x_scale_title - m.gap_y;
  }
  // The row is also needed when only the scale title has text, since that title is written on the
  // axis title's row unless it has its own.
  if (has_text(env.x_axis.axis_title) || (scale_title && !x_scale_own_row)) {
    rows.x_title = y - m.font_h;
    if (scale_title && !x_scale_own_row) {
      rows.x_scale_title = rows.x_title;
    }
    y = rows.x_title - m.gap_y;
  }
  // The label row is reserved even when tick labels are switched off, so that switch does not move
  // the data window.
  rows.x_labels = y - m.font_h;
  return rows.x_labels - label_offset(m);
}

// The width is in characters, not pixels, and is 0 when there are no labels.
int widest_label(const AxisTicks& ticks) {
  std::size_t widest = 0;
  for (const std::string& label : ticks.labels) {
    widest = std::max(widest, label.size());
  }
  return static_cast<int>(widest);
}

// Offset in pixels of a tick from the low end of an axis of `length` pixels.
double tick_offset(const ChartAxis& axis, double tick, int length) {
  const double span = static_cast<double>(axis.scale_max) - axis.scale_min;
  return (tick - axis.scale_min) / span * length;
}

// How far the x tick labels reach beyond the two ends of the axis.
void label_overhang(const Plan& plan, int length, int& left, int& right) {
  left = 0;
  right = 0;
  for (std::size_t i = 0; i < plan.x_ticks.values.size(); ++i) {
    const std::string& label = plan.x_ticks.labels[i];
    // An empty label belongs to a tick whose label was thinned out, so it takes no room.
    if (label.empty()) {
      continue;
    }
    const double at = tick_offset(plan.env.x_axis, plan.x_ticks.values[i], length);
    const double half = text_width(label, plan.metrics) / 2.0;
    left = std::max(left, static_cast<int>(half - at + 0.5));
    right = std::max(right, static_cast<int>(at + half - length + 0.5));
  }
}

// Extent of the x axis title when it is justified along the data window.
void x_title_extent(const ChartEnvironment& env, const Metrics& m, const Layout& layout, int& start,
                    int& end) {
  const std::string_view title = title_text(env.x_axis.axis_title);
  const int width = text_width(title, m);
  start = justified(env.x_axis.axis_title.justify, width, layout.x1, layout.x2,
                    env.chart_window.x1 + m.pad_x, env.chart_window.x2 - m.pad_x);
  end = start + width - 1;
}

// The data window that the labels of this pass need.
Layout needed_layout(const Plan& plan, const Layout& current) {
  const ChartEnvironment& env = plan.env;
  const Metrics& m = plan.metrics;
  Layout layout = current;
  const int left_edge = env.chart_window.x1 + m.pad_x;
  // The upward title is as wide as a character is high, plus one character of space before the
  // labels.
  const int title_column = has_text(env.y_axis.axis_title) ? m.font_h + m.font_w : 0;
  // From the left come the title column, the widest y label, the gap and the tick. With an 8x16
  // font, a window at x 0, an axis title and labels of 4 characters, this is 8 + 24 + 32 + 2 + 4 =
  // 70.
  layout.x1 =
      left_edge + title_column + widest_label(plan.y_ticks) * m.font_w + m.label_gap + m.tick_left;
  int left_over = 0;
  int right_over = 0;
  // The overhang is measured on the current width, because the x ticks in the plan were chosen for
  // that width.
  label_overhang(plan, current.x2 - current.x1, left_over, right_over);
  // The first x label can reach further left than the y labels do, for instance when the y labels
  // are short, so the larger need decides.
  layout.x1 = std::max(layout.x1, left_edge + left_over);
  layout.x2 = env.chart_window.x2 - m.pad_x - std::max(m.font_w, right_over);
  if (has_text(env.x_axis.axis_title) && has_text(env.x_axis.scale_title)) {
    int start = 0;
    int end = 0;
    x_title_extent(env, m, layout, start, end);
    const int scale_start = layout.x2 - text_width(title_text(env.x_axis.scale_title), m) + 1;
    // At least one character of space must remain between the two titles, or the scale title moves
    // to its own row. Once it has moved it stays there in later passes, so the layout cannot flip
    // between the two forms.
    layout.x_scale_own_row = layout.x_scale_own_row || end + m.font_w >= scale_start;
  }
  // These rows are scratch values; finish_plan works out the ones that are drawn.
  Rows rows;
  layout.y1 = top_of_data(env, m, rows);
  layout.y2 = bottom_of_data(env, m, layout.x_scale_own_row, rows);
  return layout;
}

// Scales both axes for the room that `layout` gives them.
std::int16_t scale_pass(Plan& plan, const ChartEnvironment& start, const float* x_values,
                        const float* y_values, int count) {
  // Each pass starts again from the corrected input record, because scaling writes into the axes.
  // Without this, a pass would build on the scale and titles of the pass before.
  plan.env = start;
  const Metrics& m = plan.metrics;
  AxisRoom x_room{plan.layout.x2 - plan.layout.x1, true, m.font_w, m.font_h};
  AxisRoom y_room{plan.layout.y2 - plan.layout.y1, false, m.font_w, m.font_h};
  const std::int16_t x_status =
      chart_scale_axis(plan.env.x_axis, x_values, count, x_room, plan.x_ticks, plan.x_map);
  if (x_status < 0) {
    return x_status;
  }
  const std::int16_t y_status =
      chart_scale_axis(plan.env.y_axis, y_values, count, y_room, plan.y_ticks, plan.y_map);
  if (y_status < 0) {
    return y_status;
  }
  return std::max(x_status, y_status);
}

// The smallest margins: the first pass leaves out the scale titles that
// scaling writes anew; the passes add their rows when they turn out needed.
Layout initial_layout(const ChartEnvironment& start, const Metrics& m) {
  // The titles are blanked in a copy only, so the record used for scaling keeps its texts.
  ChartEnvironment provisional = start;
  for (ChartAxis* axis : {&provisional.x_axis, &provisional.y_axis}) {
    if (axis->autoscale_on != 0) {
      axis->scale_title.text.fill('\0');
    }
  }
  Rows rows;
  Layout layout;
  // Room for a y label of one character and no axis title. needed_layout widens this once the real
  // labels are known.
  layout.x1 = start.chart_window.x1 + m.pad_x + m.font_w + m.label_gap + m.tick_left;
  layout.x2 = start.chart_window.x2 - m.pad_x - m.font_w;
  layout.y1 = top_of_data(provisional, m, rows);
  layout.y2 = bottom_of_data(provisional, m, false, rows);
  return layout;
}

// Takes the tighter limit on each side, so the data window can only shrink from pass to pass. That
// rules out two layouts alternating for ever.
Layout wider_margins(const Layout& a, const Layout& b) {
  Layout merged;
  merged.x1 = std::max(a.x1, b.x1);
  merged.y1 = std::max(a.y1, b.y1);
  merged.x2 = std::min(a.x2, b.x2);
  merged.y2 = std::min(a.y2, b.y2);
  merged.x_scale_own_row = a.x_scale_own_row || b.x_scale_own_row;
  return merged;
}

// Scales the axes for the room of the layout and grows the margins until
// every label fits beside the data window (a few passes at most); the last
// pass's scale is for the layout that stands.
std::int16_t settle_layout(Plan& plan, const ChartEnvironment& start, const float* x_values,
                           const float* y_values, int count) {
  const Metrics& m = plan.metrics;
  constexpr int kPasses = 8;
  for (int pass = 1;; ++pass) {
    // Checked before every scaling, since the margins may have grown in the meantime. With an 8x16
    // font the data window needs at least 64 by 32 pixels.
    if (plan.layout.x2 - plan.layout.x1 < 8 * m.font_w ||
        plan.layout.y2 - plan.layout.y1 < 2 * m.font_h) {
      return CHART_ERR_NO_ROOM;
    }
    const std::int16_t status = scale_pass(plan, start, x_values, y_values, count);
    // The last allowed pass returns straight after scaling. Growing the margins once more would
    // leave a scale made for a different layout.
    if (status < 0 || pass == kPasses) {
      return status;
    }
    // The labels just produced may need more room than this pass assumed, and a smaller data
    // window can in turn produce other labels. So the loop goes round again until the merged
    // layout equals the current one.
    const Layout merged = wider_margins(plan.layout, needed_layout(plan, plan.layout));
    if (merged == plan.layout) {
      return status;
    }
    plan.layout = merged;
  }
}

// The rows of the final scale, with the data window clear of them, and the
// data window into the record.
void finish_plan(Plan& plan) {
  const Metrics& m = plan.metrics;
  plan.rows = Rows{};
  plan.layout.y1 = std::max(plan.layout.y1, top_of_data(plan.env, m, plan.rows));
  plan.layout.y2 =
      std::min(plan.layout.y2, bottom_of_data(plan.env, m, plan.layout.x_scale_own_row, plan.rows));
  if (has_text(plan.env.y_axis.axis_title)) {
    plan.rows.y_title_x = plan.env.chart_window.x1 + m.pad_x;
  }
  // The column where the longest y label starts, worked out as in add_tick_labels. A data window
  // at 70 with labels of 4 characters of 8 pixels gives 70 - 4 - 2 - 32 + 1 = 33.
  plan.rows.y_labels_x =
      plan.layout.x1 - m.tick_left - m.label_gap - widest_label(plan.y_ticks) * m.font_w + 1;
  ChartWindow& data = plan.env.data_window;
  data.x1 = static_cast<std::int16_t>(plan.layout.x1);
  data.y1 = static_cast<std::int16_t>(plan.layout.y1);
  data.x2 = static_cast<std::int16_t>(plan.layout.x2);
  data.y2 = static_cast<std::int16_t>(plan.layout.y2);
}

// Corrects a copy of the record, then settles the layout and fixes the rows. On an error the plan
// is only partly filled and must not be drawn or copied out.
std::int16_t plan_chart(Plan& plan, const ChartEnvironment& original, const float* x_values,
                        const float* y_values, int count) {
  ChartEnvironment start = original;
  std::int16_t status = correct_chart_window(start.chart_window, plan.metrics);
  // A correction and a scaling warning are merged by taking the higher status, which relies on
  // warnings being greater than CHART_OK.
  status = std::max(status, correct_codes(start));
  plan.layout = initial_layout(start, plan.metrics);
  const std::int16_t scaled = settle_layout(plan, start, x_values, y_values, count);
  if (scaled < 0) {
    return scaled;
  }
  finish_plan(plan);
  return std::max(status, scaled);
}

// --- Drawing ------------------------------------------------------------

std::int16_t mode_color(std::int16_t code, const Metrics& m) {
  if (code <= 0) {
    return 0;
  }
  if (code == 1 || code >= m.colors) {
    return static_cast<std::int16_t>(m.colors - 1);
  }
  return code;
}

std::uint16_t border_mask(std::int16_t style) {
  switch (style) {
    case CHART_BORDER_DASHED:
      return 0xF0F0;
    case CHART_BORDER_DOTTED:
      return 0xAAAA;
    default:
      return kSolid;
  }
}

std::uint16_t grid_mask(std::int16_t style) {
  switch (style) {
    case CHART_GRID_DASHED:
      return 0xF0F0;
    case CHART_GRID_SOLID:
      return kSolid;
    default:
      return 0x8888;
  }
}

void line(int x1, int y1, int x2, int y2) {
  gfx_moveto(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1));
  gfx_lineto(static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2));
}

// A line of the grid or the frame, recorded as one (a minor grid line as
// fine) for hosts that show the picture in cells.
void grid_line(int x1, int y1, int x2, int y2, bool fine) {
  gfx_grid_line(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2), fine);
}

void draw_window_box(const ChartWindow& window, const Metrics& m) {
  const std::int16_t background = mode_color(window.background_color, m);
  // Colour 0 means no fill: what is already on the screen stays visible.
  if (background != 0) {
    gfx_set_color(background);
    gfx_rectangle(true, window.x1, window.y1, window.x2, window.y2);
  }
}

void draw_border(const ChartWindow& window, const Metrics& m) {
  if (window.border_on == 0) {
    return;
  }
  gfx_set_color(mode_color(window.border_color, m));
  gfx_set_line_style(border_mask(window.border_style));
  gfx_rectangle(false, window.x1, window.y1, window.x2, window.y2);
  // The line style persists in the graphics library, so it is put back to solid for the drawing
  // that follows.
  gfx_set_line_style(kSolid);
}

// Pixel positions of ticks and points through the graphics library's own
// window mapping onto the data window, the mapping the program's curve uses.
struct Positions {
  std::vector<int> x_ticks;
  std::vector<int> y_ticks;
  std::vector<int> x_minor;
  std::vector<int> y_minor;
  std::vector<ViewPoint> points;
};

Positions map_positions(const Plan& plan, const float* x_values, const float* y_values, int count) {
  const Layout& layout = plan.layout;
  // While this viewport is set, gfx_window_to_view returns pixels relative to the data window's
  // corner. That is why layout.x1 and layout.y1 are added to each result below.
  gfx_set_viewport(static_cast<std::int16_t>(layout.x1), static_cast<std::int16_t>(layout.y1),
                   static_cast<std::int16_t>(layout.x2), static_cast<std::int16_t>(layout.y2));
  gfx_set_window(1, plan.x_map.window_low, plan.y_map.window_low, plan.x_map.window_high,
                 plan.y_map.window_high);
  Positions positions;
  for (const double tick : plan.x_ticks.values) {
    const double at = chart_tick_coordinate(plan.x_map, plan.env.x_axis, tick);
    // Only the column matters for an x tick, so the other coordinate is simply the low end of the
    // y range. The y ticks do the same the other way round.
    positions.x_ticks.push_back(layout.x1 + gfx_window_to_view(at, plan.y_map.window_low).x);
  }
  for (const double tick : plan.y_ticks.values) {
    const double at = chart_tick_coordinate(plan.y_map, plan.env.y_axis, tick);
    positions.y_ticks.push_back(layout.y1 + gfx_window_to_view(plan.x_map.window_low, at).y);
  }
  for (const double tick : plan.x_ticks.minor) {
    const double at = chart_tick_coordinate(plan.x_map, plan.env.x_axis, tick);
    positions.x_minor.push_back(layout.x1 + gfx_window_to_view(at, plan.y_map.window_low).x);
  }
  for (const double tick : plan.y_ticks.minor) {
    const double at = chart_tick_coordinate(plan.y_map, plan.env.y_axis, tick);
    positions.y_minor.push_back(layout.y1 + gfx_window_to_view(plan.x_map.window_low, at).y);
  }
  const int width = layout.x2 - layout.x1;
  const int height = layout.y2 - layout.y1;
  for (int i = 0; i < count; ++i) {
    double x = 0.0;
    double y = 0.0;
    // A value that has no coordinate on its axis drops the whole point, since a marker needs both.
    if (!chart_axis_coordinate(plan.x_map, x_values[i], x) ||
        !chart_axis_coordinate(plan.y_map, y_values[i], y)) {
      continue;
    }
    const ViewPoint view = gfx_window_to_view(x, y);
    // Both ends are included, so a point exactly on the edge of the data window is kept.
    if (view.x < 0 || view.x > width || view.y < 0 || view.y > height) {
      continue;  // outside the typed range
    }
    positions.points.push_back({static_cast<std::int16_t>(layout.x1 + view.x),
                                static_cast<std::int16_t>(layout.y1 + view.y)});
  }
  // Back to the full screen, because the drawing functions below use screen coordinates and would
  // otherwise be shifted by the data window's corner.
  gfx_set_viewport(0, 0, static_cast<std::int16_t>(plan.metrics.screen_w - 1),
                   static_cast<std::int16_t>(plan.metrics.screen_h - 1));
  return positions;
}

// Grid lines at the labelled ticks: where the labels are thinned out the grid
// follows them, and the ticks between stay short marks. The axis lines stand
// for the grid lines at the low ends, and the frame, when there is one, for
// those at the high ends. On a log axis the minor ticks get a sparser dotted
// grid.
void draw_grid(const Plan& plan, const Positions& at) {
  const Layout& layout = plan.layout;
  const ChartAxis& x_axis = plan.env.x_axis;
  const ChartAxis& y_axis = plan.env.y_axis;
  const bool framed = plan.env.data_window.border_on != 0;
  const int x_last = framed ? layout.x2 - 1 : layout.x2;
  const int y_first = framed ? layout.y1 + 1 : layout.y1;
  if (x_axis.grid_on != 0) {
    gfx_set_color(mode_color(x_axis.axis_color, plan.metrics));
    const auto vertical = [&](int x, bool fine) {
      if (x > layout.x1 && x <= x_last) {
        grid_line(x, layout.y2 - 1, x, y_first, fine);
      }
    };
    gfx_set_line_style(grid_mask(x_axis.grid_style));
    for (std::size_t i = 0; i < at.x_ticks.size(); ++i) {
      if (!plan.x_ticks.labels[i].empty()) {
        vertical(at.x_ticks[i], false);
      }
    }
    if (x_axis.range_type == RANGE_LOG) {
      gfx_set_line_style(kMinorGrid);
      for (const int x : at.x_minor) {
        vertical(x, true);
      }
    }
  }
  if (y_axis.grid_on != 0) {
    gfx_set_color(mode_color(y_axis.axis_color, plan.metrics));
    const auto horizontal = [&](int y, bool fine) {
      if (y >= y_first && y < layout.y2) {
        grid_line(layout.x1 + 1, y, x_last, y, fine);
      }
    };
    gfx_set_line_style(grid_mask(y_axis.grid_style));
    for (std::size_t i = 0; i < at.y_ticks.size(); ++i) {
      if (!plan.y_ticks.labels[i].empty()) {
        horizontal(at.y_ticks[i], false);
      }
    }
    if (y_axis.range_type == RANGE_LOG) {
      gfx_set_line_style(kMinorGrid);
      for (const int y : at.y_minor) {
        horizontal(y, true);
      }
    }
  }
  gfx_set_line_style(kSolid);
}

void draw_frame(const Plan& plan) {
  const Layout& layout = plan.layout;
  const ChartWindow& data = plan.env.data_window;
  draw_window_box(data, plan.metrics);
  gfx_set_color(mode_color(plan.env.x_axis.axis_color, plan.metrics));
  if (data.border_on != 0) {
    // The frame's sides, as gfx_rectangle draws them.
    gfx_set_line_style(border_mask(data.border_style));
    grid_line(layout.x1, layout.y1, layout.x2, layout.y1, false);
    grid_line(layout.x2, layout.y1, layout.x2, layout.y2, false);
    grid_line(layout.x2, layout.y2, layout.x1, layout.y2, false);
    grid_line(layout.x1, layout.y2, layout.x1, layout.y1, false);
    gfx_set_line_style(kSolid);
  }
  grid_line(layout.x1, layout.y2, layout.x2, layout.y2, false);
  gfx_set_color(mode_color(plan.env.y_axis.axis_color, plan.metrics));
  grid_line(layout.x1, layout.y1, layout.x1, layout.y2, false);
}

// Minor ticks are half as long as the major ones.
int minor_length(int major) { return std::max(1, major / 2); }

void draw_ticks(const Plan& plan, const Positions& at) {
  const Metrics& m = plan.metrics;
  const Layout& layout = plan.layout;
  gfx_set_color(mode_color(plan.env.x_axis.axis_color, m));
  for (const int x : at.x_ticks) {
    // Ticks start one pixel outside the data window, so they do not draw over the axis line.
    line(x, layout.y2 + 1, x, layout.y2 + m.tick_down);
  }
  for (const int x : at.x_minor) {
    line(x, layout.y2 + 1, x, layout.y2 + minor_length(m.tick_down));
  }
  gfx_set_color(mode_color(plan.env.y_axis.axis_color, m));
  for (const int y : at.y_ticks) {
    line(layout.x1 - m.tick_left, y, layout.x1 - 1, y);
  }
  for (const int y : at.y_minor) {
    line(layout.x1 - minor_length(m.tick_left), y, layout.x1 - 1, y);
  }
}

// --- Texts ----------------------------------------------------------------

void add_text(std::vector<ChartText>& texts, ChartTextKind kind, int x, int y,
              std::string_view glyphs, bool upward, std::int16_t color, const Metrics& m) {
  // This is also what leaves out thinned tick labels, which arrive here as empty texts.
  if (glyphs.empty()) {
    return;
  }
  ChartText item;
  item.kind = kind;
  item.x = x;
  item.y = y;
  item.text = std::string(glyphs);
  item.upward = upward;
  // The colour is already mapped for the mode here, so draw_texts can use it as it is.
  item.color = mode_color(color, m);
  const int length = text_width(glyphs, m);
  if (upward) {
    item.left = x;
    item.right = x + m.font_h - 1;
    // Upward text extends towards smaller rows from its start. Ten characters of 8 pixels starting
    // at row 200 cover rows 121 to 200.
    item.top = y - length + 1;
    item.bottom = y;
  } else {
    item.left = x;
    item.right = x + length - 1;
    item.top = y;
    item.bottom = y + m.font_h - 1;
  }
  texts.push_back(std::move(item));
}

void add_top_title(std::vector<ChartText>& texts, ChartTextKind kind, const ChartTitle& title,
                   int row, const Plan& plan) {
  if (row < 0) {
    return;
  }
  const Metrics& m = plan.metrics;
  const ChartWindow& window = plan.env.chart_window;
  const int low = window.x1 + m.pad_x;
  const int high = window.x2 - m.pad_x;
  // The title is cut before it is justified, so the position is worked out from the width that is
  // really shown.
  const std::string shown = fitted(title_text(title), high - low + 1, m);
  add_text(texts, kind, justified(title.justify, text_width(shown, m), low, high, low, high), row,
           shown, false, title.color, m);
}

void add_tick_labels(std::vector<ChartText>& texts, const Plan& plan, const Positions& at) {
  const Metrics& m = plan.metrics;
  const ChartAxis& x_axis = plan.env.x_axis;
  const ChartAxis& y_axis = plan.env.y_axis;
  for (std::size_t i = 0; x_axis.tick_labels_on != 0 && i < at.x_ticks.size(); ++i) {
    const std::string& label = plan.x_ticks.labels[i];
    // The label is centred on its tick. It is not kept inside the chart window here; settle_layout
    // has made the margins for it.
    add_text(texts, ChartTextKind::kXLabel, at.x_ticks[i] - text_width(label, m) / 2,
             plan.rows.x_labels, label, false, x_axis.axis_color, m);
  }
  // The last column of the y labels. They are right aligned to it, so numbers of different length
  // end at the same distance from the ticks.
  const int label_right = plan.layout.x1 - m.tick_left - m.label_gap;
  for (std::size_t i = 0; y_axis.tick_labels_on != 0 && i < at.y_ticks.size(); ++i) {
    const std::string& label = plan.y_ticks.labels[i];
    add_text(texts, ChartTextKind::kYLabel, label_right - text_width(label, m) + 1,
             at.y_ticks[i] - m.font_h / 2, label, false, y_axis.axis_color, m);
  }
}

void add_x_titles(std::vector<ChartText>& texts, const Plan& plan) {
  const Metrics& m = plan.metrics;
  const ChartEnvironment& env = plan.env;
  const Layout& layout = plan.layout;
  const int window_low = env.chart_window.x1 + m.pad_x;
  const int window_high = env.chart_window.x2 - m.pad_x;
  // The row number alone is not enough, because the row also exists when it was reserved just for
  // the scale title.
  if (plan.rows.x_title >= 0 && has_text(env.x_axis.axis_title)) {
    const ChartTitle& title = env.x_axis.axis_title;
    const std::string shown = fitted(title_text(title), window_high - window_low + 1, m);
    add_text(texts, ChartTextKind::kXTitle,
             justified(title.justify, text_width(shown, m), layout.x1, layout.x2, window_low,
                       window_high),
             plan.rows.x_title, shown, false, title.color, m);
  }
  if (plan.rows.x_scale_title >= 0) {
    const ChartTitle& title = env.x_axis.scale_title;
    const std::string shown = fitted(title_text(title), window_high - window_low + 1, m);
    add_text(texts, ChartTextKind::kXScaleTitle,
             std::max(window_low, layout.x2 - text_width(shown, m) + 1), plan.rows.x_scale_title,
             shown, false, title.color, m);
  }
}

void add_y_titles(std::vector<ChartText>& texts, const Plan& plan) {
  const Metrics& m = plan.metrics;
  const ChartEnvironment& env = plan.env;
  const Layout& layout = plan.layout;
  if (plan.rows.y_scale_title >= 0) {
    const ChartTitle& title = env.y_axis.scale_title;
    // Starts above the left end of the y labels, but not left of the window's padding.
    const int low = std::max(env.chart_window.x1 + m.pad_x, plan.rows.y_labels_x);
    const std::string shown = fitted(title_text(title), env.chart_window.x2 - m.pad_x - low + 1, m);
    add_text(texts, ChartTextKind::kYScaleTitle, low, plan.rows.y_scale_title, shown, false,
             title.color, m);
  }
  if (plan.rows.y_title_x >= 0) {
    // Upward along the data window; reading upward, the left end is at the
    // bottom.
    const ChartTitle& title = env.y_axis.axis_title;
    const std::string shown = fitted(title_text(title), layout.y2 - layout.y1 + 1, m);
    const int length = text_width(shown, m);
    std::int16_t justify = title.justify;
    // Rows count downward while the text is read upward, so its left end is at the high row
    // number. Swapping left and right lets justified work unchanged: a left justified title ends
    // up against the bottom edge.
    if (justify == CHART_JUSTIFY_LEFT) {
      justify = CHART_JUSTIFY_RIGHT;
    } else if (justify == CHART_JUSTIFY_RIGHT) {
      justify = CHART_JUSTIFY_LEFT;
    }
    const int top = justified(justify, length, layout.y1, layout.y2, layout.y1, layout.y2);
    // Upward text is placed by its bottom row, so the top row found by justified is turned into
    // the last row it covers.
    add_text(texts, ChartTextKind::kYTitle, plan.rows.y_title_x, top + length - 1, shown, true,
             title.color, m);
  }
}

// Shared by draw_plan and chart_layout, so the texts reported to a caller are the same as those
// drawn.
std::vector<ChartText> plan_texts(const Plan& plan, const Positions& at) {
  std::vector<ChartText> texts;
  add_top_title(texts, ChartTextKind::kMainTitle, plan.env.main_title, plan.rows.main_title, plan);
  add_top_title(texts, ChartTextKind::kSubtitle, plan.env.subtitle, plan.rows.subtitle, plan);
  add_tick_labels(texts, plan, at);
  add_x_titles(texts, plan);
  add_y_titles(texts, plan);
  return texts;
}

void draw_texts(const std::vector<ChartText>& texts) {
  for (const ChartText& item : texts) {
    gfx_set_color(item.color);
    gfx_draw_text(static_cast<std::int16_t>(item.x), static_cast<std::int16_t>(item.y), item.text,
                  item.upward ? GFX_TEXT_UPWARD : GFX_TEXT_HORIZONTAL);
  }
}

void draw_points(const Plan& plan, const Positions& at) {
  const Metrics& m = plan.metrics;
  gfx_set_color(mode_color(1, m));
  for (const ViewPoint& p : at.points) {
    gfx_point_marker(p.x, p.y, static_cast<std::int16_t>(m.marker_x),
                     static_cast<std::int16_t>(m.marker_y));
  }
}

void draw_plan(const Plan& plan, const Positions& at) {
  const Metrics& m = plan.metrics;
  // The program may have left another line style set, so drawing starts from a known one.
  gfx_set_line_style(kSolid);
  draw_window_box(plan.env.chart_window, m);
  draw_border(plan.env.chart_window, m);
  draw_grid(plan, at);
  draw_frame(plan);
  draw_ticks(plan, at);
  draw_texts(plan_texts(plan, at));
  // Markers come last, so grid lines and labels do not cover them.
  draw_points(plan, at);
  // The program's curve follows in the foreground colour with solid lines.
  gfx_set_color(mode_color(1, m));
  gfx_set_line_style(kSolid);
}

// Plans the chart; on success the plan holds the new record and, when asked
// for, `at` the pixel positions of ticks and points.
std::int16_t plan_for_call(const ChartEnvironment* env, const float* x_values,
                           const float* y_values, std::int16_t count, Plan& plan, Positions* at) {
  if (!chart_initialized()) {
    return CHART_ERR_NOT_INITIALIZED;
  }
  if (env == nullptr || env->chart_type != CHART_SCATTER) {
    return CHART_ERR_BAD_TYPE;
  }
  VideoConfig config;
  gfx_get_video_config(&config);
  // A mode that reports no pixels cannot hold a chart. It must be ruled out before metrics_for,
  // whose sizes the layout depends on.
  if (config.pixels_across <= 0 || config.pixels_down <= 0) {
    return CHART_ERR_BAD_MODE;
  }
  if (count < 1 || x_values == nullptr || y_values == nullptr) {
    return CHART_ERR_NO_POINTS;
  }
  // Must be set before plan_chart, which reads the metrics from its first step on.
  plan.metrics = metrics_for(config);
  const std::int16_t status = plan_chart(plan, *env, x_values, y_values, count);
  if (status >= 0 && at != nullptr) {
    *at = map_positions(plan, x_values, y_values, count);
  }
  return status;
}

// On an error nothing is drawn and the caller's record is unchanged. On success, warnings
// included, the record receives the corrected codes, the final scales and the data window.
std::int16_t run_chart(ChartEnvironment* env, const float* x_values, const float* y_values,
                       std::int16_t count, bool draw) {
  Plan plan;
  Positions at;
  const std::int16_t status =
      plan_for_call(env, x_values, y_values, count, plan, draw ? &at : nullptr);
  if (status < 0) {
    return status;
  }
  if (draw) {
    draw_plan(plan, at);
  }
  *env = plan.env;
  return status;
}

}  // namespace

// Runs the same planning as chart_scatter, so for the same input and mode the record comes back
// the same, but nothing is drawn.
std::int16_t chart_analyze_scatter(ChartEnvironment* env, const float* x_values,
                                   const float* y_values, std::int16_t count) {
  return run_chart(env, x_values, y_values, count, false);
}

std::int16_t chart_scatter(ChartEnvironment* env, const float* x_values, const float* y_values,
                           std::int16_t count) {
  return run_chart(env, x_values, y_values, count, true);
}

// Reports what chart_scatter would draw, without drawing it. The caller's record is not modified,
// and `layout` is written only on success. It does switch the viewport for the mapping and leaves
// it at the full screen.
std::int16_t chart_layout(const ChartEnvironment& env, const float* x_values, const float* y_values,
                          std::int16_t count, ChartLayout& layout) {
  Plan plan;
  Positions at;
  const std::int16_t status = plan_for_call(&env, x_values, y_values, count, plan, &at);
  if (status < 0) {
    return status;
  }
  layout.env = plan.env;
  layout.texts = plan_texts(plan, at);
  layout.x_ticks = at.x_ticks;
  layout.y_ticks = at.y_ticks;
  layout.x_minor = at.x_minor;
  layout.y_minor = at.y_minor;
  layout.points = at.points;
  layout.font_width = plan.metrics.font_w;
  layout.font_height = plan.metrics.font_h;
  layout.tick_down = plan.metrics.tick_down;
  layout.tick_left = plan.metrics.tick_left;
  return status;
}
