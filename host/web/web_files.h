// Files the page opens (by its button or dropped on it), as they go into the
// program's folder: a data file (.VNT) or a PCX image as it is, a text of
// x-y pairs as the data file of those points, which the file picker then
// lists and Retrieve reads. A file too big to be one of these is refused by
// its size before it is read, and a text of pairs is read in parts, only as
// far as the program can hold its pairs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/pairs_reader.h"

struct WebImport {
  bool accepted = false;
  std::string name;   // the name in the folder
  std::string bytes;  // what goes into the file
  // Why the file was refused, or what was left out of it.
  std::string message;
};

// The largest files taken: a data file as large as the program writes one
// (1500 points of the longest numbers, every title full, CR LF line ends as
// DOS writes them); a PCX image as large as one of the largest screen's size
// can be (720x480 at 8 bits a pixel, every byte a run of its own, with the
// palette of 256 colours); a text of pairs of up to 16 MB.
std::uint64_t largest_data_file_bytes();
inline constexpr std::uint64_t kLargestPcxBytes = 128 + 2 * 720 * 480 + 769;
inline constexpr std::uint64_t kLargestPairsTextBytes = 16 * 1024 * 1024;

// A name the program can open: the file's own, with the characters a DOS
// name cannot hold (separators, a drive's colon, wildcards, control codes)
// and a leading full stop replaced by "_", and each character outside ASCII
// by "_" (the program's names are bytes of code page 437, shown as such).
std::string folder_file_name(std::string_view name);

// One file taken in: begin() with its name, first bytes (128 or all of a
// shorter file) and size; then, while it asks for them, the file's bytes in
// order, in parts of any size; then finish().
class WebImporter {
 public:
  // False when the file is refused by its first bytes or its size (finish()
  // then says why); nothing more need be read.
  bool begin(std::string_view name, std::string_view head, std::uint64_t size);
  // The next bytes of the file; false once no more are wanted (a text that
  // holds more pairs than the program does).
  bool add(std::string_view part);
  WebImport finish();

 private:
  enum class Kind : std::uint8_t { kRefused, kAsItIs, kPairs };
  void add_lines(std::string_view lines);

  Kind kind_ = Kind::kRefused;
  std::uint64_t largest_ = 0;  // of a file taken as it is
  WebImport result_;
  std::string bytes_;  // a data file or image, or the unfinished last line of a text
  bool at_start_ = true;
  PairText pairs_;
  bool too_many_ = false;
};

// The whole of a file through a WebImporter.
WebImport import_file(std::string_view name, std::string_view bytes);
