// The data file (.VNT) as text and back: a 23-line header of values, each
// followed by a tab and a note that names it, then one line per point.
// Reading takes the bytes as they are on disk (CR LF or LF line ends, Ctrl+Z
// ends the text) and scans them as the C library's formatted input does;
// writing gives the bytes that Save writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codes.h"
#include "core/records.h"
#include "core/text_scanner.h"

// The first field of a data file.
inline constexpr std::array<char, 5> data_file_signature{'V', 'A', 'N', 'T', '\0'};
// A title holds at most this many characters, the first field as many as the
// program's text buffer holds.
inline constexpr std::size_t kDataFileTitleLength = 69;
inline constexpr std::size_t kDataFileFirstFieldLength = 81;

struct DataFileAxis {
  float scale_min = 0.0F;
  float scale_max = 0.0F;
  float scale_factor = 1.0F;
  float tick_interval = 0.0F;
};

// One piece of work, as a data file holds it.
struct DataFileRecord {
  // In the order of lines 2 to 7. Written up to their first NUL, at most
  // kDataFileTitleLength characters each.
  std::string main_title;
  std::string subtitle;
  std::string x_axis_title;
  std::string y_axis_title;
  std::string x_scale_title;
  std::string y_scale_title;
  FitType fit_type = FIT_LINEAR;
  std::uint8_t poly_degree = 2;
  PlotSettings plot;
  DataFileAxis x_axis;
  DataFileAxis y_axis;
  DataSet data;
};

enum class DataFileRefusal : std::uint8_t {
  kNone,
  kSignature,   // the first field does not begin with the signature
  kPointCount,  // the number of points is below 0 or above kMaxPoints
};

// A value the reader could not read, or the reason of a refusal.
struct DataFileProblem {
  std::size_t line = 0;  // 1-based
  std::string message;
};

struct DataFileReading {
  DataFileRefusal refusal = DataFileRefusal::kNone;
  // Line 1 up to its first tab or line end, at most
  // kDataFileFirstFieldLength characters.
  std::string first_field;
  // The work read (unless refused): each value the file supplies replaces
  // the one of the record the reader started from; the titles are empty
  // where the file has none, the points 0 where it has none.
  DataFileRecord record;
  // The number of points as the file writes it, before any narrowing.
  long count_in_file = 0;
  // The first value that did not read (the file ends in its header, a value
  // that is not a number, missing points), or else the reason of a refusal.
  std::optional<DataFileProblem> problem;
  // The points as the text writes them, in doubles.
  std::vector<double> exact_x;
  std::vector<double> exact_y;
};

// The first field of the text begins with the signature, in any case.
bool has_data_file_signature(std::string_view bytes);

// Reads a data file over `previous`, whose values stay where the file has
// none. A plot type that is not a kind of fit reads as FIT_NONE, a
// polynomial degree outside 0 to 9 as 9. The bytes are read only as far as
// the last point (or a refusal) and in bounded memory: what follows is never
// looked at.
DataFileReading read_data_file(std::string_view bytes, const DataFileRecord& previous);
// The same from `bytes`, read a block at a time as the reading needs them.
DataFileReading read_data_file(const TextSource& bytes, const DataFileRecord& previous);

// The bytes of the file, CR LF line ends: the header with the titles as
// "%.69s", integers as "%d", reals as "%.7g", then "%.7g\t%.7g" per point.
std::string write_data_file(const DataFileRecord& record);
