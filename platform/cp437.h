// Code page 437 and Unicode: the glyph each byte shows on a PC screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode character of the glyph of a byte; 0x00 is a blank.
char32_t cp437_to_unicode(std::uint8_t byte);
// The byte whose glyph is this character, or -1 when code page 437 has none.
int unicode_to_cp437(char32_t character);
// Bytes to UTF-8 text, each byte as its glyph.
std::string cp437_to_utf8(std::string_view bytes);
// UTF-8 text to bytes; characters without a glyph, and each byte that is no
// UTF-8, become '?'.
std::string utf8_to_cp437(std::string_view text);
