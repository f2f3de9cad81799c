// DOS files on the real file system: DOS names as the user types them,
// buffered files in text and binary mode, and the directory search.
//
// Names: `\` and `/` both separate directories; a drive X: is the directory
// named by the environment variable QUORVEX_DRIVE_X (unset or empty: nothing
// on that drive can be opened); each part of a name finds an existing file or
// directory whatever its case. Nothing in a name is ever handed to a shell.
//
// Text mode: writing turns each "\n" into CR LF on disk; reading takes CR LF
// or a bare LF as a line end and stops at a Ctrl+Z byte. Binary mode passes
// bytes as they are.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class DosFileMode : std::uint8_t { kText, kBinary };

// A file opened for reading or created for writing, closed when it goes.
// A new file is written beside its target under a hidden temporary name and
// takes the target's place only when close() has written every byte; a file
// created but never closed leaves the target as it was.
class DosFile {
 public:
  DosFile() = default;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();

  [[nodiscard]] bool is_open() const { return stream_ != nullptr; }
  // The buffered stream, for the standard formatted and block operations.
  [[nodiscard]] std::FILE* stream() const { return stream_.get(); }

  // Closes the file. A new file then replaces its target. 0 on success, -1
  // when anything failed (for a new file: any write, the flush, the close or
  // the rename; the target is then untouched).
  int close();

 private:
  struct StreamCloser {
    void operator()(std::FILE* stream) const;
  };

  friend DosFile dos_open_read(std::string_view name, DosFileMode mode);
  friend DosFile dos_create_path(const std::string& path, DosFileMode mode);

  void discard();

  std::unique_ptr<std::FILE, StreamCloser> stream_;
  std::string temp_path_;    // new files only
  std::string target_path_;  // new files only
};

// Opens an existing file for reading; not open when it cannot be found or
// read, or is not a regular file (a directory, a device, a named pipe).
DosFile dos_open_read(std::string_view name, DosFileMode mode);
// Creates a file, or replaces an existing one (also one whose name differs
// only in case; a link is followed to the file it names). Not open when the
// directory is missing, the target is not a regular file (a directory, a
// device, a named pipe) or may not be written.
DosFile dos_create(std::string_view name, DosFileMode mode);
// The same for a path on the real file system (for tools that write real
// files with the same care: the target is replaced only when written whole).
DosFile dos_create_path(const std::string& path, DosFileMode mode);

// The path on the real file system for a DOS name: existing parts as the
// directory spells them, missing parts as typed. None for an empty name or a
// drive without its variable.
std::optional<std::string> dos_resolve_path(std::string_view name);

// DOS 8.3 wildcard rules on the parts before and after the last full stop,
// without regard to case: "*" matches the rest of its part, "?" one
// character or none at the end of its part.
bool dos_name_matches(std::string_view pattern, std::string_view name);

// The directory search for normal files: no directories, no hidden files
// (names that begin with a full stop). Matches come in name order, ignoring
// case.
inline constexpr std::int16_t DOS_ERR_PATH_NOT_FOUND = 3;
inline constexpr std::int16_t DOS_ERR_NO_MORE_FILES = 18;

struct DosFindData {
  std::string name;  // the file found, as the directory spells it
  std::vector<std::string> matches;
  std::size_t next = 0;
};

// 0 and the first match in `found`, or an error code.
std::int16_t dos_find_first(std::string_view pattern, DosFindData* found);
// 0 and the next match, or DOS_ERR_NO_MORE_FILES.
std::int16_t dos_find_next(DosFindData* found);

// Tests: every write fails once this many bytes have been written through
// new DOS files in all (-1: never). dos_files_reset() turns it off.
void dos_files_fail_writes_after(std::int64_t bytes);
void dos_files_reset();
