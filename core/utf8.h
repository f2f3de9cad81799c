// UTF-8 text, read strictly and written. The one decoder of the project:
// each caller says what becomes of bytes that are no character (the
// terminal drops them or waits for the rest, the batch tool escapes them,
// code page 437 shows '?').
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class Utf8Status : std::uint8_t {
  kValid,       // a whole character
  kIncomplete,  // the text ends inside a character that may still come right
  kInvalid,     // the first byte begins no character
};

// The character at the start of a text. Only the shortest form of a code
// point up to U+10FFFF that is no surrogate is valid: stray continuation
// bytes, the lead bytes C0, C1 and F5 to FF, overlong forms, surrogates and
// sequences cut short by another byte are invalid, each as soon as a byte
// shows it.
struct Utf8Character {
  Utf8Status status = Utf8Status::kIncomplete;
  char32_t value = 0;      // when valid
  std::size_t length = 0;  // bytes: the character's; all of the text when
                           // incomplete (0 for an empty text); 1 when invalid
};
Utf8Character decode_utf8(std::string_view text);

// Whether the whole text is valid UTF-8.
bool valid_utf8(std::string_view text);

// Appends the UTF-8 form of a code point (up to U+10FFFF).
void append_utf8(std::string& out, char32_t character);
