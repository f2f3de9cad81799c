// The byte stream from a terminal cut into the pieces a key decoder takes one
// at a time: a character, an escape sequence of a key or a mouse report, the
// marks around pasted text, or bytes that are no key (device replies, control
// strings, malformed or unknown sequences), which are dropped whole. Only
// sequences of the well-formed kinds that terminals send for keys and clicks
// pass as keys, so that whatever bytes arrive the decoder behind sees nothing
// else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class KeyTokenKind : std::uint8_t {
  kKey,         // `bytes` (rewritten where the form was rxvt's or the console's) is one key
  kEsc,         // the Esc key alone (the next byte is a key of its own)
  kPasteStart,  // ESC [ 200 ~
  kPasteEnd,    // ESC [ 201 ~
  kKeyReport,   // in pasted text: a key or mouse sequence (`bytes`), which ends the paste
  kDropped,     // no key: skipped
  kIncomplete,  // the start of a longer form; wait for more bytes
};

struct KeyToken {
  KeyTokenKind kind = KeyTokenKind::kDropped;
  std::size_t length = 0;  // bytes of the input it takes
  std::string bytes;       // for kKey: what to decode
};

struct KeySplitOptions {
  // No more bytes will come for now: what is unfinished is taken as it
  // stands (a lone ESC is Esc, ESC O is Alt+O) or dropped.
  bool final = false;
  // ESC before a printable character is Alt with it. GNU screen holds a lone
  // Esc back until the next key and then sends both together: there it is
  // Esc and that key.
  bool esc_prefix_is_alt = true;
};

// The token at the start of `bytes` (not empty). Outside pasted text.
KeyToken next_key_token(std::string_view bytes, KeySplitOptions options);

// Inside pasted text: a character (kKey with its UTF-8 bytes, control
// characters included), the end mark, a start mark (kPasteStart), a key or
// mouse sequence of ESC [ or ESC O (kKeyReport: no pasted text holds one),
// an ESC or invalid byte to drop, or kIncomplete (an unfinished character,
// mark or sequence waits for its end).
KeyToken next_paste_token(std::string_view bytes);
