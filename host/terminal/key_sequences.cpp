#include "host/terminal/key_sequences.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/utf8.h"

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteEndMark = "\x1b[201~";
// An unfinished sequence or control string longer than this is dropped whole.
constexpr std::size_t kMaxUnfinished = 64 * 1024;
// Parameters of a key sequence: at most this many, each of at most 5 digits.
constexpr std::size_t kMaxParams = 3;
constexpr std::size_t kMaxDigits = 5;

auto byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

KeyToken dropped(std::size_t length) { return {KeyTokenKind::kDropped, length, {}}; }
KeyToken incomplete() { return {KeyTokenKind::kIncomplete, 0, {}}; }
KeyToken esc() { return {KeyTokenKind::kEsc, 1, {}}; }
KeyToken key(std::string_view bytes) {
  return {KeyTokenKind::kKey, bytes.size(), std::string(bytes)};
}
KeyToken key(std::string rewritten, std::size_t length) {
  return {KeyTokenKind::kKey, length, std::move(rewritten)};
}

// The length of the UTF-8 character at the start of `s`: 0 while it is
// unfinished, -1 when the first byte starts no valid character.
int utf8_length(std::string_view s) {
  const Utf8Character character = decode_utf8(s);
  switch (character.status) {
    case Utf8Status::kValid:
      return static_cast<int>(character.length);
    case Utf8Status::kIncomplete:
      return 0;
    case Utf8Status::kInvalid:
      break;
  }
  return -1;
}

// U+0080 to U+009F, the C1 controls: no key, and no decoder should take them
// for the start of a sequence.
bool is_c1_control(std::string_view utf8) {
  return utf8.size() == 2 && byte_at(utf8, 0) == 0xC2 && byte_at(utf8, 1) <= 0x9F;
}

// ESC with what follows it as one key (Alt with a character), or Esc alone
// when that is how the terminal's ESC before a character is to be read.
KeyToken alt_or_esc(std::string_view bytes, const KeySplitOptions& options) {
  return options.esc_prefix_is_alt ? key(bytes) : esc();
}

// Device control strings, operating system commands and application
// program commands (ESC P, ESC ], ESC _ ... ST or BEL): replies, never keys.
KeyToken control_string(std::string_view s, bool final) {
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (s[i] == '\a') {
      return dropped(i + 1);
    }
    if (s[i] == kEsc && i + 1 < s.size() && s[i + 1] == '\\') {
      return dropped(i + 2);
    }
  }
  if (final || s.size() > kMaxUnfinished) {
    return dropped(s.size());
  }
  return incomplete();
}

bool is_modifier_final(char c) {
  return (c >= 'A' && c <= 'D') || c == 'F' || c == 'H' || (c >= 'P' && c <= 'S');
}

KeyToken ss3(std::string_view s, const KeySplitOptions& options) {
  if (s.size() < 3) {
    return options.final ? alt_or_esc(s.substr(0, 2), options) : incomplete();
  }
  const char c = s[2];
  if (c >= '2' && c <= '8') {  // SS3 with a modifier parameter
    if (s.size() < 4) {
      return options.final ? dropped(3) : incomplete();
    }
    if (!is_modifier_final(s[3])) {
      return dropped(3);
    }
    return key(std::string("\x1b[1;") + c + s[3], 4);
  }
  if (c >= 'a' && c <= 'd') {  // rxvt: Ctrl with an arrow
    return key(std::string("\x1b[1;5") + static_cast<char>(c - 'a' + 'A'), 3);
  }
  constexpr std::string_view kSs3Keys = "ABCDEFHMPQRSXjklmnopqrstuvwxy";
  if (kSs3Keys.find(c) != std::string_view::npos) {
    return key(s.substr(0, 3));
  }
  if (byte_at(s, 2) < 0x20 || byte_at(s, 2) >= 0x7F) {
    return alt_or_esc(s.substr(0, 2), options);  // Alt+O, then a key of its own
  }
  return dropped(3);
}

// The numbers of ESC [ n ~ that are keys: Home, Ins, Del, End, PgUp, PgDn,
// Home, End, F1 to F20 and modifyOtherKeys' 27.
bool is_tilde_key(int n) {
  return (n >= 1 && n <= 8) || (n >= 11 && n <= 15) || (n >= 17 && n <= 21) ||
         (n >= 23 && n <= 26) || n == 27 || n == 28 || n == 29 || (n >= 31 && n <= 34);
}

