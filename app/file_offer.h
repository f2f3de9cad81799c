// The name that the main menu's file commands offer to the picker: the name
// of the last file command, made fit for the next one.
#pragma once

#include <cstdint>
#include <string>

// The two kinds of file the commands read and write, and their extensions.
enum class FileKind : std::uint8_t { kData, kImage };

inline constexpr const char* kDataFileExtension = ".VNT";
inline constexpr const char* kPcxExtension = ".PCX";

const char* file_kind_extension(FileKind kind);

// The name kept from the last file command.
struct KeptFileName {
  std::string name;                 // empty: none
  FileKind kind = FileKind::kData;  // the kind of file it was read or written as
  bool unread = false;              // a Retrieve or Retrieve-PCX of it failed
};

// What a command for files of `kind` offers, from the kept name:
// - nothing to a save after a failed retrieve (the name may be anyone's file);
// - a name kept from the other kind with this kind's extension instead of
//   its own, and nothing to a save when that is the kept name itself (an
//   image named NAME.VNT, say), which Enter would write over;
// - as name_that_fits makes it.
std::string offered_file_name(const KeptFileName& kept, FileKind kind, bool saves);

// A name the picker's field holds whole: the name itself when it fits, else
// the name without its drive and directory when those are the current
// directory and it then fits, else nothing.
std::string name_that_fits(const std::string& name);
