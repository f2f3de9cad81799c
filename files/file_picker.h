// The file picker and the rules for splitting and composing DOS names.
#pragma once

// `name` is the caller's buffer of at least 81 bytes: offered on entry,
// replaced by the result (empty when the user gave no name).
char* pick_file(const char* title, char* name, const char* default_extension);
char* add_default_extension(char* name, const char* extension);