bool is_codepoint(int c) { return c >= 1 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// A modifier parameter: 1 plus the modifier bits.
bool is_modifier(int m) { return m >= 1 && m <= 256; }

// Parameters: numbers of 1 to kMaxDigits digits separated by semicolons.
std::optional<std::vector<int>> numbers(std::string_view params) {
  std::vector<int> values;
  if (params.empty()) {
    return values;
  }
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = std::min(params.find(';', at), params.size());
    const std::string_view digits = params.substr(at, end - at);
    if (digits.empty() || digits.size() > kMaxDigits ||
        !std::all_of(digits.begin(), digits.end(), is_digit) || values.size() == kMaxParams) {
      return std::nullopt;
    }
    int value = 0;
    for (const char d : digits) {
      value = value * 10 + (d - '0');
    }
    values.push_back(value);
    if (end == params.size()) {
      return values;
    }
    at = end + 1;
  }
}

// A complete control sequence ESC [ marker params intermediates final: a
// key, a paste mark or nothing.
KeyToken complete_csi(std::string_view sequence, char marker, std::string_view params,
                      std::string_view intermediates, char final) {
  const std::size_t length = sequence.size();
  const std::optional<std::vector<int>> parsed = numbers(params);
  if (!parsed || !intermediates.empty()) {
    return dropped(length);
  }
  const std::vector<int>& p = *parsed;
  const std::size_t n = p.size();
  if (marker == '<') {  // SGR mouse report
    return (final == 'M' || final == 'm') && n == 3 ? key(sequence) : dropped(length);
  }
  if (marker != 0) {
    return dropped(length);  // device replies
  }
  switch (final) {
    case '~':
      if (n == 1 && p[0] == 200) {
        return {KeyTokenKind::kPasteStart, length, {}};
      }
      if (n == 1 && p[0] == 201) {
        return {KeyTokenKind::kPasteEnd, length, {}};
      }
      if (n == 3 && p[0] == 27 && is_modifier(p[1]) && is_codepoint(p[2])) {
        return key(sequence);  // modifyOtherKeys
      }
      if (n >= 1 && n <= 2 && p[0] != 27 && is_tilde_key(p[0]) && (n == 1 || is_modifier(p[1]))) {
        return key(sequence);
      }
      return dropped(length);
    case '^':  // rxvt: Ctrl, and Ctrl+Shift, with a ~ key
    case '@':
      if (n == 1 && p[0] != 27 && is_tilde_key(p[0])) {
        return key("\x1b[" + std::to_string(p[0]) + (final == '^' ? ";5~" : ";6~"), length);
      }
      return dropped(length);
    case 'u':  // CSI u
      if (n >= 1 && n <= 2 && is_codepoint(p[0]) && (n == 1 || is_modifier(p[1]))) {
        return key(sequence);
      }
      return dropped(length);
    case 'E':
    case 'Z':
      return n <= 2 && (n < 2 || is_modifier(p[1])) ? key(sequence) : dropped(length);
    default:
      if (is_modifier_final(final) && n <= 2 && (n < 2 || is_modifier(p[1]))) {
        return key(sequence);
      }
      return dropped(length);
  }
}

