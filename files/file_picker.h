// The file picker and the rules for splitting and composing DOS names.
#pragma once

#include <string>
#include <string_view>

// The longest name the picker hands back; callers' buffers hold one more byte.
inline constexpr int kFileNameMax = 80;
// The most characters its entry field holds: a longer name offered to it
// would be cut there.
inline constexpr int kPickerFieldMax = 40;

// `name` is the caller's buffer of at least kFileNameMax + 1 bytes: offered
// on entry, replaced by the result (empty when the user gave no name).
char* pick_file(const char* title, char* name, const char* default_extension);
// Gives `name` the extension when it has none (a result longer than
// kFileNameMax characters leaves the name as it was).
char* add_default_extension(char* name, const char* extension);

// A DOS name in four parts: drive ("A:"), directory (ending in a separator),
// file-name part, extension (from the last full stop after the directory).
struct FileNameParts {
  std::string drive;
  std::string directory;
  std::string name;
  std::string extension;
};

FileNameParts split_file_name(std::string_view path);
std::string compose_file_name(const FileNameParts& parts);
