// DOS files on the real file system: DOS names as the user types them,
// buffered files in text and binary mode, and the directory search.
//
// Names: `\` and `/` both separate directories; a drive X: is the directory
// named by the environment variable QUORVEX_DRIVE_X (unset or empty: nothing
// on that drive can be opened); each part of a name finds an existing file or
// directory whatever its case; `..` takes back the part named before it, as
// DOS does (also after a link), and at the root of a drive stays at that
// root, as at the root of the file system. Symbolic links are followed,
// also those inside a drive's directory that lead out of it. A file's name
// (the part after the last separator) never holds `*` or `?` and never begins
// with a full stop: such a name, and one whose file-name part is empty
// (".VNT", "DATA\.VNT"), is refused, so nothing can be opened or created
// with it. Nothing in a name is ever handed to a shell.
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

// What a new file holds until it is closed, and where it goes.
struct DosPendingFile;

// A file opened for reading or created for writing, closed when it goes.
// What is written to a new file is held in memory and goes to disk only at
// close(), whole:
// - usually as a new file that takes the target's place in one step (an
//   unnamed file, linked in under a hidden name beside the target and renamed
//   over it only once complete; where the file system has no unnamed files,
//   a hidden `.NAME.XXXXXX` file written and renamed the same way). Catchable
//   signals wait while a hidden name exists, so only SIGKILL or a crash in
//   that moment can leave one. An existing target keeps its mode, and its
//   owner and group where the user may set them;
// - in place, over the old bytes, when the target has more than one link
//   (its other names keep seeing it) or when its directory cannot take a new
//   file but the target may be written. Catchable signals wait while the
//   bytes go in. A failure midway leaves the target partly rewritten.
//   The rewrite holds an exclusive lock on the file (an open file
//   description lock, which every name of the file shares) from before its
//   first byte to after its last; another writer waits for it, at most
//   kDosLockWaitMs, and then fails. A file opened for reading holds a
//   shared lock until it is closed, so that it never sees a rewrite half
//   done: it waits for a rewrite the same time, and is not opened after it.
// A file created but never closed leaves the target as it was.
class DosFile {
 public:
  DosFile();
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();

  [[nodiscard]] bool is_open() const { return stream_ != nullptr; }
  // Why the file could not be opened or created, or why close() failed, as
  // a short phrase ("it is a FIFO", "Permission denied"); empty otherwise.
  [[nodiscard]] const std::string& failure() const { return failure_; }
  // The buffered stream, for the standard formatted and block operations.
  [[nodiscard]] std::FILE* stream() const { return stream_.get(); }

  // Closes the file; a new file is then written to disk. DOS_CLOSE_OK,
  // DOS_CLOSE_FAILED when anything failed and the target is as it was, or
  // DOS_CLOSE_PARTIAL when a write in place failed midway.
  int close();

 private:
  struct StreamCloser {
    void operator()(std::FILE* stream) const;
  };

  friend DosFile dos_open_read(std::string_view name, DosFileMode mode);
  friend DosFile dos_open_read_path(const std::string& path, DosFileMode mode);
  friend DosFile dos_create(std::string_view name, DosFileMode mode);
  friend DosFile dos_create_path(const std::string& path, DosFileMode mode);

  void discard();

  // Declared first: the stream writes into it until it is closed.
  std::unique_ptr<DosPendingFile> pending_;  // new files only
  std::unique_ptr<std::FILE, StreamCloser> stream_;
  std::string failure_;
};

// How long a rewrite in place, or a reader, waits for the lock that another
// one holds on the same file.
inline constexpr int kDosLockWaitMs = 5000;

inline constexpr int DOS_CLOSE_OK = 0;
inline constexpr int DOS_CLOSE_FAILED = -1;
inline constexpr int DOS_CLOSE_PARTIAL = -2;

// Opens an existing file for reading; not open when it cannot be found or
// read, or is not a regular file (a directory, a device, a named pipe).
DosFile dos_open_read(std::string_view name, DosFileMode mode);
// The same for a path on the real file system (a file named on the command
// line).
DosFile dos_open_read_path(const std::string& path, DosFileMode mode);
// Why dos_open_read_path refuses `path`: "cannot open: " and the system's
// reason, "cannot read: it is a directory", or "cannot read: not a regular
// file (a device, a FIFO or a socket)"; "" when it would open it.
std::string dos_read_refusal(const std::string& path);
// Creates a file, or replaces an existing one (also one whose name differs
// only in case). A symbolic link is followed to the file it names, also when
// that file does not exist yet: the link stays and the file is created. Not
// open when the directory is missing, the target is not a regular file (a
// directory, a device, a named pipe), or neither the target nor (for a new
// file) its directory may be written.
DosFile dos_create(std::string_view name, DosFileMode mode);
// The same for a path on the real file system (for tools that write real
// files with the same care: the target is replaced only when written whole).
DosFile dos_create_path(const std::string& path, DosFileMode mode);

// The shared lock a file opened for reading holds, taken on a regular file
// that a tool opened itself (`fd`, open for reading): it waits for a rewrite
// in place as dos_open_read does. False, with the reason, when it cannot be
// had; the lock goes when the file's last descriptor closes.
bool dos_lock_for_reading(int fd, std::string& failure);

// The path on the real file system for a DOS name: existing parts as the
// directory spells them, missing parts as typed. None for an empty name, a
// drive without its variable, or a name refused (see above).
std::optional<std::string> dos_resolve_path(std::string_view name);

// The drive of names that have none. By default there is none: such a name
// is a path of the real file system (from the current directory, or from
// its root when it begins with a separator). With a current drive set (a
// letter whose QUORVEX_DRIVE_X is set), such a name is on that drive, whose
// directory is also its current directory, as if it began with "X:": a
// rooted name starts at the drive's root and `..` stays inside, so nothing
// outside the drive can be named without another drive letter. '\0' goes
// back to the default; dos_files_reset() does too.
void dos_set_current_drive(char letter);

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

// Tests: every write to disk fails once this many bytes have been written
// by new DOS files in all (-1: never); new files are written through named
// temporaries, as where the file system has no unnamed files.
// dos_files_reset() turns both off and forgets the current drive; the PC's
// reset (pc_reset) calls it.
void dos_files_fail_writes_after(std::int64_t bytes);
void dos_files_use_named_temporaries(bool named);
// Tests: how long a lock is waited for (kDosLockWaitMs until reset).
void dos_files_set_lock_wait_ms(int wait_ms);
void dos_files_reset();
