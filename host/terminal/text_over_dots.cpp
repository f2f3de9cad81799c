#include "host/terminal/text_over_dots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numeric>
#include <optional>
#include <set>

namespace {

// A run of glyphs that read as one text: the box they cover (emulated
// pixels, inclusive), their characters in reading order, and the draw order
// of the last of them.
struct Run {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool upward = false;
  std::string bytes;
  std::uint8_t color = 1;
  std::size_t drawn = 0;
};

// Glyphs side by side in the direction of their text, in reading order.
std::vector<Run> runs_of(const std::vector<TextGlyph>& glyphs) {
  std::vector<std::size_t> order(glyphs.size());
  std::iota(order.begin(), order.end(), 0);
  // Horizontal text line by line, left to right; upward text column by
  // column, bottom to top.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const TextGlyph& x = glyphs[a];
    const TextGlyph& y = glyphs[b];
    if (x.upward != y.upward) {
      return !x.upward;
    }
    if (x.upward) {
      return x.left != y.left ? x.left < y.left : x.bottom > y.bottom;
    }
    return x.top != y.top ? x.top < y.top : x.left < y.left;
  });
  std::vector<Run> runs;
  for (const std::size_t i : order) {
    const TextGlyph& g = glyphs[i];
    if (g.color == 0) {
      continue;  // drawn in the background colour: nothing shows
    }
    Run* last = runs.empty() ? nullptr : &runs.back();
    const bool continues =
        last != nullptr && last->upward == g.upward && last->color == g.color &&
        (g.upward ? g.left == last->left && g.right == last->right && g.bottom == last->top - 1
                  : g.top == last->top && g.bottom == last->bottom && g.left == last->right + 1);
    if (continues) {
      last->bytes.push_back(static_cast<char>(g.character));
      if (g.upward) {
        last->top = g.top;
      } else {
        last->right = g.right;
      }
      last->drawn = std::max(last->drawn, i);
      continue;
    }
    runs.push_back({g.left, g.top, g.right, g.bottom, g.upward,
                    std::string(1, static_cast<char>(g.character)), g.color, i});
  }
  return runs;
}

bool blank(char c) { return c == ' ' || c == '\0' || static_cast<unsigned char>(c) == 0xFF; }

// Which cells hold text already.
class Occupied {
 public:
  Occupied(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns) * rows) {}

  [[nodiscard]] bool taken(int row, int column) const {
    return row >= 0 && row < rows_ && column >= 0 && column < columns_ &&
           cells_[static_cast<std::size_t>(row) * columns_ + column];
  }
  // A horizontal text of `length` at (row, column) stays inside and keeps a
  // blank cell from the texts beside it.
  [[nodiscard]] bool fits(int row, int column, int length) const {
    if (row < 0 || row >= rows_ || column < 0 || column + length > columns_) {
      return false;
    }
    for (int c = column - 1; c <= column + length; ++c) {
      if (taken(row, c)) {
        return false;
      }
    }
    return true;
  }
  // An upward text of `length` with its first letter at (row, column).
  [[nodiscard]] bool fits_upward(int row, int column, int length) const {
    if (column < 0 || column >= columns_ || row >= rows_ || row - length + 1 < 0) {
      return false;
    }
    for (int r = row - length + 1; r <= row; ++r) {
      if (taken(r, column - 1) || taken(r, column) || taken(r, column + 1)) {
        return false;
      }
    }
    return true;
  }
  void take(const TerminalLabel& label) {
    const int length = static_cast<int>(label.text.size());
    for (int i = 0; i < length; ++i) {
      const int row = label.upward ? label.row - i : label.row;
      const int column = label.upward ? label.column : label.column + i;
      if (row >= 0 && row < rows_ && column >= 0 && column < columns_) {
        cells_[static_cast<std::size_t>(row) * columns_ + column] = true;
      }
    }
  }

 private:
  int columns_;
  int rows_;
  std::vector<bool> cells_;
};

// Places tried around the one a text was drawn at: the same row first, then
// the rows next to it, each with small moves along it.
constexpr std::array<int, 7> kRowMoves{0, 1, -1, 2, -2, 3, -3};
constexpr std::array<int, 5> kColumnMoves{0, 1, -1, 2, -2};

