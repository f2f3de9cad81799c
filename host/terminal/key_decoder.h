// Terminal input to PC keystrokes and mouse reports. libtermkey reads the
// common encodings whatever TERM says (CSI and SS3 with a modifier parameter,
// xterm's modifyOtherKeys, CSI u, ESC as Alt, SGR mouse reports); a small
// rewrite in front of it turns the rxvt and Linux console forms that it does
// not know into forms that it does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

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

using TerminalInput = std::variant<PcKeystroke, MouseReport>;

// Rewrites key sequences of rxvt (ESC [ 7 ^, ESC [ a, ESC O d) and of the
// Linux console (ESC [ [ A) and SS3 with a modifier (ESC O 5 P) into the
// xterm forms with a modifier parameter. Anything else passes unchanged.
std::string normalize_key_sequences(std::string_view bytes);

struct TermKeyDeleter {
  void operator()(void* termkey) const;
};

class KeyDecoder {
 public:
  // How long a lone ESC, or the start of a sequence, waits for the rest.
  static constexpr int kSequenceWaitMs = 25;

  // `term_name` selects the terminfo entry whose key strings are known as
  // well (the CSI and SS3 forms are known whatever it is); may be null.
  explicit KeyDecoder(const char* term_name);

  [[nodiscard]] bool ok() const { return termkey_ != nullptr; }
  void feed(std::string_view bytes);
  // The next complete input; none when the bytes so far are used up or end
  // in the start of a longer sequence (then holding() is true).
  std::optional<TerminalInput> next();
  [[nodiscard]] bool holding() const { return holding_; }
  // The wait is over: what is held is taken as it stands (a lone ESC is Esc).
  std::optional<TerminalInput> resolve();

 private:
  void push_waiting_bytes();
  std::optional<TerminalInput> convert(const void* key);

  std::unique_ptr<void, TermKeyDeleter> termkey_;
  std::string waiting_;  // bytes not yet handed to libtermkey (its buffer is bounded)
  bool holding_ = false;
};
