/*
 * Works out a default file name in two stages: the extension is swapped when the kind of file
 * changes, then the result is fitted to the picker's field. An empty string means no offer.
 * Nothing is stored here; the caller keeps the name and its flags.
 */
#include "app/file_offer.h"

#include <strings.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "files/file_picker.h"
#include "platform/dos_files.h"

namespace {

bool fits(const std::string& name) {
  return name.size() <= static_cast<std::size_t>(kPickerFieldMax);
}

// The directory a DOS name resolves into ("." for the current one).
std::optional<std::filesystem::path> directory_of(const std::string& name) {
  const std::optional<std::string> path = dos_resolve_path(name);
  if (!path) {
    return std::nullopt;
  }
  const std::filesystem::path directory = std::filesystem::path(*path).parent_path();
  return directory.empty() ? std::filesystem::path(".") : directory;
}

bool same_directory(const std::string& a, const std::string& b) {
  const std::optional<std::filesystem::path> first = directory_of(a);
  const std::optional<std::filesystem::path> second = directory_of(b);
  std::error_code error;
  // With an error code passed, a directory that cannot be examined gives false instead of
  // throwing.
  return first && second && std::filesystem::equivalent(*first, *second, error);
}

}  // namespace

const char* file_kind_extension(FileKind kind) {
  return kind == FileKind::kData ? kDataFileExtension : kPcxExtension;
}

std::string name_that_fits(const std::string& name) {
  if (fits(name)) {
    return name;
  }
  FileNameParts parts = split_file_name(name);
  parts.drive.clear();
  parts.directory.clear();
  const std::string alone = compose_file_name(parts);
  // The bare name resolves against the current directory, so elsewhere it would mean another file.
  return fits(alone) && same_directory(name, alone) ? alone : std::string();
}

std::string offered_file_name(const KeptFileName& kept, FileKind kind, bool saves) {
  if (kept.name.empty() || (saves && kept.unread)) {
    return "";
  }
  std::string name = kept.name;
  if (kept.kind != kind) {
    FileNameParts parts = split_file_name(name);
    parts.extension = file_kind_extension(kind);
    name = compose_file_name(parts);
    // Case is ignored as DOS does: a.vnt and a.VNT are one file.
    if (saves && strcasecmp(name.c_str(), kept.name.c_str()) == 0) {
      return "";
    }
  }
  // Fitted last, because the new extension can lengthen the name.
  return name_that_fits(name);
}
