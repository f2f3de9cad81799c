// Text pasted or dropped as keys typed, as a terminal's bracketed paste
// gives it: each character as the key that types it (characters without a
// glyph of code page 437 are left out), Enter for each line end (CR, LF or
// CR LF), Tab as Tab, other control characters left out, bytes that are not
// UTF-8 skipped one at a time.
#pragma once

#include <string_view>
#include <vector>

#include "platform/pc_keyboard.h"

std::vector<PcKeystroke> pasted_keystrokes(std::string_view utf8);
