// Code page 437 and Unicode: the glyph each byte shows on a PC screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The Unicode character of the glyph of a byte; 0x00 is a blank.
char32_t cp437_to_unicode(std::uint8_t byte);
// The byte whose glyph is this character, or -1 when code page 437 has none.
int unicode_to_cp437(char32_t character);
// Bytes to UTF-8 text, each byte as its glyph.
std::string cp437_to_utf8(std::string_view bytes);
// UTF-8 text to bytes; characters without a glyph become '?'.
std::string utf8_to_cp437(std::string_view text);
// The first character of UTF-8 text and the bytes it takes (a lead byte of
// 0xF0 or more takes four); length 0 when the text begins with a stray
// continuation byte or a sequence that is cut short or broken.
struct Utf8Character {
  char32_t value = 0;
  std::size_t length = 0;
};
Utf8Character first_utf8_character(std::string_view text);
// Appends the UTF-8 form of a character.
void append_utf8(std::string& out, char32_t character);
