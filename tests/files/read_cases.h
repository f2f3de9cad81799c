// Inputs for the data file reader: every file of the fuzz corpus and of the
// fuzz regressions and, for the data files among them,
// variations line by line (cut, dropped, doubled, blank lines, other values
// and notes, other line ends). The same list in the same order on every run.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace read_cases {

// Lines 1 to 23 of a data file; the points follow.
inline constexpr std::size_t kHeaderLines = 23;

struct ReadCase {
  std::string name;  // printable, no tabs or line ends
  std::string bytes;
};

// Values put in place of a line's value or of its note: numbers in every
// form the scanning rules treat apart, and bytes they stop at.
inline const std::vector<std::string>& replacement_values() {
  static const std::vector<std::string> values{
      "",
      " ",
      "0",
      "-0",
      "+7",
      "-",
      "+",
      ".",
      "-.",
      "1.",
      ".5",
      "1e",
      "1e+",
      "1e-3",
      "1E5",
      "e5",
      "0x",
      "0x1A",
      "0X1p3",
      "0x1.8p1",
      "-0x",
      "inf",
      "-INF",
      "infinity",
      "infinit",
      "in",
      "nan",
      "NaN(12)",
      "na",
      "n",
      "1e99",
      "1e-50",
      "3.4028236e38",
      "99999999999999999999",
      "4294967299",
      "-4294967295",
      "4294968796",
      "65537",
      "32768",
      "-32769",
      "256",
      "-129",
      "1,5",
      "1 2",
      "1\t2",
      std::string(1, '\x1a'),
      "\r",
      std::string(1, '\0'),
      "abc",
      "  12  ",
      "1e5e3",
      "\xff\xfe",
      "0009",
      "+-1",
      "--1",
      std::string(100, '7'),
  };
  return values;
}

inline std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || c == '\\') {
      std::array<char, 8> escaped{};
      std::snprintf(escaped.data(), escaped.size(), "\\x%02x", byte);
      out += escaped.data();
    } else {
      out += c;
    }
  }
  return out;
}

inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a text, each with its line end.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
  }
  return text;
}

// The line without its line end, and the line end.
inline std::pair<std::string, std::string> split_line_end(const std::string& line) {
  std::size_t content = line.size();
  if (content > 0 && line[content - 1] == '\n') {
    --content;
    if (content > 0 && line[content - 1] == '\r') {
      --content;
    }
  }
  return {line.substr(0, content), line.substr(content)};
}

inline std::string replaced_all(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  out.append(text, start);
  return out;
}

inline void add_line_variations(const std::string& base, const std::string& text, bool with_values,
                                std::vector<ReadCase>& cases) {
  const std::vector<std::string> lines = lines_of(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string at = base + " " + std::to_string(i + 1);
    std::vector<std::string> changed = lines;
    changed.resize(i);
    cases.push_back({at + " cut before", joined(changed)});
    changed.push_back(lines[i].substr(0, lines[i].size() / 2));
    cases.push_back({at + " cut inside", joined(changed)});
    changed = lines;
    changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(i));
    cases.push_back({at + " dropped", joined(changed)});
    changed = lines;
    changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(i), lines[i]);
    cases.push_back({at + " doubled", joined(changed)});
    for (const char* blank : {"\r\n", "   \n"}) {
      changed = lines;
      changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(i), blank);
      cases.push_back({at + " after blank " + printable(blank), joined(changed)});
    }
    changed = lines;
    changed[i] = std::string(1, '\x1a') + lines[i];
    cases.push_back({at + " after Ctrl+Z", joined(changed)});
    if (!with_values) {
      continue;
    }
    // Each value in place of one line of each way of reading: a title, the
    // plot type, the degree, a 16-bit setting, a real, the count, the points.
    const bool value_line =
        i == 1 || i == 7 || i == 8 || i == 9 || i == 14 || i == 22 || i >= kHeaderLines;
    const auto [content, line_end] = split_line_end(lines[i]);
    const std::size_t tab = content.find('\t');
    const std::string value = content.substr(0, tab);
    const std::string note = tab == std::string::npos ? "" : content.substr(tab);
    // Notes matter on the point lines (the y value) and where a byte ends
    // the line or the file early.
    const bool point_line = i >= kHeaderLines;
    const auto& values = replacement_values();
    for (std::size_t v = 0; value_line && v < values.size(); ++v) {
      changed = lines;
      changed[i] = values[v] + note + line_end;
      cases.push_back({at + " value " + printable(values[v]), joined(changed)});
      const bool stops =
          values[v].find_first_of(std::string("\x1a\r\n\t\0", 5)) != std::string::npos;
      if (tab != std::string::npos && (point_line || stops || values[v].empty())) {
        changed[i] = value + "\t" + values[v] + line_end;
        cases.push_back({at + " note " + printable(values[v]), joined(changed)});
      }
    }
    // A line that is only a part of a number: what a failed number uses up
    // decides where the next line begins.
    for (const char* part :
         {"", "n", "na", "in", "inf", "infinit", "-", "+", ".", "0x", "1e", "1e+", "+-1", "abc"}) {
      changed = lines;
      changed[i] = part + line_end;
      cases.push_back({at + " line " + printable(part), joined(changed)});
    }
  }
}

inline bool has_signature(const std::string& bytes) {
  if (bytes.size() < 4) {
    return false;
  }
  std::string first = bytes.substr(0, 4);
  std::transform(first.begin(), first.end(), first.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return first == "VANT";
}

// Every case, named by the file (its path below tests/fuzz/corpus, without
// data_file/, or below tests/fuzz for the regressions) and, for a
// variation, the line and what changed. `source_root` is the repository.
inline std::vector<ReadCase> all_cases(const std::filesystem::path& source_root) {
  const std::filesystem::path fuzz = source_root / "tests/fuzz";
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"corpus", "regressions"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fuzz / folder)) {
      if (entry.is_regular_file()) {
        files.push_back(entry.path());
      }
    }
  }
  std::sort(files.begin(), files.end());

  std::vector<ReadCase> cases;
  for (const std::filesystem::path& path : files) {
    std::string base = std::filesystem::relative(path, fuzz).string();
    for (const std::string_view prefix : {"corpus/data_file/", "corpus/"}) {
      if (base.starts_with(prefix)) {
        base.erase(0, prefix.size());
        break;
      }
    }
    const std::string bytes = file_bytes(path);
    cases.push_back({base, bytes});
    if (!has_signature(bytes)) {
      continue;
    }
    // Every value in place of each line's for two files (CR LF and odd
    // values, LF and blanks); the other variations for all of them.
    const std::string name = path.filename().string();
    const bool with_values = name == "odd-values" || name == "hand-edited";
    add_line_variations(base, bytes, with_values, cases);
    cases.push_back({base + " LF", replaced_all(bytes, "\r\n", "\n")});
    cases.push_back({base + " CR CR LF", replaced_all(bytes, "\r\n", "\r\r\n")});
    cases.push_back({base + " CR", replaced_all(replaced_all(bytes, "\r\n", "\r"), "\n", "\r")});
    cases.push_back({base + " tabs as blanks", replaced_all(bytes, "\t", " ")});
  }
  return cases;
}

}  // namespace read_cases
