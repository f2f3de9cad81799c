// The framed table of points on the left half of the main menu, and the
// point editor that walks it cell by cell.
#include "data/data_table.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "console/field_numbers.h"
#include "console/line_editor.h"
#include "platform/gfx/gfx.h"
#include "state/state.h"

namespace {

// Rows and columns of the screen, from 1.
constexpr std::int16_t kFrameTop = 7;
constexpr std::int16_t kFrameBottom = 23;
constexpr std::int16_t kFrameLeft = 4;
constexpr std::int16_t kFrameRight = 38;
constexpr std::int16_t kPromptRow = 8;
constexpr std::int16_t kValuesTop = 10;
constexpr std::int16_t kValuesBottom = 22;
constexpr std::int16_t kInsideLeft = 5;
constexpr std::int16_t kInsideRight = 37;
// Each point takes a value row and the row above it, and one more row closes the last cell box: 2
// * 6 + 1 = 13 rows, 10 to 22.
constexpr int kViewPoints = 6;

// Equals the 14 characters of a printed value and the space between the sides of a cell box.
constexpr std::int16_t kCellWidth = 14;
constexpr std::int16_t kCellMaxLength = 20;

// Code page 437 single-line box characters.
constexpr std::string_view kTopBorder =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr std::string_view kEmptyLine = "\xB3                                 \xB3";
constexpr std::string_view kSeparator =
    "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  X  \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  Y  "
    "\xC4\xC4\xC4\xB4";
constexpr std::string_view kBottomBorder =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";
constexpr std::string_view kBoxTop =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr std::string_view kBoxBottom =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";
constexpr std::string_view kBoxSide = "\xB3";

void full_screen_window() { gfx_set_text_window(1, 1, 25, 80); }

// Positions count from the corner of the current text window, so screen coordinates are right here
// only while the full-screen window is set.
void write_at(std::int16_t row, std::int16_t column, std::string_view text) {
  gfx_set_text_position(row, column);
  gfx_out_text(text);
}

// Where the editor stands: the current point n (from 1), the column c
// (1 = X, 2 = Y) and the first point shown.
struct EditorState {
  int n = 1;
  int c = 1;
  int top = 1;
  // Ends the loop in edit_data_points; last_event then still holds what ended it, except after
  // Enter on the last cell, which leaves EVENT_NONE.
  bool done = false;
};

float& cell(float* x, float* y, const EditorState& s) { return s.c == 1 ? x[s.n - 1] : y[s.n - 1]; }

void show_prompt(int n) {
  // Besides removing the old prompt this sets the full-screen window, which the write_at below
  // relies on.
  clear_point_prompt();
  auto& text = app_state.scratch_text;
  std::snprintf(text.data(), text.size(), "Data Point #%d = ", n);
  write_at(kPromptRow, kInsideLeft, text.data());
}

// A left click becomes the move it stands for; a click that is not the
// editor's own ends it and stays in last_event for the menu.
void translate_click(EditorState& s, int count) {
  std::uint16_t buttons = 0;
  mouse_get_state(&buttons, &app_state.mouse_x, &app_state.mouse_y);
  const CellPosition at = mouse_pixel_to_cell(app_state.mouse_x, app_state.mouse_y);
  app_state.mouse_row = at.row;
  app_state.mouse_column = at.column;
  const int row = at.row;
  const int column = at.column;
  EventCode& event = app_state.last_event;
  // The order decides the corners: the prompt and bottom rows are tested before the side columns,
  // so row 8, column 4 means up, not left, and row 23, column 38 means Ctrl+End, not right.
  if (column > kFrameRight) {
    s.done = true;
  } else if (row == kPromptRow) {
    event = column == 9 ? EVENT_CTRL_HOME : EVENT_UP;
  } else if (row == kFrameBottom) {
    event = column == kFrameRight ? EVENT_CTRL_END : EVENT_DOWN;
  } else if (column == kFrameLeft) {
    event = EVENT_LEFT;
  } else if (column == kFrameRight) {
    event = EVENT_RIGHT;
  } else if (row >= kValuesTop && row <= kValuesBottom && column >= kInsideLeft &&
             column <= kInsideRight) {
    // Two rows belong to a point: with top 3, rows 12 and 13 both give point 4. Row 22 gives top +
    // 6, one past the view if there is such a point, and bring_into_range then scrolls by one.
    s.n = std::min(count, s.top + (row - kValuesTop) / 2);
    // Columns 5 to 20 give X and 21 to 36 give Y; column 37 would give 3, hence the limit.
    s.c = std::min(2, (column - kInsideLeft) / 16 + 1);
    event = EVENT_NONE;
  } else {
    s.done = true;
  }
}

void act_on_event(EditorState& s, int count) {
  EventCode& event = app_state.last_event;
  switch (event) {
    case EVENT_NONE:
      break;
    case EVENT_TAB:
    case EVENT_SHIFT_TAB:
      s.c = s.c == 1 ? 2 : 1;
      break;
    case EVENT_ENTER:
      // This test must come first: it leaves the last branch only points below count, so the step
      // to the next point stays within the arrays.
      if (s.n == count && s.c == 2) {
        s.done = true;
        event = EVENT_NONE;
      } else if (s.c == 1) {
        s.c = 2;
      } else {
        s.c = 1;
        ++s.n;
      }
      break;
    case EVENT_HOME:
      s.c = 1;
      break;
    case EVENT_END:
      s.c = 2;
      break;
    case EVENT_UP:
      s.n = std::max(1, s.n - 1);
      break;
    case EVENT_DOWN:
      s.n = std::min(count, s.n + 1);
      break;
    case EVENT_LEFT:
      s.c = std::max(1, s.c - 1);
      break;
    case EVENT_RIGHT:
      s.c = std::min(2, s.c + 1);
      break;
    case EVENT_PGUP:
      s.top = std::max(1, s.top - kViewPoints);
      s.n = s.top;
      break;
    case EVENT_PGDN:
      s.top += kViewPoints;
      // The point is set before top is cut back, so it lands on the new page's start: with 20
      // points and top 13, n becomes 19 and top 15. With 4 points top falls to -1, and
      // bring_into_range raises it to 1.
      s.n = std::min(count, s.top);
      s.top = std::min(s.top, count - (kViewPoints - 1));
      break;
    case EVENT_CTRL_HOME:
      s.n = 1;
      s.c = 1;
      break;
    case EVENT_CTRL_END:
      s.n = count;
      break;
    default:
      s.done = true;
      break;
  }
}

// The current point is always one of the six shown.
void bring_into_range(EditorState& s, int count) {
  s.n = std::min(s.n, count);
  s.c = std::min(s.c, 2);
  s.n = std::max(s.n, 1);
  s.c = std::max(s.c, 1);
  s.top = std::max(s.top, 1);
  // Scrolls no further than needed: with top 2, point 9 moves top to 4, showing 4 to 9.
  if (s.n < s.top) {
    s.top = s.n;
  }
  if (s.n - (kViewPoints - 1) > s.top) {
    s.top = s.n - (kViewPoints - 1);
  }
}

void edit_current_cell(float* x, float* y, const EditorState& s) {
  show_prompt(s.n);
  auto& text = app_state.scratch_text;
  std::snprintf(text.data(), text.size(), "%.7g", static_cast<double>(cell(x, y, s)));
  edit_line(text.data(), text.data(), kCellWidth, kCellMaxLength, &app_state.last_event);
  // Stored before the loop looks at the event, so the text edit_line leaves is kept whichever key
  // or click ended the edit.
  cell(x, y, s) = field_real(text.data());
}

}  // namespace

