// A graphics frame in terminal cells for terminals that show no pictures:
// the text that the platform wrote on the screen (VideoFrame::text_glyphs)
// as terminal characters in the cells where it falls, each point marker that
// the chart drew (VideoFrame::point_markers) as a marker character in the
// cell of its centre, everything else (frame, ticks, grid, curve) as braille
// dots around them (the minor grid of a log axis only where its lines stand
// at least two cells apart). The picture fills the terminal: at 80 columns each of
// the mode's 80 text columns is one terminal column, wider terminals spread
// them; the mode's text rows share the terminal's rows, and labels that
// would meet move to the nearest free place, so that none overwrites another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/screen_map.h"
#include "platform/video_output.h"

// A run of text in terminal cells: its first character's cell (0-based) and
// the characters, left to right, or for text drawn upward one above another
// reading upward (the first at the bottom, in `row`).
struct TerminalLabel {
  int row = 0;
  int column = 0;
  bool upward = false;
  std::wstring text;
  std::uint8_t color = 1;
  friend bool operator==(const TerminalLabel&, const TerminalLabel&) = default;
};

// The character of a point marker: a hollow square as the chart draws it,
// one that no pattern of dots can make, in the fonts of nearly every terminal.
inline constexpr wchar_t kMarkerGlyph = L'\u25A1';

// A point marker's cell (0-based) and colour.
struct TerminalMarker {
  int row = 0;
  int column = 0;
  std::uint8_t color = 1;
  friend bool operator==(const TerminalMarker&, const TerminalMarker&) = default;
};

struct TextOverDots {
  int columns = 0;
  int rows = 0;
  std::vector<BrailleCell> dots;  // columns x rows; none where a label or a marker is
  std::vector<TerminalLabel> labels;
  std::vector<TerminalMarker> markers;  // one a cell, none in a label's cell
};

// Upward text shows upward when its letters find a free column of cells one
// above another near where it was drawn; where the rows are too few, it
// shows horizontally just above where its upper end was drawn. Text keeps its
// cells: a marker whose centre falls in one shows as the dots of the rest of
// its box. The pixels of a marker shown are no dots, so that none of it reads
// as a stretch of curve beside its mark.
TextOverDots text_over_dots(const VideoFrame& frame, int columns, int rows);
