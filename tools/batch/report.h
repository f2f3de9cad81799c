// Messages of the batch tool on standard error, each naming the tool, the
// file and, where there is one, the line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace batch {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;  // a file cannot be read, used or written
inline constexpr int kExitUsage = 2;      // bad options or arguments

class Reporter {
 public:
  explicit Reporter(std::FILE* stream) : stream_(stream) {}

  // "quorvex-batch: FILE: MESSAGE"
  void file_error(std::string_view file, std::string_view message);
  // "quorvex-batch: FILE: line N: MESSAGE"
  void line_error(std::string_view file, std::size_t line, std::string_view message);
  // "quorvex-batch: MESSAGE"
  void message(std::string_view message);

  [[nodiscard]] bool any_error() const { return errors_ > 0; }

 private:
  void write(const std::string& text);

  std::FILE* stream_;
  int errors_ = 0;
};

// How a file is named in messages: "standard input" for "-".
std::string file_label(std::string_view name);

}  // namespace batch
