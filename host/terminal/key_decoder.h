// Terminal input to PC keystrokes and mouse reports. The byte stream is cut
// into keys first (key_sequences.h: only well-formed key sequences pass, the
// rxvt and Linux console forms rewritten into xterm's, replies and unknown
// sequences dropped); libtermkey then reads each key in the common encodings
// whatever TERM says (CSI and SS3 with a modifier parameter, xterm's
// modifyOtherKeys, CSI u, ESC as Alt, SGR mouse reports), and only what it
// hands back as a known key becomes one. Pasted text (between the marks of
// bracketed paste) arrives as the characters it holds, between two marks. A
// paste whose end mark never comes (a broken terminal, a cut connection)
// ends at the first key or mouse report in it, which no pasted text holds,
// or when the host ends it after a silence (end_paste).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/terminal/key_sequences.h"
#include "platform/pc_keyboard.h"

struct MouseReport {
  enum class Action : std::uint8_t { kPress, kRelease };
  Action action = Action::kPress;
  int button = 0;  // 0 left, 1 right, 2 middle; -1 a release that does not say which
  int line = 1;    // terminal cell, 1-based
  int column = 1;
  std::uint8_t shift_state = 0;
  friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

// The start or the end of pasted text: the keys between are a paste's.
struct PasteMark {
  bool start = true;
  friend bool operator==(const PasteMark&, const PasteMark&) = default;
};

using TerminalInput = std::variant<PcKeystroke, MouseReport, PasteMark>;

struct TermKeyDeleter {
  void operator()(void* termkey) const;
};

class KeyDecoder {
 public:
  // How long a lone ESC, or the start of a sequence, waits for the rest.
  static constexpr int kSequenceWaitMs = 25;
  // A paste comes in one burst: this long without a byte ends it.
  static constexpr int kPasteSilenceMs = 300;

  // `term_name` selects the terminfo entry whose key strings are known as
  // well (the CSI and SS3 forms are known whatever it is); may be null.
  // Without `esc_prefix_is_alt` (GNU screen, which sends a lone Esc together
  // with the next key), ESC before a character is Esc and that character.
  explicit KeyDecoder(const char* term_name, bool esc_prefix_is_alt = true);

  [[nodiscard]] bool ok() const { return termkey_ != nullptr; }
  void feed(std::string_view bytes);
  // The next complete input; none when the bytes so far are used up or end
  // in the start of a longer sequence (then holding() is true).
  std::optional<TerminalInput> next();
  [[nodiscard]] bool holding() const { return holding_; }
  // The wait is over: what is held is taken as it stands (a lone ESC is Esc,
  // an unfinished sequence is dropped). An unfinished end of pasted text
  // waits on.
  std::optional<TerminalInput> resolve();
  // Forgets every byte and input held and any paste begun: a decoder as new.
  void reset();
  [[nodiscard]] bool pasting() const { return pasting_; }
  // The paste under way ends here: an unfinished character or end mark
  // held is dropped, and its end mark is the next input.
  void end_paste();

 private:
  void take(const KeyToken& token);
  void decode_key(const std::string& bytes);
  void paste_character(std::string_view utf8);
  std::optional<TerminalInput> convert(const void* key);

  std::unique_ptr<void, TermKeyDeleter> termkey_;
  bool esc_prefix_is_alt_ = true;
  std::string pending_;  // bytes not yet cut into keys
  std::deque<TerminalInput> ready_;
  bool holding_ = false;
  bool pasting_ = false;
  bool paste_after_cr_ = false;  // CR LF in pasted text is one Enter
};
