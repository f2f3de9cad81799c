// Files of the batch tool on the real file system: whole files read at once,
// outputs that replace their target only when written whole, and a private
// directory in which the program's own file routines read and write.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace batch {

// The contents of a file, or of `standard_input` for the name "-". On
// failure, none and the reason in `error`.
std::optional<std::string> read_whole_file(const std::string& name, std::FILE* standard_input,
                                           std::string& error);

// Writes `bytes` to a new file beside `path` and renames it over `path` once
// every byte is on disk, so that on any failure an existing file keeps its
// contents. An existing target keeps its permissions; a link is followed to
// the file it names. False with the reason in `error`.
bool write_file_replacing(const std::string& path, std::string_view bytes, std::string& error);

// A directory of its own under $TMPDIR (or /tmp), removed with everything in
// it when the object goes. File names inside it are plain, so the program's
// DOS names reach exactly these files.
class Workspace {
 public:
  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  [[nodiscard]] bool ok() const { return !directory_.empty(); }
  // The path of a file in the workspace.
  [[nodiscard]] std::string path(std::string_view file_name) const;

 private:
  std::string directory_;
};

}  // namespace batch