void draw_data_table_frame() {
  gfx_set_text_window(kFrameTop, kFrameLeft, kFrameBottom, kFrameRight);
  gfx_clear_screen(GFX_CLEAR_WINDOW);
  gfx_set_text_position(1, 1);
  gfx_out_text(kTopBorder);
  gfx_set_text_position(2, 1);
  gfx_out_text(kEmptyLine);
  gfx_set_text_position(3, 1);
  gfx_out_text(kSeparator);
  for (std::int16_t line = 4; line <= 16; ++line) {
    gfx_set_text_position(line, 1);
    gfx_out_text(kEmptyLine);
  }
  gfx_set_text_position(17, 1);
  gfx_out_text(kBottomBorder);
  full_screen_window();
}

void show_data_table(const float* x, const float* y, std::uint16_t count, std::int16_t top) {
  gfx_set_text_window(kValuesTop, kInsideLeft, kValuesBottom, kInsideRight);
  gfx_clear_screen(GFX_CLEAR_WINDOW);
  auto& text = app_state.scratch_text;
  const int last = std::min<int>(count, top + kViewPoints - 1);
  for (int p = std::max<int>(top, 1); p <= last; ++p) {
    // With the start at screen column 6, X fills columns 6 to 19 and Y 22 to 35, exactly the
    // insides of the two cell boxes.
    std::snprintf(text.data(), text.size(), "%14.7g  %14.7g", static_cast<double>(x[p - 1]),
                  static_cast<double>(y[p - 1]));
    // Row 11 + 2 (p - top) and column 6 of the screen.
    gfx_set_text_position(static_cast<std::int16_t>(2 + 2 * (p - top)), 2);
    gfx_out_text(text.data());
  }
  full_screen_window();
}

void draw_cell_box(std::int16_t view_row, std::int16_t column) {
  const auto left = static_cast<std::int16_t>(column == 1 ? kInsideLeft : 21);
  const auto right = static_cast<std::int16_t>(left + 15);
  // View rows count from 1: row 3 gives a box on screen rows 14 to 16 around the value on row 15.
  // The borders fall on the blank rows between values, so they overwrite no number.
  const auto top = static_cast<std::int16_t>(8 + 2 * view_row);
  full_screen_window();
  write_at(top, left, kBoxTop);
  write_at(static_cast<std::int16_t>(top + 1), left, kBoxSide);
  write_at(static_cast<std::int16_t>(top + 1), right, kBoxSide);
  write_at(static_cast<std::int16_t>(top + 2), left, kBoxBottom);
}

void clear_point_prompt() {
  gfx_set_text_window(kPromptRow, kInsideLeft, kPromptRow, kInsideRight);
  gfx_clear_screen(GFX_CLEAR_WINDOW);
  full_screen_window();
}

// Each pass edits one cell, turns the event that ended the edit into a move, and redraws. The
// values are changed directly in the caller's arrays.
void edit_data_points(float* x, float* y, std::uint16_t count) {
  if (count == 0) {
    return;  // nothing to edit; the menu does not start the editor then
  }
  EditorState s;
  show_data_table(x, y, count, 1);
  draw_cell_box(1, 1);
  while (!s.done) {
    edit_current_cell(x, y, s);
    if (app_state.last_event == EVENT_LEFT_CLICK) {
      translate_click(s, count);
    }
    // A click outside the editor has set done by now; skipping the move leaves that click in
    // last_event.
    if (!s.done) {
      act_on_event(s, count);
    }
    bring_into_range(s, count);
    // Clearing the value area also removes the old cell box, so the new one must be drawn
    // afterwards; on the last pass none is drawn.
    show_data_table(x, y, count, static_cast<std::int16_t>(s.top));
    if (s.done) {
      clear_point_prompt();
    } else {
      draw_cell_box(static_cast<std::int16_t>(s.n - s.top + 1), static_cast<std::int16_t>(s.c));
    }
  }
}
