#include "host/terminal/key_decoder.h"

#include <termkey.h>

#include <array>

namespace {

TermKey* tk(const std::unique_ptr<void, TermKeyDeleter>& handle) {
  return static_cast<TermKey*>(handle.get());
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One rewrite at `at` (an ESC) if a known form starts there: the replacement
// and the length of the form.
std::optional<std::pair<std::string, std::size_t>> rewrite_at(std::string_view s, std::size_t at) {
  const std::string_view rest = s.substr(at);
  if (rest.size() < 3) {
    return std::nullopt;
  }
  const char kind = rest[1];
  const char c = rest[2];
  if (kind == 'O') {
    if (c >= 'a' && c <= 'd') {  // rxvt: Ctrl with an arrow
      return std::pair{std::string("\x1b[1;5") + static_cast<char>(c - 'a' + 'A'), 3};
    }
    if (c >= '2' && c <= '8' && rest.size() >= 4) {  // SS3 with a modifier parameter
      const char final = rest[3];
      if ((final >= 'A' && final <= 'D') || final == 'F' || final == 'H' ||
          (final >= 'P' && final <= 'S')) {
        return std::pair{std::string("\x1b[1;") + c + final, 4};
      }
    }
    return std::nullopt;
  }
  if (kind != '[') {
    return std::nullopt;
  }
  if (c == '[' && rest.size() >= 4 && rest[3] >= 'A' && rest[3] <= 'E') {  // Linux console F1..F5
    return std::pair{"\x1b[" + std::to_string(11 + rest[3] - 'A') + "~", 4};
  }
  if (c >= 'a' && c <= 'd') {  // rxvt: Shift with an arrow
    return std::pair{std::string("\x1b[1;2") + static_cast<char>(c - 'a' + 'A'), 3};
  }
  std::size_t end = 2;
  while (end < rest.size() && is_digit(rest[end])) {
    ++end;
  }
  if (end == 2 || end >= rest.size()) {
    return std::nullopt;
  }
  // rxvt: ~ keys with Ctrl (^), Shift ($) or both (@).
  const char final = rest[end];
  const char* modifier = final == '^' ? "5" : final == '$' ? "2" : final == '@' ? "6" : nullptr;
  if (modifier == nullptr) {
    return std::nullopt;
  }
  return std::pair{"\x1b[" + std::string(rest.substr(2, end - 2)) + ";" + modifier + "~", end + 1};
}

std::uint8_t bios_shift(int termkey_modifiers) {
  std::uint8_t state = 0;
  if ((termkey_modifiers & TERMKEY_KEYMOD_SHIFT) != 0) {
    state |= BIOS_SHIFT_LEFT;
  }
  if ((termkey_modifiers & TERMKEY_KEYMOD_CTRL) != 0) {
    state |= BIOS_SHIFT_CTRL;
  }
  if ((termkey_modifiers & TERMKEY_KEYMOD_ALT) != 0) {
    state |= BIOS_SHIFT_ALT;
  }
  return state;
}

std::optional<PcKey> named_key(TermKeySym sym) {
  switch (sym) {
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      return PcKey::kEnter;
    case TERMKEY_SYM_ESCAPE:
      return PcKey::kEscape;
    case TERMKEY_SYM_BACKSPACE:
      return PcKey::kBackspace;
    case TERMKEY_SYM_TAB:
      return PcKey::kTab;
    case TERMKEY_SYM_SPACE:
      return PcKey::kSpace;
    case TERMKEY_SYM_UP:
      return PcKey::kUp;
    case TERMKEY_SYM_DOWN:
      return PcKey::kDown;
    case TERMKEY_SYM_LEFT:
      return PcKey::kLeft;
    case TERMKEY_SYM_RIGHT:
      return PcKey::kRight;
    case TERMKEY_SYM_HOME:
    case TERMKEY_SYM_FIND:
      return PcKey::kHome;
    case TERMKEY_SYM_END:
    case TERMKEY_SYM_SELECT:
      return PcKey::kEnd;
    case TERMKEY_SYM_PAGEUP:
      return PcKey::kPageUp;
    case TERMKEY_SYM_PAGEDOWN:
      return PcKey::kPageDown;
    case TERMKEY_SYM_INSERT:
      return PcKey::kInsert;
    case TERMKEY_SYM_DELETE:
    case TERMKEY_SYM_DEL:
      return PcKey::kDelete;
    case TERMKEY_SYM_BEGIN:
      return PcKey::kCenter;
    default:
      return std::nullopt;
  }
}

std::optional<TerminalInput> unicode_key(const TermKeyKey& key) {
  const auto c = static_cast<char32_t>(key.code.codepoint);
  const std::uint8_t shift = bios_shift(key.modifiers);
  // The control characters that libtermkey reports as Ctrl with a letter.
  if ((shift & BIOS_SHIFT_CTRL) != 0 && (shift & BIOS_SHIFT_ALT) == 0) {
    if (c == 'h') {  // 0x08: the Backspace key of many terminals
      return pc_named_key(PcKey::kBackspace, 0);
    }
    if (c == 'j') {  // 0x0A
      return PcKeystroke{{0x0A, 0x24}, BIOS_SHIFT_CTRL};
    }
  }
  std::optional<PcKeystroke> pc = pc_character_key(c, shift);
  if (!pc) {
    return std::nullopt;
  }
  return *pc;
}

std::optional<TerminalInput> mouse_report(TermKey* termkey, const TermKeyKey& key) {
  TermKeyMouseEvent event = TERMKEY_MOUSE_UNKNOWN;
  int button = 0;
  int line = 0;
  int column = 0;
  if (termkey_interpret_mouse(termkey, &key, &event, &button, &line, &column) != TERMKEY_RES_KEY) {
    return std::nullopt;
  }
  MouseReport report;
  report.line = line;
  report.column = column;
  report.shift_state = bios_shift(key.modifiers);
  // libtermkey numbers the buttons 1 left, 2 middle, 3 right; 4 and up are the wheel.
  constexpr std::array<int, 4> kButton{-1, 0, 2, 1};
  if (event == TERMKEY_MOUSE_PRESS) {
    if (button < 1 || button > 3) {
      return std::nullopt;
    }
    report.action = MouseReport::Action::kPress;
    report.button = kButton.at(static_cast<std::size_t>(button));
    return report;
  }
  if (event == TERMKEY_MOUSE_RELEASE) {
    if (button > 3) {
      return std::nullopt;
    }
    report.action = MouseReport::Action::kRelease;
    report.button = button < 1 ? -1 : kButton.at(static_cast<std::size_t>(button));
    return report;
  }
  return std::nullopt;  // drags: the buttons stay as they are
}

// Terminfo names the modified function keys F13 and up (xterm's Shift+F1 is
// kf13), its mouse string may be the SGR prefix, which libtermkey would then
// read as the old three-byte report, and some entries give a control
// character a key of its own (the Linux console's Ctrl+Z is "suspend").
// Leaving these out lets the CSI decoder read the modifier parameter and
// every mouse report, and control characters stay Ctrl with a letter.
const char* drop_terminfo_keys(const char* name, const char* value, void* /*data*/) {
  const std::string_view cap = name != nullptr ? name : "";
  const std::string_view text = value != nullptr ? value : "";
  if (cap == "key_mouse" || cap == "kmous" ||
      (text.size() == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F))) {
    return nullptr;
  }
  for (const std::string_view prefix : {"key_f", "kf"}) {
    if (cap.starts_with(prefix) && cap.size() > prefix.size()) {
      const std::string_view digits = cap.substr(prefix.size());
      if (digits.find_first_not_of("0123456789") == std::string_view::npos &&
          std::stoi(std::string(digits)) > 12) {
        return nullptr;
      }
    }
  }
  return value;
}

}  // namespace

