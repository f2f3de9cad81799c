// Text files of x-y pairs read in blocks of whole lines on several threads:
// each block is read by the core's pairs reader, and the blocks are put
// together in the order of the text (append_pairs), so that the pairs, the
// counts and every line number are those of reading the text whole. A
// regular file's blocks are read where they lie, all at once; standard
// input's in turn as they come. A line longer than kMaxLineBytes ends the
// reading with its number, as read_text_input does. The text is never held
// whole: only the blocks in flight.
#pragma once

#include <cstddef>
#include <string>

#include "core/pairs_reader.h"
#include "tools/batch/input/file_io.h"
#include "tools/batch/input/float_column.h"

namespace batch {

// What is kept of each pair: its numbers as the text writes them, or only
// as the 32-bit floats that the menu's solver holds.
enum class PairValues { kDoubles, kFloats };

struct PairReading {
  // The counts and listings of the lines, and with kDoubles the pairs.
  PairText pairs;
  // With kFloats: the points, and the values a float could not hold (finite
  // ones it holds as infinite, others not 0 that it holds as 0).
  FloatColumn x;
  FloatColumn y;
  std::size_t beyond_floats = 0;
  std::size_t below_floats = 0;
};

// Reads the pairs of `input`, of which `head` (its first bytes; `ended`
// when they are all of it) has been read already, on up to `threads`
// threads. False with the reason in `error`.
bool read_pairs_in_blocks(TextInput& input, std::string head, bool ended,
                          const PairColumns& columns, PairValues values, std::size_t threads,
                          PairReading& reading, std::string& error);

}  // namespace batch
