#include "host/terminal/key_decoder.h"

#include <termkey.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/utf8.h"

namespace {

constexpr int kKnownModifiers = TERMKEY_KEYMOD_SHIFT | TERMKEY_KEYMOD_ALT | TERMKEY_KEYMOD_CTRL;
// Terminal cells beyond this are no place a click can be.
constexpr int kMaxCell = 10000;

TermKey* tk(const std::unique_ptr<void, TermKeyDeleter>& handle) {
  return static_cast<TermKey*>(handle.get());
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

std::optional<TerminalInput> unicode_key(char32_t c, int modifiers) {
  const std::uint8_t shift = bios_shift(modifiers);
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

std::optional<TerminalInput> mouse_report(TermKey* termkey, const TermKeyKey& key, int modifiers) {
  TermKeyMouseEvent event = TERMKEY_MOUSE_UNKNOWN;
  int button = 0;
  int line = 0;
  int column = 0;
  if (termkey_interpret_mouse(termkey, &key, &event, &button, &line, &column) != TERMKEY_RES_KEY) {
    return std::nullopt;
  }
  if (line < 1 || column < 1 || line > kMaxCell || column > kMaxCell) {
    return std::nullopt;
  }
  MouseReport report;
  report.line = line;
  report.column = column;
  report.shift_state = bios_shift(modifiers);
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

KeyDecoder::KeyDecoder(const char* term_name, bool esc_prefix_is_alt)
    : esc_prefix_is_alt_(esc_prefix_is_alt) {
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
}

void KeyDecoder::feed(std::string_view bytes) { pending_.append(bytes); }

std::optional<TerminalInput> KeyDecoder::next() {
  std::size_t used = 0;
  while (ready_.empty() && used < pending_.size()) {
    const std::string_view rest = std::string_view(pending_).substr(used);
    const KeyToken token = pasting_
                               ? next_paste_token(rest)
                               : next_key_token(rest, {.esc_prefix_is_alt = esc_prefix_is_alt_});
    if (token.kind == KeyTokenKind::kIncomplete) {
      break;
    }
    used += token.length;
    take(token);
  }
  pending_.erase(0, used);
  // An unfinished end of pasted text is not waited for: it comes or the
  // paste goes on.
  holding_ = !pending_.empty() && !pasting_;
  if (ready_.empty()) {
    return std::nullopt;
  }
  TerminalInput input = ready_.front();
  ready_.pop_front();
  return input;
}

std::optional<TerminalInput> KeyDecoder::resolve() {
  if (!pasting_) {
    std::size_t used = 0;
    while (used < pending_.size()) {
      const KeyToken token =
          next_key_token(std::string_view(pending_).substr(used),
                         {.final = true, .esc_prefix_is_alt = esc_prefix_is_alt_});
      used += std::max<std::size_t>(token.length, 1);
      take(token);
    }
    pending_.erase(0, used);
  }
  return next();
}

void KeyDecoder::end_paste() {
  if (!pasting_) {
    return;
  }
  // What is held inside a paste is text that never finished.
  pending_.clear();
  pasting_ = false;
  ready_.emplace_back(PasteMark{false});
}

void KeyDecoder::reset() {
  pending_.clear();
  ready_.clear();
  holding_ = false;
  pasting_ = false;
  paste_after_cr_ = false;
}

void KeyDecoder::take(const KeyToken& token) {
  switch (token.kind) {
    case KeyTokenKind::kKey:
      if (pasting_) {
        paste_character(token.bytes);
      } else {
        decode_key(token.bytes);
      }
      break;
    case KeyTokenKind::kEsc:
      ready_.emplace_back(pc_named_key(PcKey::kEscape, 0));
      break;
    case KeyTokenKind::kPasteStart:
      if (!pasting_) {  // a start mark inside a paste is no second paste
        pasting_ = true;
        paste_after_cr_ = false;
        ready_.emplace_back(PasteMark{true});
      }
      break;
    case KeyTokenKind::kPasteEnd:
      if (pasting_) {
        pasting_ = false;
        ready_.emplace_back(PasteMark{false});
      }
      break;
    case KeyTokenKind::kKeyReport:
      // A key or a click reported in the middle of pasted text: the paste
      // has ended without its mark.
      pasting_ = false;
      ready_.emplace_back(PasteMark{false});
      decode_key(token.bytes);
      break;
    case KeyTokenKind::kDropped:
    case KeyTokenKind::kIncomplete:
      break;
  }
}

// One key's bytes through libtermkey, which takes them whole.
void KeyDecoder::decode_key(const std::string& bytes) {
  if (!termkey_) {
    return;
  }
  TermKey* termkey = tk(termkey_);
  if (termkey_push_bytes(termkey, bytes.data(), bytes.size()) != bytes.size()) {
    return;
  }
  TermKeyKey key{};
  while (termkey_getkey_force(termkey, &key) == TERMKEY_RES_KEY) {
    if (std::optional<TerminalInput> input = convert(&key)) {
      ready_.push_back(*input);
    }
  }
}

void KeyDecoder::paste_character(std::string_view utf8) {
  const bool after_cr = paste_after_cr_;
  paste_after_cr_ = false;
  if (utf8.size() == 1 && static_cast<unsigned char>(utf8[0]) < 0x80) {
    const char c = utf8[0];
    if (c == '\r' || (c == '\n' && !after_cr)) {
      paste_after_cr_ = c == '\r';
      ready_.emplace_back(pc_named_key(PcKey::kEnter, 0));
      return;
    }
    if (c == '\t') {
      ready_.emplace_back(pc_named_key(PcKey::kTab, 0));
      return;
    }
    if (c < 0x20 || c == 0x7F) {
      return;  // other control characters are not typed
    }
  }
  if (const std::optional<PcKeystroke> stroke = pc_character_key(decode_utf8(utf8).value, 0)) {
    ready_.push_back(*stroke);
  }
}

// Only what libtermkey hands back as a key of a known type, with a code in
// range, becomes one; the fields are read as plain numbers, so that a value
// outside its enumeration is no undefined behaviour.
std::optional<TerminalInput> KeyDecoder::convert(const void* raw) {
  const TermKeyKey& key = *static_cast<const TermKeyKey*>(raw);
  int type = 0;
  std::memcpy(&type, &key.type, sizeof type);
  const int modifiers = key.modifiers & kKnownModifiers;
  switch (type) {
    case TERMKEY_TYPE_UNICODE:
      if (key.code.codepoint < 0 || key.code.codepoint > 0x10FFFF) {
        return std::nullopt;
      }
      return unicode_key(static_cast<char32_t>(key.code.codepoint), modifiers);
    case TERMKEY_TYPE_KEYSYM: {
      int sym = 0;
      std::memcpy(&sym, &key.code.sym, sizeof sym);
      if (sym <= TERMKEY_SYM_NONE || sym >= TERMKEY_N_SYMS) {
        return std::nullopt;
      }
      const std::optional<PcKey> named = named_key(static_cast<TermKeySym>(sym));
      if (!named) {
        return std::nullopt;
      }
      return pc_named_key(*named, bios_shift(modifiers));
    }
    case TERMKEY_TYPE_FUNCTION: {
      std::optional<PcKeystroke> pc = pc_function_key(key.code.number, bios_shift(modifiers));
      if (!pc) {
        return std::nullopt;
      }
      return *pc;
    }
    case TERMKEY_TYPE_MOUSE:
      return mouse_report(tk(termkey_), key, modifiers);
    default:
      return std::nullopt;  // device replies and sequences of no key
  }
}