void TermKeyDeleter::operator()(void* termkey) const {
  termkey_destroy(static_cast<TermKey*>(termkey));
}

std::string normalize_key_sequences(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == '\x1b') {
      if (auto rewritten = rewrite_at(bytes, i)) {
        out += rewritten->first;
        i += rewritten->second;
        continue;
      }
    }
    out.push_back(bytes[i]);
    ++i;
  }
  return out;
}

KeyDecoder::KeyDecoder(const char* term_name) {
  const int flags =
      TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CONVERTKP | TERMKEY_FLAG_NOSTART;
  TermKey* termkey = termkey_new_abstract(term_name != nullptr ? term_name : "xterm", flags);
  if (termkey == nullptr) {
    termkey = termkey_new_abstract("xterm", flags);
  }
  if (termkey == nullptr) {
    return;
  }
  termkey_.reset(termkey);
  termkey_hook_terminfo_getstr(termkey, drop_terminfo_keys, nullptr);
  termkey_start(termkey);
  termkey_set_canonflags(termkey, termkey_get_canonflags(termkey) | TERMKEY_CANON_DELBS);
  termkey_set_waittime(termkey, kSequenceWaitMs);
  termkey_set_buffer_size(termkey, 4096);
}

void KeyDecoder::feed(std::string_view bytes) { waiting_ += normalize_key_sequences(bytes); }

void KeyDecoder::push_waiting_bytes() {
  if (waiting_.empty()) {
    return;
  }
  const std::size_t taken = termkey_push_bytes(tk(termkey_), waiting_.data(), waiting_.size());
  if (taken != static_cast<std::size_t>(-1)) {
    waiting_.erase(0, taken);
  }
}

std::optional<TerminalInput> KeyDecoder::next() {
  if (!termkey_) {
    return std::nullopt;
  }
  for (;;) {
    push_waiting_bytes();
    TermKeyKey key{};
    const TermKeyResult result = termkey_getkey(tk(termkey_), &key);
    if (result == TERMKEY_RES_KEY) {
      holding_ = false;
      if (std::optional<TerminalInput> input = convert(&key)) {
        return input;
      }
      continue;  // a report or a key that the PC has no code for
    }
    if (!waiting_.empty() && termkey_get_buffer_remaining(tk(termkey_)) > 0) {
      continue;  // the buffer has room again for the rest
    }
    holding_ = result == TERMKEY_RES_AGAIN;
    return std::nullopt;
  }
}

std::optional<TerminalInput> KeyDecoder::resolve() {
  holding_ = false;
  if (!termkey_) {
    return std::nullopt;
  }
  TermKeyKey key{};
  while (termkey_getkey_force(tk(termkey_), &key) == TERMKEY_RES_KEY) {
    if (std::optional<TerminalInput> input = convert(&key)) {
      return input;
    }
  }
  return std::nullopt;
}

std::optional<TerminalInput> KeyDecoder::convert(const void* raw) {
  const TermKeyKey& key = *static_cast<const TermKeyKey*>(raw);
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      return unicode_key(key);
    case TERMKEY_TYPE_KEYSYM: {
      const std::optional<PcKey> named = named_key(key.code.sym);
      if (!named) {
        return std::nullopt;
      }
      return pc_named_key(*named, bios_shift(key.modifiers));
    }
    case TERMKEY_TYPE_FUNCTION: {
      std::optional<PcKeystroke> pc = pc_function_key(key.code.number, bios_shift(key.modifiers));
      if (!pc) {
        return std::nullopt;
      }
      return *pc;
    }
    case TERMKEY_TYPE_MOUSE:
      return mouse_report(tk(termkey_), key);
    default:
      return std::nullopt;  // device replies and sequences of no key
  }
}
