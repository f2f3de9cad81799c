// A graphics frame in terminal cells for terminals that show no pictures:
// the text that the platform wrote on the screen (VideoFrame::text_glyphs)
// as terminal characters in the cells where it falls, everything else
// (frame, ticks, grid, markers, curve) as braille dots around it. The picture
// fills the terminal: at 80 columns each of the mode's 80 text columns is one
// terminal column, wider terminals spread them; the mode's text rows share
// the terminal's rows, and labels that would meet move to the nearest free
// place, so that none overwrites another.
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

struct TextOverDots {
  int columns = 0;
  int rows = 0;
  std::vector<BrailleCell> dots;  // columns x rows; none where a label is
  std::vector<TerminalLabel> labels;
};

// Upward text shows upward when its letters find a free column of cells one
// above another near where it was drawn; where the rows are too few, it
// shows horizontally just above where its upper end was drawn.
TextOverDots text_over_dots(const VideoFrame& frame, int columns, int rows);
