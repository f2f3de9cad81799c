/*
 * Turns a file handed over by name and bytes into one the program can store, or into a refusal
 * with a message. The name is made storable first, so even a refused file carries its cleaned
 * name. Content then decides the path: data files and PCX images pass through byte for byte, and
 * other input is read as x-y pairs and rewritten as a data file.
 */
#include "host/web/web_files.h"

#include <cstdint>

#include "core/data_file.h"
#include "core/limits.h"
#include "core/pairs_reader.h"

namespace {

// A PCX header: 128 bytes, manufacturer 10, a version up to 5, run-length
// encoding, 1, 2, 4 or 8 bits a pixel. (A text that starts with a line feed
// has the manufacturer's byte too.)
bool looks_like_pcx(std::string_view bytes) {
  constexpr std::size_t kHeaderBytes = 128;
  if (bytes.size() < kHeaderBytes) {
    return false;
  }
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t bits = byte(3);
  return byte(0) == 10 && byte(1) <= 5 && byte(2) == 1 &&
         (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

bool refused_in_name(char c) {
  // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and be
  // refused as control characters.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?';
}

// NAME.CSV and NAME become NAME.VNT.
std::string data_file_name(const std::string& name) {
  // Only the last extension goes: A.B.CSV becomes A.B.VNT.
  const std::size_t stop = name.rfind('.');
  const std::string base = stop == std::string::npos || stop == 0 ? name : name.substr(0, stop);
  return base + ".VNT";
}

std::string lines_note(std::size_t count) {
  return std::to_string(count) +
         (count == 1 ? " line that is not an x-y pair was" : " lines that are not x-y pairs were") +
         " left out";
}

}  // namespace

std::string folder_file_name(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    if (refused_in_name(c)) {
      c = '_';
    }
  }
  if (result.empty()) {
    return "_";
  }
  // Only the first dot is replaced, so ".." becomes "_.".
  if (result.front() == '.') {
    result.front() = '_';
  }
  return result;
}

WebImport import_file(std::string_view name, std::string_view bytes) {
  WebImport result;
  result.name = folder_file_name(name);
  if (has_data_file_signature(bytes) || looks_like_pcx(bytes)) {
    result.accepted = true;
    result.bytes = std::string(bytes);
    return result;
  }
  const PairText pairs = read_pairs(bytes);
  if (pairs.x.empty()) {
    result.message = "is neither a data file, a PCX image nor a text of x-y pairs";
    return result;
  }
  if (pairs.x.size() > kMaxPoints) {
    result.message = "holds " + std::to_string(pairs.x.size()) + " x-y pairs; the program holds " +
                     std::to_string(kMaxPoints) + " at most";
    return result;
  }
  DataFileRecord record;
  // The count narrows to 16 bits here, so the limit check must come first and kMaxPoints must not
  // exceed 65535.
  record.data.point_count = static_cast<std::uint16_t>(pairs.x.size());
  record.data.x_values.assign(pairs.x.begin(), pairs.x.end());
  record.data.y_values.assign(pairs.y.begin(), pairs.y.end());
  result.accepted = true;
  result.name = data_file_name(result.name);
  result.bytes = write_data_file(record);
  // An accepted file can carry a message too, so callers must test accepted, not an empty message.
  if (pairs.skipped_lines > 0) {
    result.message = lines_note(pairs.skipped_lines);
  }
  return result;
}