std::wstring terminal_text(std::string_view bytes) {
  std::wstring text;
  for (const char c : bytes) {
    text.push_back(cell_glyph(static_cast<std::uint8_t>(c)));
  }
  return text;
}

struct Scale {
  double columns_per_px;
  double rows_per_px;
  int columns;
  int rows;
};

std::optional<TerminalLabel> place_horizontal(const Run& run, std::string_view bytes, int ideal_row,
                                              double center_column, const Scale& scale,
                                              const Occupied& occupied) {
  const int length = static_cast<int>(bytes.size());
  if (length > scale.columns) {
    return std::nullopt;
  }
  const int start = std::clamp(static_cast<int>(std::lround(center_column - length / 2.0)), 0,
                               scale.columns - length);
  for (const int dy : kRowMoves) {
    for (const int dx : kColumnMoves) {
      if (occupied.fits(ideal_row + dy, start + dx, length)) {
        return TerminalLabel{ideal_row + dy, start + dx, false, terminal_text(bytes), run.color};
      }
    }
  }
  return std::nullopt;
}

std::optional<TerminalLabel> place_upward(const Run& run, std::string_view bytes,
                                          const Scale& scale, const Occupied& occupied) {
  const int length = static_cast<int>(bytes.size());
  const int column =
      std::clamp(static_cast<int>((run.left + run.right + 1) / 2.0 * scale.columns_per_px), 0,
                 scale.columns - 1);
  const double center_row = (run.top + run.bottom + 1) / 2.0 * scale.rows_per_px;
  // The first letter at the bottom of the letters centred where the text was.
  const int foot = static_cast<int>(std::lround(center_row + length / 2.0 - 0.5));
  for (const int dy : kRowMoves) {
    for (const int dx : {0, 1, -1}) {
      if (occupied.fits_upward(foot + dy, column + dx, length)) {
        return TerminalLabel{foot + dy, column + dx, true, terminal_text(bytes), run.color};
      }
    }
  }
  // Too few rows: horizontally, above where its upper end was drawn, from
  // its column on.
  const int above = static_cast<int>(std::floor(run.top * scale.rows_per_px)) - 1;
  for (int row = above; row >= 0 && row >= above - 3; --row) {
    for (const int dx : kColumnMoves) {
      const int start = std::max(0, column + dx);
      if (occupied.fits(row, start, length)) {
        return TerminalLabel{row, start, false, terminal_text(bytes), run.color};
      }
    }
  }
  return place_horizontal(run, bytes, std::max(above, 0), column + length / 2.0, scale, occupied);
}

// The markers in the cells of their centres, one a cell (the last drawn
// there), none in a cell that text holds or in the background colour; and
// the markers shown, whose pixels are no dots.
std::vector<TerminalMarker> place_markers(const VideoFrame& frame, const Scale& scale,
                                          const Occupied& occupied,
                                          std::vector<PointMarker>& shown) {
  std::vector<int> at(static_cast<std::size_t>(scale.columns) * scale.rows, -1);
  std::vector<TerminalMarker> markers;
  for (const PointMarker& marker : frame.point_markers) {
    if (marker.color == 0) {
      continue;
    }
    const int row = picture_cell_of(marker.y, scale.rows, frame.height_px);
    const int column = picture_cell_of(marker.x, scale.columns, frame.width_px);
    if (occupied.taken(row, column)) {
      continue;
    }
    shown.push_back(marker);
    int& index = at[static_cast<std::size_t>(row) * scale.columns + column];
    if (index >= 0) {
      markers[static_cast<std::size_t>(index)].color = marker.color;
      continue;
    }
    index = static_cast<int>(markers.size());
    markers.push_back({row, column, marker.color});
  }
  return markers;
}

