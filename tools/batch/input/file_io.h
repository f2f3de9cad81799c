// Files of the batch tool on the real file system: whole files read at once,
// and outputs that replace their target only when written whole.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/batch/input/report.h"

namespace batch {

// The name of an output that is standard output.
inline constexpr std::string_view kStandardOutput = "-";

// A line of a text input may be at most this long (its line end not
// counted); a longer one is an error that names it.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

// "-" and /dev/stdin name standard input.
bool names_standard_input(std::string_view name);
// "-", /dev/stdout, /dev/fd/1 and /proc/self/fd/1 name standard output: an
// output there is written to the stream, whatever it is (a pipe, a file, a
// terminal), and its name tells no kind of file.
bool names_standard_output(std::string_view name);

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A regular file opened for reading as a stream that may seek, refused as
// read_whole_file refuses what is not one (none, with the reason in
// `error`). Every reader of a file here holds the DOS layer's shared lock on
// it (platform/dos_files.h) while it reads, so that it never reads half of
// a rewrite in place.
File open_regular_file(const std::string& name, std::string& error);

// The first of `inputs` that is the same regular file as `output`, whatever
// the names (another path, a hard link, a symbolic link); the names of
// standard input among the inputs and those of standard output as the
// output are their streams. None when the
// output does not exist yet or is no regular file.
std::optional<std::string> input_named_by_output(const std::vector<std::string>& inputs,
                                                 const std::string& output,
                                                 std::FILE* standard_input,
                                                 std::FILE* standard_output);

// False, after saying so, when `output` (or standard output) is the same
// file as one of `inputs`, which writing it would destroy; asked before
// anything is read or written.
bool output_apart_from_inputs(const std::vector<std::string>& inputs, const std::string& output,
                              const Streams& streams, Reporter& reporter);

// The contents of a file, or of `standard_input` for "-" and /dev/stdin.
// Only a regular file is read: a directory, a device, a FIFO or a socket is
// refused before anything is read from it. On failure, none and the reason
// in `error`.
std::optional<std::string> read_whole_file(const std::string& name, std::FILE* standard_input,
                                           std::string& error);

// A text input, read as read_whole_file reads, with two bounds: a line
// longer than kMaxLineBytes ends the reading with an error that names the
// line, and `enough`, asked whenever what was read has doubled, stops it
// early once the complete lines read so far hold all that is needed (a data
// file's header and points, whatever follows). `enough` may be empty.
std::optional<std::string> read_text_input(const std::string& name, std::FILE* standard_input,
                                           const std::function<bool(std::string_view)>& enough,
                                           std::string& error);

// An input opened for reading: a regular file, which may be read anywhere
// and at once from several threads, its size taken at opening; or a stream
// (standard input), read in order.
class TextInput {
 public:
  // None, with the reason in `error`, as read_whole_file refuses.
  static std::optional<TextInput> open(const std::string& name, std::FILE* standard_input,
                                       std::string& error);
  TextInput(TextInput&& other) noexcept;
  TextInput& operator=(TextInput&& other) noexcept;
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  ~TextInput();

  [[nodiscard]] bool regular() const { return fd_ >= 0; }
  // A regular file's size when it was opened.
  [[nodiscard]] std::size_t size() const { return size_; }
  // Exactly `count` bytes of a regular file from `offset` (which must lie
  // within its size); false, with the reason, when they cannot be had, also
  // when the file has become shorter.
  bool read_at(std::size_t offset, char* to, std::size_t count, std::string& error) const;
  // The next bytes in order, at most `count`: fewer only at the end.
  bool read_next(char* to, std::size_t count, std::size_t& got, std::string& error);

 private:
  TextInput() = default;

  int fd_ = -1;
  std::size_t size_ = 0;
  std::FILE* stream_ = nullptr;
  std::size_t offset_ = 0;  // of read_next in a regular file
};

// read_text_input's reading of `input` after the `bytes` already read from
// it (`ended`: they reached its end).
std::optional<std::string> read_text_rest(TextInput& input, std::string bytes, bool ended,
                                          const std::function<bool(std::string_view)>& enough,
                                          std::string& error);

// Writes `bytes` in the place of `path` through the DOS layer's writer: a
// new file takes the old one's place only once complete, so that on any
// failure an existing file keeps its contents; the old file's mode, owner and
// group (where the user may set them) are kept, a link is followed to the
// file it names. A file with several links, or in a directory that takes no
// new file, is rewritten in place once all the bytes are ready; the error
// then says when that failed midway. False with the reason in `error`.
bool write_file_replacing(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace batch
