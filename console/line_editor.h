// The line editor: one field of fixed width at the current text position.
#pragma once

#include <cstdint>

#include "console/events.h"

// Edits `initial` (none: empty) in a field of `width` columns, at most
// `max_length` characters. On accept the text is copied into `destination`,
// which is returned; on cancel (Esc, both buttons) `initial` is returned and
// `destination` is not written. `event` receives the event that ended the
// edit. The program always passes a destination.
const char* edit_line(const char* initial, char* destination, std::int16_t width,
                      std::int16_t max_length, EventCode* event);
