// How the batch tool talks: its streams, messages on standard error (each
// naming the tool, the file and, where there is one, the line), file names
// shown safely, and text in ASCII where the locale's character set is not
// UTF-8.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace batch {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;  // a file cannot be read, used or written
inline constexpr int kExitUsage = 2;      // bad options or arguments
inline constexpr int kExitNoFit = 3;      // a fit of the user's own model found no solution

struct Streams {
  std::FILE* in;
  std::FILE* out;
  std::FILE* err;
  // The terminal or file takes UTF-8 (R², ∙, Σ); else text is ASCII.
  bool utf8 = true;
  // --quiet: notes are dropped, errors still written.
  bool quiet = false;
};

// True when LC_CTYPE (from the environment) names the UTF-8 character set.
// Only LC_CTYPE is set, so numbers keep their full stop.
bool locale_is_utf8();

// `text` (UTF-8) for output: unchanged when `utf8`, else with R², ∙, Σ and ×
// written as R2, *, sum and x.
std::string output_text(std::string_view text, bool utf8);

// A file name as text output and messages show it, as `ls -b` does: control
// characters (C0, DEL and C1) and bytes that are not UTF-8 as C escapes
// (\t, \n, ... or \ooo octal) and a backslash doubled, so that the name
// cannot drive the terminal and can be told back. Without UTF-8 every byte
// above 0x7F is escaped too. "-" is "standard input".
std::string file_label(std::string_view name, bool utf8 = true);

// A message that may hold what the user typed, with its control characters
// (but its line ends) escaped as file_label escapes them.
std::string message_text(std::string_view text, bool utf8 = true);

class Reporter {
 public:
  explicit Reporter(const Streams& streams)
      : stream_(streams.err), utf8_(streams.utf8), quiet_(streams.quiet) {}
  // One whose messages are kept in `held`, to be written later in their
  // turn, rather than written to standard error.
  Reporter(const Streams& streams, std::string& held) : Reporter(streams) { held_ = &held; }

  // "quorvex-batch: FILE: MESSAGE"
  void file_error(std::string_view file, std::string_view message);
  // "quorvex-batch: FILE: line N: MESSAGE"
  void line_error(std::string_view file, std::size_t line, std::string_view message);
  // "quorvex-batch: MESSAGE"
  void message(std::string_view message);
  // "quorvex-batch: FILE: NOTE", unless --quiet.
  void file_note(std::string_view file, std::string_view note);

  [[nodiscard]] bool any_error() const { return errors_ > 0; }
  [[nodiscard]] bool utf8() const { return utf8_; }

 private:
  void write(const std::string& text);

  std::FILE* stream_;
  std::string* held_ = nullptr;
  bool utf8_;
  bool quiet_;
  int errors_ = 0;
};

// Writes `bytes` to `stream` and flushes it; false (after reporting "NAME:
// cannot write: REASON") when any byte did not get out, as on a full disk or
// a closed pipe.
bool write_stream(std::FILE* stream, std::string_view bytes, std::string_view name,
                  Reporter& reporter);

}  // namespace batch
