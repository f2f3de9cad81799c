/*
 * Turns each problem into one prefixed line on the reporter's stream; file and line errors also
 * raise the count behind any_error, plain messages do not.
 */
#include "tools/batch/report.h"

namespace batch {

void Reporter::write(const std::string& text) {
  // The text goes out through fputs, not as a format, so a percent sign in a file name prints
  // unchanged.
  std::fputs(("quorvex-batch: " + text + "\n").c_str(), stream_);
  std::fflush(stream_);
}

void Reporter::file_error(std::string_view file, std::string_view message) {
  ++errors_;
  write(file_label(file) + ": " + std::string(message));
}

void Reporter::line_error(std::string_view file, std::size_t line, std::string_view message) {
  ++errors_;
  write(file_label(file) + ": line " + std::to_string(line) + ": " + std::string(message));
}

void Reporter::message(std::string_view message) { write(std::string(message)); }

std::string file_label(std::string_view name) {
  return name == "-" ? std::string("standard input") : std::string(name);
}

}  // namespace batch
