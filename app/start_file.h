// The FILE of `quorvex [cga] FILE`: read before any screen opens, taken in
// at start-up, and offered by the first file command.
#pragma once

#include <string>

// Reads the file at `path` (a path of the real file system): a data file
// (.VNT, known by its first line) is kept, to be retrieved at start as
// Retrieve does; a text of x-y pairs is read by the core's pairs reader and
// kept as the points. "" when it was read; else what to say on standard
// error (the program then ends with exit code 1): a file that cannot be
// read, a data file Retrieve refuses, no pairs, more than 1500 points.
std::string open_start_file(const std::string& path);

// Start-up, once the screen is set: the kept work takes the place of the
// state's, as after Retrieve (the fit follows). Nothing without a file.
void take_start_file();

// The name the first file command offers: the data file itself, or for
// pairs the same name with the extension .VNT (never the pairs file); the
// menu makes it fit its picker. Empty when there is none or it was taken
// already.
std::string take_start_file_name();

// Forgets a kept file (the program's reset).
void forget_start_file();