KeyToken csi(std::string_view s, const KeySplitOptions& options) {
  if (s.size() < 3) {
    return options.final ? alt_or_esc(s.substr(0, 2), options) : incomplete();
  }
  const char c = s[2];
  if (c == '[') {  // Linux console: F1 to F5
    if (s.size() < 4) {
      return options.final ? dropped(3) : incomplete();
    }
    if (s[3] < 'A' || s[3] > 'E') {
      return dropped(3);
    }
    return key("\x1b[" + std::to_string(11 + s[3] - 'A') + "~", 4);
  }
  if (c == 'M') {  // X10 mouse report: three bytes follow
    if (s.size() < 6) {
      return options.final ? dropped(s.size()) : incomplete();
    }
    for (std::size_t i = 3; i < 6; ++i) {
      if (byte_at(s, i) < 0x20) {
        return dropped(3);
      }
    }
    return key(s.substr(0, 6));
  }
  if (c >= 'a' && c <= 'd') {  // rxvt: Shift with an arrow
    return key(std::string("\x1b[1;2") + static_cast<char>(c - 'a' + 'A'), 3);
  }
  std::size_t j = 2;
  char marker = 0;
  if (c == '<' || c == '=' || c == '>' || c == '?') {
    marker = c;
    ++j;
  }
  const std::size_t params_at = j;
  while (j < s.size() && byte_at(s, j) >= 0x30 && byte_at(s, j) <= 0x3F) {
    ++j;
  }
  const std::string_view params = s.substr(params_at, j - params_at);
  // rxvt: Shift with a ~ key ends in $, which is no final byte.
  if (marker == 0 && j < s.size() && s[j] == '$' && !params.empty() &&
      std::all_of(params.begin(), params.end(), is_digit)) {
    const std::optional<std::vector<int>> p = numbers(params);
    if (p && p->size() == 1 && (*p)[0] != 27 && is_tilde_key((*p)[0])) {
      return key("\x1b[" + std::string(params) + ";2~", j + 1);
    }
  }
  const std::size_t intermediates_at = j;
  while (j < s.size() && byte_at(s, j) >= 0x20 && byte_at(s, j) <= 0x2F) {
    ++j;
  }
  if (j == s.size()) {
    if (options.final || s.size() > kMaxUnfinished) {
      return dropped(s.size());
    }
    return incomplete();
  }
  if (byte_at(s, j) < 0x40 || byte_at(s, j) > 0x7E) {
    return dropped(j);  // broken off: the byte that broke it is read on its own
  }
  return complete_csi(s.substr(0, j + 1), marker, params,
                      s.substr(intermediates_at, j - intermediates_at), s[j]);
}

KeyToken escape(std::string_view s, const KeySplitOptions& options) {
  if (s.size() == 1) {
    return options.final ? esc() : incomplete();
  }
  const char kind = s[1];
  if (kind == '[') {
    return csi(s, options);
  }
  if (kind == 'O') {
    return ss3(s, options);
  }
  if (kind == 'P' || kind == ']' || kind == '_') {
    if (s.size() > 2) {
      return control_string(s, options.final);
    }
    if (!options.final) {
      return incomplete();
    }
  }
  if (byte_at(s, 1) < 0x20 || byte_at(s, 1) == 0x7F) {
    return esc();  // Esc, and then the control key of its own
  }
  const int length = utf8_length(s.substr(1));
  if (length == 0) {
    return options.final ? esc() : incomplete();
  }
  const auto size = static_cast<std::size_t>(length);
  if (length < 0 || is_c1_control(s.substr(1, size))) {
    return esc();
  }
  return alt_or_esc(s.substr(0, 1 + size), options);
}

// A character (or an invalid byte) outside escape sequences.
KeyToken character(std::string_view s, bool final) {
  const int length = utf8_length(s);
  if (length == 0) {
    return final ? dropped(s.size()) : incomplete();
  }
  if (length < 0) {
    return dropped(1);
  }
  const auto size = static_cast<std::size_t>(length);
  if (is_c1_control(s.substr(0, size))) {
    return dropped(size);
  }
  return key(s.substr(0, size));
}

}  // namespace

KeyToken next_key_token(std::string_view bytes, KeySplitOptions options) {
  if (bytes.empty()) {
    return incomplete();
  }
  if (bytes[0] == kEsc) {
    return escape(bytes, options);
  }
  return character(bytes, options.final);
}

KeyToken next_paste_token(std::string_view bytes) {
  if (bytes.empty()) {
    return incomplete();
  }
  if (bytes[0] == kEsc) {
    if (bytes.starts_with(kPasteEndMark)) {
      return {KeyTokenKind::kPasteEnd, kPasteEndMark.size(), {}};
    }
    if (kPasteEndMark.starts_with(bytes)) {
      return incomplete();  // the end mark may be on its way
    }
    if (bytes.size() >= 2 && (bytes[1] == '[' || bytes[1] == 'O')) {
      const KeyToken token = next_key_token(bytes, {});
      switch (token.kind) {
        case KeyTokenKind::kIncomplete:
        case KeyTokenKind::kPasteStart:
          return token;
        case KeyTokenKind::kKey:
          return {KeyTokenKind::kKeyReport, token.length, token.bytes};
        default:
          break;
      }
    }
    return dropped(1);  // Esc in pasted text
  }
  return character(bytes, false);  // an unfinished character waits for its end
}