// The fine grid lines that crowd: walking each direction from its low end,
// a fine line is kept where its cell (the column of an upright line, the row
// of a level one) stands at least two cells from every line kept so far and
// from every line that is not fine (the major grid, the frame); the others
// are left out, so that the minor grid of a log axis never fills the cells
// between its decades with dots.
std::vector<GridLine> crowded_fine_lines(const VideoFrame& frame, const Scale& scale) {
  std::vector<GridLine> left_out;
  for (const bool upright : {true, false}) {
    const auto runs = [upright](const GridLine& line) {
      return upright ? line.x1 == line.x2 && line.y1 != line.y2
                     : line.y1 == line.y2 && line.x1 != line.x2;
    };
    const auto cell_of = [&](const GridLine& line) {
      return upright ? picture_cell_of(line.x1, scale.columns, frame.width_px)
                     : picture_cell_of(line.y1, scale.rows, frame.height_px);
    };
    std::set<int> kept;
    std::vector<const GridLine*> fine;
    for (const GridLine& line : frame.grid_lines) {
      if (!runs(line) || line.color == 0) {
        continue;
      }
      if (line.fine) {
        fine.push_back(&line);
      } else {
        kept.insert(cell_of(line));
      }
    }
    std::stable_sort(fine.begin(), fine.end(), [upright](const GridLine* a, const GridLine* b) {
      return upright ? a->x1 < b->x1 : a->y1 > b->y1;
    });
    for (const GridLine* line : fine) {
      const int cell = cell_of(*line);
      const auto above = kept.lower_bound(cell);
      const bool apart = (above == kept.end() || *above - cell >= 2) &&
                         (above == kept.begin() || cell - *std::prev(above) >= 2);
      if (apart) {
        kept.insert(cell);
      } else {
        left_out.push_back(*line);
      }
    }
  }
  return left_out;
}

}  // namespace

TextOverDots text_over_dots(const VideoFrame& frame, int columns, int rows) {
  TextOverDots out;
  out.columns = columns;
  out.rows = rows;
  if (!frame.graphics || frame.width_px <= 0 || frame.height_px <= 0 || columns <= 0 || rows <= 0) {
    out.dots = braille_picture(frame, columns, rows);
    return out;
  }
  const Scale scale{static_cast<double>(columns) / frame.width_px,
                    static_cast<double>(rows) / frame.height_px, columns, rows};
  std::vector<Run> runs = runs_of(frame.text_glyphs);
  // What was drawn last lies on top: it gets its place first; upward text,
  // which may have to move to a row of its own, comes after the rest.
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
    return a.upward != b.upward ? !a.upward : a.drawn > b.drawn;
  });
  Occupied occupied(columns, rows);
  for (const Run& run : runs) {
    const std::size_t first = run.bytes.find_first_not_of(" \xff", 0);
    if (first == std::string::npos || std::all_of(run.bytes.begin(), run.bytes.end(), blank)) {
      continue;
    }
    const std::size_t last = run.bytes.find_last_not_of(" \xff");
    const std::string_view bytes = std::string_view(run.bytes).substr(first, last - first + 1);
    std::optional<TerminalLabel> label;
    if (run.upward) {
      label = place_upward(run, bytes, scale, occupied);
    } else {
      // The cells of the shown characters, blanks at the ends left out.
      const int glyph_px = (run.right - run.left + 1) / static_cast<int>(run.bytes.size());
      const double left = run.left + static_cast<double>(first) * glyph_px;
      const double right = left + static_cast<double>(bytes.size()) * glyph_px;
      const int row = std::clamp(
          static_cast<int>((run.top + run.bottom + 1) / 2.0 * scale.rows_per_px), 0, rows - 1);
      label = place_horizontal(run, bytes, row, (left + right) / 2.0 * scale.columns_per_px, scale,
                               occupied);
    }
    if (!label) {
      continue;
    }
    occupied.take(*label);
    out.labels.push_back(*label);
  }
  std::vector<PointMarker> shown;
  out.markers = place_markers(frame, scale, occupied, shown);
  out.dots = braille_picture(frame, columns, rows, shown, crowded_fine_lines(frame, scale));
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (occupied.taken(row, column)) {
        out.dots[static_cast<std::size_t>(row) * columns + column].dots = 0;
      }
    }
  }
  for (const TerminalMarker& marker : out.markers) {
    out.dots[static_cast<std::size_t>(marker.row) * columns + marker.column].dots = 0;
  }
  return out;
}
