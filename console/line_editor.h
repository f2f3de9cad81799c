// The line editor: one field of fixed width at the current text position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/events.h"

// Edits `initial` (none: empty) in a field of `width` columns (1 to 255) at
// the current text position, at most `max_length` characters (above 255: 255).
// On accept (Tab, Enter, any key or click the field does not use) the text is
// copied into `destination`, which must hold max_length + 1 bytes and may be
// `initial` itself, and `destination` is returned. On cancel (Esc, both
// buttons) `initial` is returned and `destination` is not written. `event`
// receives the event that ended the edit. The program always passes a
// destination; without one nothing is stored and `initial` is returned.
const char* edit_line(const char* initial, char* destination, std::int16_t width,
                      std::int16_t max_length, EventCode* event);

// The same editor for callers without a buffer of their own: the accepted
// text, or none after a cancel (or when the text cannot be allocated).
std::optional<std::string> edit_line(std::string_view initial, std::int16_t width,
                                     std::int16_t max_length, EventCode* event);
