/*
 * Turns a file handed over in parts into one the program can open. begin() picks the route from
 * the first bytes and the stated size: data files and PCX images are kept byte for byte, and other
 * content is read as lines of x-y pairs and rewritten as a data file. The order is begin(), then
 * add() until it returns false or the input ends, then finish(), which moves the result out and
 * gives the reason for a refusal. import_file() runs the whole sequence on bytes already in
 * memory.
 */
#include "host/web/web_files.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/data_file.h"
#include "core/limits.h"
#include "core/utf8.h"
#include "platform/cp437.h"

namespace {

// A PCX header: 128 bytes, manufacturer 10, a version up to 5, run-length
// encoding, 1, 2, 4 or 8 bits a pixel. (A text that starts with a line feed
// has the manufacturer's byte too.)
bool looks_like_pcx(std::string_view bytes) {
  constexpr std::size_t kHeaderBytes = 128;
  if (bytes.size() < kHeaderBytes) {
    return false;
  }
  // Unsigned values matter here: where char is signed, a byte such as 0x80 would be negative and
  // pass the version test.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t bits = byte(3);
  return byte(0) == 10 && byte(1) <= 5 && byte(2) == 1 &&
         (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

bool refused_in_name(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?';
}

// The name without its extension, if it has one ("NAME.CSV", "NAME." and
// "NAME" give "NAME").
std::string base_name(const std::string& name) {
  // A dot in first place starts no extension, so ".CSV" stays whole instead of becoming an empty
  // name.
  const std::size_t stop = name.rfind('.');
  return stop == std::string::npos || stop == 0 ? name : name.substr(0, stop);
}

bool has_extension(const std::string& name) {
  const std::size_t stop = name.rfind('.');
  return stop != std::string::npos && stop != 0 && stop + 1 < name.size();
}

// A size as people read it: "900 bytes", "47 KB", "1.5 MB", "100 MB".
std::string size_text(std::uint64_t bytes) {
  constexpr double kKilo = 1024.0;
  char text[32];
  const auto value = static_cast<double>(bytes);
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else if (value < kKilo * kKilo) {
    std::snprintf(text, sizeof text, "%.0f KB", value / kKilo);
  } else {
    const double megabytes = value / (kKilo * kKilo);
    // One decimal below 10 MB, none from there on: 1572864 bytes give "1.5 MB". Even the largest
    // 64-bit size fits in the 32 characters.
    std::snprintf(text, sizeof text, megabytes < 10 ? "%.1f MB" : "%.0f MB", megabytes);
  }
  return text;
}

std::string lines_note(std::size_t count) {
  return std::to_string(count) +
         (count == 1 ? " line that is not an x-y pair was" : " lines that are not x-y pairs were") +
         " left out";
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// Measures the limit instead of stating it: a record with its fields filled to print long is
// written once by write_data_file(), and the length is kept for later calls. A change to the file
// format thus moves the limit with it.
std::uint64_t largest_data_file_bytes() {
  static const std::uint64_t largest = [] {
    DataFileRecord record;
    const std::string title(kDataFileTitleLength, 'W');
    for (std::string* field :
         {&record.main_title, &record.subtitle, &record.x_axis_title, &record.y_axis_title,
          &record.x_scale_title, &record.y_scale_title}) {
      *field = title;
    }
    record.fit_type = FIT_BEST;
    record.poly_degree = 255;
    // The 16-bit value that prints longest, six characters with its sign.
    record.plot = {-32768, -32768, -32768, -32768, -32768};
    // The longest a float prints with "%.7g": a sign, 7 digits, an exponent.
    constexpr float kLongest = -1.175494e-38F;
    record.x_axis = {kLongest, kLongest, kLongest, kLongest};
    record.y_axis = record.x_axis;
    record.data.point_count = kMaxPoints;
    record.data.x_values.assign(kMaxPoints, kLongest);
    record.data.y_values.assign(kMaxPoints, kLongest);
    const std::string text = write_data_file(record);
    std::uint64_t line_ends = 0;
    for (const char c : text) {
      // Each line feed counts twice, because a file whose lines end in carriage return and line
      // feed is one byte longer per line.
      line_ends += c == '\n' ? 1 : 0;
    }
    return text.size() + line_ends;
  }();
  return largest;
}

std::string folder_file_name(std::string_view name) {
  std::string result;
  while (!name.empty()) {
    const auto byte = static_cast<unsigned char>(name.front());
    if (byte < 0x80) {
      result.push_back(refused_in_name(name.front()) ? '_' : name.front());
      name.remove_prefix(1);
      continue;
    }
    // A valid multi-byte character becomes one underscore, while a malformed sequence gives one
    // for each byte dropped. At least one byte goes each time, so the loop ends.
    const Utf8Character character = decode_utf8(name);
    name.remove_prefix(character.status == Utf8Status::kValid ? character.length : 1);
    result.push_back('_');
  }
  if (result.empty()) {
    return "_";
  }
  // No name starts with a dot after this, so ".csv" becomes "_csv", which counts as having no
  // extension.
  if (result.front() == '.') {
    result.front() = '_';
  }
  return result;
}

// Resets what an earlier import left, so one importer can serve several files in turn. `head` must
// hold at least 128 bytes of a PCX image for it to be recognised. On false there is nothing to
// add, but finish() still returns the message.
bool WebImporter::begin(std::string_view name, std::string_view head, std::uint64_t size) {
  result_ = WebImport{};
  result_.name = folder_file_name(name);
  bytes_.clear();
  pairs_ = PairText{};
  at_start_ = true;
  too_many_ = false;
  const bool data_file = has_data_file_signature(head);
  if (data_file || looks_like_pcx(head)) {
    const std::uint64_t largest = data_file ? largest_data_file_bytes() : kLargestPcxBytes;
    if (size > largest) {
      kind_ = Kind::kRefused;
      result_.message = "is " + size_text(size) + ", more than " +
                        (data_file ? "a data file" : "a PCX image") + " of the program can be (" +
                        size_text(largest) + ")";
      return false;
    }
    kind_ = Kind::kAsItIs;
    largest_ = largest;
    // Retrieve and Retrieve-PCX add the extension that a name lacks.
    if (!has_extension(result_.name)) {
      result_.name = base_name(result_.name) + (data_file ? ".VNT" : ".PCX");
    }
    return true;
  }
  // An empty file comes this way too; finish() then refuses it because no pair was read.
  if (size > kLargestPairsTextBytes) {
    kind_ = Kind::kRefused;
    result_.message = "is " + size_text(size) + "; a text of x-y pairs is read up to " +
                      size_text(kLargestPairsTextBytes);
    return false;
  }
  kind_ = Kind::kPairs;
  result_.name = base_name(result_.name) + ".VNT";
  return true;
}

void WebImporter::add_lines(std::string_view lines) {
  // add() passes on whole lines only, so the first call holds the complete mark even if the parts
  // split it.
  if (at_start_ && lines.starts_with(kByteOrderMark)) {
    lines.remove_prefix(kByteOrderMark.size());
  }
  at_start_ = false;
  append_pairs(pairs_, read_pair_lines(lines));
  if (pairs_.x.size() > kMaxPoints) {
    // The flag stays set until the next begin(), so dropping the pairs to free memory can't make
    // the text look acceptable later.
    too_many_ = true;
    pairs_ = PairText{};
  }
}

bool WebImporter::add(std::string_view part) {
  switch (kind_) {
    case Kind::kRefused:
      return false;
    case Kind::kAsItIs: {
      // The largest size taken holds for what is read too: a file that grew
      // since it was told is cut there and refused.
      const std::uint64_t room =
          largest_ + 1 - std::min<std::uint64_t>(bytes_.size(), largest_ + 1);
      bytes_.append(
          part.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(part.size(), room))));
      return bytes_.size() <= largest_;
    }
    case Kind::kPairs: {
      bytes_.append(part);
      // Only text up to the last line feed is parsed; the unfinished line stays in the buffer
      // until a later part completes it, so a number cut between two parts is never read as two.
      const std::size_t end = bytes_.rfind('\n');
      if (end != std::string::npos) {
        add_lines(std::string_view(bytes_).substr(0, end + 1));
        bytes_.erase(0, end + 1);
      }
      return !too_many_ && bytes_.size() <= kLargestPairsTextBytes;
    }
  }
  return false;
}

WebImport WebImporter::finish() {
  WebImport result = std::move(result_);
  result_ = WebImport{};
  switch (kind_) {
    case Kind::kRefused:
      return result;
    case Kind::kAsItIs:
      if (bytes_.size() > largest_) {
        result.message = "grew while it was read, past the largest the program takes";
        return result;
      }
      result.accepted = true;
      result.bytes = std::move(bytes_);
      return result;
    case Kind::kPairs:
      break;
  }
  // The last line may lack a line feed, in which case add() has left it in the buffer.
  if (!too_many_ && !bytes_.empty()) {
    add_lines(bytes_);
  }
  bytes_.clear();
  if (too_many_) {
    result.message = "holds more than " + std::to_string(kMaxPoints) +
                     " x-y pairs; the program holds " + std::to_string(kMaxPoints) + " at most";
    return result;
  }
  if (pairs_.x.empty()) {
    result.message = "is neither a data file, a PCX image nor a text of x-y pairs";
    return result;
  }
  DataFileRecord record;
  // The count is at most kMaxPoints here, as larger ones returned above.
  record.data.point_count = static_cast<std::uint16_t>(pairs_.x.size());
  record.data.x_values.assign(pairs_.x.begin(), pairs_.x.end());
  record.data.y_values.assign(pairs_.y.begin(), pairs_.y.end());
  result.accepted = true;
  result.bytes = write_data_file(record);
  // An accepted file can carry a message too, so `accepted` tells success, not an empty message.
  if (pairs_.skipped_lines > 0) {
    result.message = lines_note(pairs_.skipped_lines);
  }
  pairs_ = PairText{};
  return result;
}

WebImport import_file(std::string_view name, std::string_view bytes) {
  constexpr std::size_t kHeadBytes = 128;
  WebImporter importer;
  if (importer.begin(name, bytes.substr(0, kHeadBytes), bytes.size())) {
    // The return value can be ignored, since finish() reports the same refusal from the importer's
    // state.
    importer.add(bytes);
  }
  return importer.finish();
}
