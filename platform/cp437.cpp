/*
 * Converts between code page 437 bytes, Unicode characters and UTF-8 text. A 256-entry table
 * indexed by byte gives the character; a copy sorted by character, built on first use, serves the
 * way back by binary search. Whole strings go through the single-character routines: bytes pass
 * the table and then append_utf8, text passes first_utf8_character and then unicode_to_cp437.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace {

constexpr std::array<char32_t, 256> kUnicode{
#include "platform/cp437_table.inc"
};

// (character, byte) sorted by character, for the reverse lookup.
const std::array<std::pair<char32_t, std::uint8_t>, 256>& reverse_table() {
  static const auto table = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 256> entries{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
      entries[byte] = {kUnicode[byte], static_cast<std::uint8_t>(byte)};
    }
    // Pairs compare by character, then by byte, so equal characters would stand with their lowest
    // byte first.
    std::sort(entries.begin(), entries.end());
    return entries;
  }();
  return table;
}

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) { return kUnicode[byte]; }

int unicode_to_cp437(char32_t character) {
  // Printable ASCII is its own byte and skips the search; 0x7F and the codes below 0x20 go to the
  // table.
  if (character >= 0x20 && character < 0x7F) {
    return static_cast<int>(character);
  }
  const auto& table = reverse_table();
  // Paired with byte 0, the key sorts before every real entry of this character or equals it, so
  // the search lands on the first one.
  const auto found =
      std::lower_bound(table.begin(), table.end(), std::pair{character, std::uint8_t{0}});
  if (found != table.end() && found->first == character) {
    return found->second;
  }
  return -1;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9 gives 0xC3 (0xC0 | 3), then 0xA9 (0x80 | 0x29).
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) {
    append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(byte)));
  }
  return out;
}

Utf8Character first_utf8_character(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const auto lead = static_cast<std::uint8_t>(text.front());
  std::size_t length = 1;
  char32_t c = lead;
  if (lead >= 0xF0) {
    length = 4;
    c = lead & 0x07U;
  } else if (lead >= 0xE0) {
    length = 3;
    c = lead & 0x0FU;
  } else if (lead >= 0xC0) {
    length = 2;
    c = lead & 0x1FU;
  } else if (lead >= 0x80) {
    return {};  // a stray continuation byte
  }
  if (text.size() < length) {
    return {};
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[k]);
    if ((next & 0xC0U) != 0x80U) {
      return {};
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (next & 0x3FU);
  }
  return {c, length};
}

std::string utf8_to_cp437(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto [c, length] = first_utf8_character(text.substr(i));
    if (length == 0) {
      // A bad byte counts as one character of length 1, so the loop moves on and decoding resumes
      // at the next byte.
      c = 0xFFFD;
      length = 1;
    }
    // Control characters keep their code, so a newline stays byte 10 and is not looked up as a
    // glyph.
    const int byte = c < 0x20 ? static_cast<int>(c) : unicode_to_cp437(c);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    i += length;
  }
  return out;
}
