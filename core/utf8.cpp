/*
 * Converts between UTF-8 bytes and code points, one character at a time and with no state between
 * calls. Decoding takes the length and the second byte's range from the lead byte, then adds six
 * bits from each later byte. The whole-text check repeats that decoding, dropping each character's
 * length from the front until the text is empty or a decoding is not valid. Encoding works by
 * itself, choosing the byte count from the size of the code point.
 */
#include "core/utf8.h"

namespace {

auto byte_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

Utf8Character invalid() { return {Utf8Status::kInvalid, 0, 1}; }

}  // namespace

Utf8Character decode_utf8(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const unsigned lead = byte_at(text, 0);
  if (lead < 0x80) {
    return {Utf8Status::kValid, lead, 1};
  }
  std::size_t length = 0;
  char32_t value = 0;
  // The range of the second byte: the others are 80 to BF. It rules out the
  // overlong forms, the surrogates and what lies above U+10FFFF.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0FU;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07U;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return invalid();
  }
  for (std::size_t i = 1; i < length; ++i) {
    // The bytes before this point have passed their checks: E2 82 alone is incomplete with length
    // 2, while E0 80 is already invalid at its second byte.
    if (i >= text.size()) {
      return {Utf8Status::kIncomplete, 0, text.size()};
    }
    const unsigned byte = byte_at(text, i);
    if (byte < (i == 1 ? low : 0x80U) || byte > (i == 1 ? high : 0xBFU)) {
      return invalid();
    }
    // For E2 82 AC the value goes from 2 to 0x82 and then to 0x20AC.
    value = (value << 6U) | (byte & 0x3FU);
  }
  return {Utf8Status::kValid, value, length};
}

bool valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const Utf8Character character = decode_utf8(text);
    if (character.status != Utf8Status::kValid) {
      return false;
    }
    text.remove_prefix(character.length);
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  // The limits are what 7, 11 and 16 bits can hold; 0x20AC takes the three-byte branch and gives
  // E2 82 AC.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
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
