/*
 * Converts between code page 437 bytes and Unicode with one 256-entry table, indexed by byte one
 * way and binary-searched through a sorted copy the other way.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "core/utf8.h"

namespace {

constexpr std::array<char32_t, 256> kUnicode{
#include "platform/cp437_table.inc"
};

// (character, byte) sorted by character, for the reverse lookup.
const std::array<std::pair<char32_t, std::uint8_t>, 256>& reverse_table() {
  // Built and sorted once, on the first lookup that needs it.
  static const auto table = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 256> entries{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
      entries[byte] = {kUnicode[byte], static_cast<std::uint8_t>(byte)};
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }();
  return table;
}

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) { return kUnicode[byte]; }

int unicode_to_cp437(char32_t character) {
  if (character >= 0x20 && character < 0x7F) {
    return static_cast<int>(character);
  }
  const auto& table = reverse_table();
  // Byte 0 makes the key sort no later than any entry for this character, so if several bytes
  // share it, the lowest is returned.
  const auto found =
      std::lower_bound(table.begin(), table.end(), std::pair{character, std::uint8_t{0}});
  if (found != table.end() && found->first == character) {
    return found->second;
  }
  return -1;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) {
    append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(byte)));
  }
  return out;
}

std::string utf8_to_cp437(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Character character = decode_utf8(text.substr(i));
    // Skipping one byte, not a whole sequence, lets decoding resume at the next valid character.
    if (character.status != Utf8Status::kValid) {
      out.push_back('?');
      ++i;
      continue;
    }
    const char32_t c = character.value;
    // Control characters bypass the lookup and keep their value: a newline stays byte 10.
    const int byte = c < 0x20 ? static_cast<int>(c) : unicode_to_cp437(c);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    i += character.length;
  }
  return out;
}
