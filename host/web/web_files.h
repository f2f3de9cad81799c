// Files the page opens (by its button or dropped on it), as they go into the
// program's folder: a data file (.VNT) or a PCX image as it is, a text of
// x-y pairs as the data file of those points, which the file picker then
// lists and Retrieve reads.
#pragma once

#include <string>
#include <string_view>

struct WebImport {
  bool accepted = false;
  std::string name;   // the name in the folder
  std::string bytes;  // what goes into the file
  // Why the file was refused, or what was left out of it.
  std::string message;
};

// A name the program can open: the file's own, with the characters a DOS
// name cannot hold (separators, a drive's colon, wildcards, control codes)
// and a leading full stop replaced by "_".
std::string folder_file_name(std::string_view name);

// A data file (known by its signature) and a PCX image (known by its
// header) are taken as they are; any other text must hold x-y pairs, at most as many
// as the program holds: they become NAME.VNT, the data file that Save writes
// after those points are typed into a fresh program (each a 32-bit float).
WebImport import_file(std::string_view name, std::string_view bytes);
