/*
 * Walks the bytes one UTF-8 character at a time and appends a keystroke for each that a key can
 * give, remembering between characters just whether the last was a carriage return.
 */
#include "host/keys/pasted_text.h"

#include <optional>

#include "core/utf8.h"
#include "platform/cp437.h"

std::vector<PcKeystroke> pasted_keystrokes(std::string_view utf8) {
  std::vector<PcKeystroke> keys;
  bool after_cr = false;
  while (!utf8.empty()) {
    const Utf8Character character = decode_utf8(utf8);
    if (character.status != Utf8Status::kValid) {
      utf8.remove_prefix(1);
      after_cr = false;
      continue;
    }
    utf8.remove_prefix(character.length);
    const char32_t c = character.value;
    // CR LF gives one Enter because this LF is swallowed; LF LF, or CR and LF with a bad byte
    // between them, gives two.
    const bool line_feed_of_cr = c == U'\n' && after_cr;
    after_cr = c == U'\r';
    if (line_feed_of_cr) {
      continue;
    }
    if (c == U'\r' || c == U'\n') {
      keys.push_back(pc_named_key(PcKey::kEnter, 0));
    } else if (c == U'\t') {
      keys.push_back(pc_named_key(PcKey::kTab, 0));
    } else if (const std::optional<PcKeystroke> key = pc_character_key(c, 0)) {
      keys.push_back(*key);
    }
  }
  return keys;
}
