// The terminal host's key decoder: the byte forms terminals send, whatever
// TERM says, become the PC's character code, scan code and shift state.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "host/terminal/key_decoder.h"

namespace {

constexpr std::uint8_t kShift = BIOS_SHIFT_LEFT;
constexpr std::uint8_t kCtrl = BIOS_SHIFT_CTRL;
constexpr std::uint8_t kAlt = BIOS_SHIFT_ALT;

std::vector<TerminalInput> decode(KeyDecoder& decoder, std::string_view bytes) {
  decoder.feed(bytes);
  std::vector<TerminalInput> inputs;
  while (auto input = decoder.next()) {
    inputs.push_back(*input);
  }
  if (decoder.holding()) {
    while (auto input = decoder.resolve()) {
      inputs.push_back(*input);
      while (auto more = decoder.next()) {
        inputs.push_back(*more);
      }
    }
  }
  return inputs;
}

std::vector<TerminalInput> decode(std::string_view bytes, const char* term = "xterm-256color") {
  KeyDecoder decoder(term);
  return decode(decoder, bytes);
}

PcKeystroke key(std::uint8_t character, std::uint8_t scan, std::uint8_t shift = 0) {
  return {{character, scan}, shift};
}

struct KeyCase {
  const char* name;
  std::string bytes;
  PcKeystroke expected;
};

// One keystroke each, in the forms that xterm, tmux, VTE, Konsole, rxvt and
// the Linux console send.
const std::vector<KeyCase>& key_cases() {
  static const std::vector<KeyCase> cases{
      {"a", "a", key('a', 0x1E)},
      {"A", "A", key('A', 0x1E, kShift)},
      {"digit", "7", key('7', 0x08)},
      {"exclamation", "!", key('!', 0x02, kShift)},
      {"space", " ", key(' ', 0x39)},
      {"e acute in UTF-8", "\xc3\xa9", key(0x82, 0x00)},
      {"pound sign", "\xc2\xa3", key(0x9C, 0x00)},
      {"Enter", "\r", key(0x0D, 0x1C)},
      {"keypad Enter", "\x1bOM", key(0x0D, 0x1C)},
      {"Ctrl+J", "\n", key(0x0A, 0x24, kCtrl)},
      {"Ctrl+Enter, modifyOtherKeys", "\x1b[27;5;13~", key(0x0A, 0x1C, kCtrl)},
      {"Ctrl+Enter, CSI u", "\x1b[13;5u", key(0x0A, 0x1C, kCtrl)},
      {"Tab", "\t", key(0x09, 0x0F)},
      {"Shift+Tab", "\x1b[Z", key(0x00, 0x0F, kShift)},
      {"Shift+Tab, modifyOtherKeys", "\x1b[27;2;9~", key(0x00, 0x0F, kShift)},
      {"Backspace DEL", "\x7f", key(0x08, 0x0E)},
      {"Backspace BS", "\x08", key(0x08, 0x0E)},
      {"Esc, CSI u", "\x1b[27u", key(0x1B, 0x01)},
      {"F1 SS3", "\x1bOP", key(0x00, 0x3B)},
      {"F1 CSI", "\x1b[11~", key(0x00, 0x3B)},
      {"F1 Linux console", "\x1b[[A", key(0x00, 0x3B)},
      {"F2", "\x1bOQ", key(0x00, 0x3C)},
      {"F3", "\x1bOR", key(0x00, 0x3D)},
      {"F4", "\x1bOS", key(0x00, 0x3E)},
      {"F5", "\x1b[15~", key(0x00, 0x3F)},
      {"F5 Linux console", "\x1b[[E", key(0x00, 0x3F)},
      {"F8", "\x1b[19~", key(0x00, 0x42)},
      {"F10", "\x1b[21~", key(0x00, 0x44)},
      {"F11", "\x1b[23~", key(0x00, 0x85)},
      {"F12", "\x1b[24~", key(0x00, 0x86)},
      {"Shift+F1", "\x1b[1;2P", key(0x00, 0x54, kShift)},
      {"Shift+F1, SS3 with a modifier", "\x1bO2P", key(0x00, 0x54, kShift)},
      {"Ctrl+F1", "\x1b[1;5P", key(0x00, 0x5E, kCtrl)},
      {"Alt+F1", "\x1b[1;3P", key(0x00, 0x68, kAlt)},
      {"Ctrl+Shift+F1", "\x1b[1;6P", key(0x00, 0x5E, kCtrl | kShift)},
      {"Shift+F8", "\x1b[19;2~", key(0x00, 0x5B, kShift)},
      {"Up", "\x1b[A", key(0x00, 0x48)},
      {"Up SS3", "\x1bOA", key(0x00, 0x48)},
      {"Down", "\x1b[B", key(0x00, 0x50)},
      {"Right", "\x1b[C", key(0x00, 0x4D)},
      {"Left", "\x1b[D", key(0x00, 0x4B)},
      {"Shift+Up", "\x1b[1;2A", key(0x00, 0x48, kShift)},
      {"Shift+Up rxvt", "\x1b[a", key(0x00, 0x48, kShift)},
      {"Home CSI H", "\x1b[H", key(0x00, 0x47)},
      {"Home SS3", "\x1bOH", key(0x00, 0x47)},
      {"Home 1~", "\x1b[1~", key(0x00, 0x47)},
      {"Home 7~", "\x1b[7~", key(0x00, 0x47)},
      {"End CSI F", "\x1b[F", key(0x00, 0x4F)},
      {"End 4~", "\x1b[4~", key(0x00, 0x4F)},
      {"End 8~", "\x1b[8~", key(0x00, 0x4F)},
      {"PgUp", "\x1b[5~", key(0x00, 0x49)},
      {"PgDn", "\x1b[6~", key(0x00, 0x51)},
      {"Ins", "\x1b[2~", key(0x00, 0x52)},
      {"Del", "\x1b[3~", key(0x00, 0x53)},
      {"keypad 5", "\x1b[E", key(0x00, 0x4C)},
      {"Ctrl+Home", "\x1b[1;5H", key(0x00, 0x77, kCtrl)},
      {"Ctrl+Home 1;5~", "\x1b[1;5~", key(0x00, 0x77, kCtrl)},
      {"Ctrl+Home rxvt", "\x1b[7^", key(0x00, 0x77, kCtrl)},
      {"Ctrl+End", "\x1b[1;5F", key(0x00, 0x75, kCtrl)},
      {"Ctrl+End rxvt", "\x1b[8^", key(0x00, 0x75, kCtrl)},
      {"Ctrl+Left", "\x1b[1;5D", key(0x00, 0x73, kCtrl)},
      {"Ctrl+Left SS3 with a modifier", "\x1bO5D", key(0x00, 0x73, kCtrl)},
      {"Ctrl+Left rxvt", "\x1bOd", key(0x00, 0x73, kCtrl)},
      {"Ctrl+Right", "\x1b[1;5C", key(0x00, 0x74, kCtrl)},
      {"Ctrl+Right rxvt", "\x1bOc", key(0x00, 0x74, kCtrl)},
      {"Ctrl+PgUp", "\x1b[5;5~", key(0x00, 0x84, kCtrl)},
      {"Shift+Del rxvt", "\x1b[3$", key(0x00, 0x53, kShift)},
      {"Alt+Up", "\x1b[1;3A", key(0x00, 0x98, kAlt)},
      {"Ctrl+A", "\x01", key(0x01, 0x1E, kCtrl)},
      {"Ctrl+C", "\x03", key(0x03, 0x2E, kCtrl)},
      {"Ctrl+P", "\x10", key(0x10, 0x19, kCtrl)},
      {"Ctrl+Q", "\x11", key(0x11, 0x10, kCtrl)},
      {"Ctrl+S", "\x13", key(0x13, 0x1F, kCtrl)},
      {"Ctrl+V", "\x16", key(0x16, 0x2F, kCtrl)},
      {"Ctrl+Z", "\x1a", key(0x1A, 0x2C, kCtrl)},
      {"Ctrl+P, CSI u", "\x1b[112;5u", key(0x10, 0x19, kCtrl)},
      {"Ctrl+Shift+P, CSI u", "\x1b[112;6u", key(0x10, 0x19, kCtrl | kShift)},
      {"Ctrl+backslash", "\x1c", key(0x1C, 0x2B, kCtrl)},
      {"Alt+X", "\x1bx", key(0x00, 0x2D, kAlt)},
      {"Alt+Shift+X", "\x1bX", key(0x00, 0x2D, kAlt)},
      {"Alt+X, modifyOtherKeys", "\x1b[27;3;120~", key(0x00, 0x2D, kAlt)},
      {"Alt+1",
       "\x1b"
       "1",
       key(0x00, 0x78, kAlt)},
      {"Alt+Enter", "\x1b\r", key(0x00, 0x1C, kAlt)},
      {"Alt+Esc", "\x1b\x1b", key(0x00, 0x01, kAlt)},
  };
  return cases;
}

TEST(TerminalKeys, EachFormGivesThePcKeystroke) {
  for (const KeyCase& c : key_cases()) {
    const std::vector<TerminalInput> inputs = decode(c.bytes);
    ASSERT_EQ(inputs.size(), 1U) << c.name;
    const auto* got = std::get_if<PcKeystroke>(&inputs[0]);
    ASSERT_NE(got, nullptr) << c.name;
    EXPECT_EQ(got->key.character, c.expected.key.character) << c.name;
    EXPECT_EQ(got->key.scan_code, c.expected.key.scan_code) << c.name;
    EXPECT_EQ(got->shift_state, c.expected.shift_state) << c.name;
  }
}

// The terminal type only adds strings it knows; the common forms are read
// whatever it says, also when it is wrong, unknown or missing.
TEST(TerminalKeys, SameKeysWhateverTermSays) {
  for (const char* term : {"screen", "tmux-256color", "linux", "vt100", "dumb", "no-such-term"}) {
    for (const KeyCase& c : key_cases()) {
      const std::vector<TerminalInput> inputs = decode(c.bytes, term);
      ASSERT_EQ(inputs.size(), 1U) << c.name << " with TERM=" << term;
      EXPECT_EQ(std::get<PcKeystroke>(inputs[0]), c.expected) << c.name << " with TERM=" << term;
    }
  }
}

TEST(TerminalKeys, NoKeyForWhatThePcCannotType) {
  for (const std::string bytes : {"\xe2\x82\xac" /* euro sign */, "\x1b[I" /* focus */,
                                  "\x1b[?62;4c" /* device attributes */, "\x1b[1;5X"}) {
    EXPECT_TRUE(decode(bytes).empty()) << bytes.substr(1);
  }
}

TEST(TerminalKeys, LoneEscIsHeldThenResolvedAsEsc) {
  KeyDecoder decoder("xterm-256color");
  decoder.feed("\x1b");
  EXPECT_FALSE(decoder.next().has_value());
  EXPECT_TRUE(decoder.holding());
  const std::optional<TerminalInput> esc = decoder.resolve();
  ASSERT_TRUE(esc.has_value());
  EXPECT_EQ(std::get<PcKeystroke>(*esc), key(0x1B, 0x01));
  EXPECT_FALSE(decoder.holding());
}

TEST(TerminalKeys, SequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder split("xterm-256color");
  split.feed("\x1b[1;5");
  EXPECT_FALSE(split.next().has_value());
  split.feed("H");
  const std::optional<TerminalInput> input = split.next();
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(std::get<PcKeystroke>(*input), key(0x00, 0x77, kCtrl));
}

TEST(TerminalKeys, LongPasteKeepsEveryCharacterInOrder) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text.push_back(static_cast<char>('a' + i % 26));
  }
  const std::vector<TerminalInput> inputs = decode(text);
  ASSERT_EQ(inputs.size(), text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    ASSERT_EQ(std::get<PcKeystroke>(inputs[i]).key.character, static_cast<std::uint8_t>(text[i]));
  }
}

TEST(TerminalKeys, RxvtAndConsoleFormsAreRewritten) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"\x1b[[B", "\x1b[12~"},
      {"\x1bOa", "\x1b[1;5A"},
      {"\x1bO3Q", "\x1b[1;3Q"},
      {"\x1b[d", "\x1b[1;2D"},
      {"\x1b[5^", "\x1b[5;5~"},
      {"\x1b[2@", "\x1b[2;6~"},
      {"x\x1b[3$y", "x\x1b[3;2~y"},
      // Left alone: forms libtermkey knows, and replies.
      {"\x1b[1;5H", "\x1b[1;5H"},
      {"\x1bOP", "\x1bOP"},
      {"\x1b[?1;2c", "\x1b[?1;2c"},
      {"\x1bO", "\x1bO"},
      {"\x1b[12", "\x1b[12"}};
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(normalize_key_sequences(in), out) << in.substr(1);
  }
}

struct MouseCase {
  const char* name;
  std::string bytes;
  MouseReport expected;
};

TEST(TerminalKeys, SgrMouseReports) {
  using A = MouseReport::Action;
  const std::vector<MouseCase> cases{
      {"left press", "\x1b[<0;10;5M", {A::kPress, 0, 5, 10, 0}},
      {"left release", "\x1b[<0;10;5m", {A::kRelease, 0, 5, 10, 0}},
      {"middle press", "\x1b[<1;80;25M", {A::kPress, 2, 25, 80, 0}},
      {"right press", "\x1b[<2;1;1M", {A::kPress, 1, 1, 1, 0}},
      {"shift with left", "\x1b[<4;3;3M", {A::kPress, 0, 3, 3, kShift}},
      {"ctrl with right", "\x1b[<18;3;3M", {A::kPress, 1, 3, 3, kCtrl}},
      {"beyond column 223", "\x1b[<0;300;100M", {A::kPress, 0, 100, 300, 0}},
      {"X10 release of some button", "\x1b[M#!!", {A::kRelease, -1, 1, 1, 0}},
  };
  for (const MouseCase& c : cases) {
    const std::vector<TerminalInput> inputs = decode(c.bytes);
    ASSERT_EQ(inputs.size(), 1U) << c.name;
    EXPECT_EQ(std::get<MouseReport>(inputs[0]), c.expected) << c.name;
  }
  // Drags and the wheel move no button.
  EXPECT_TRUE(decode("\x1b[<32;4;3M").empty());
  EXPECT_TRUE(decode("\x1b[<64;4;3M").empty());
}

TEST(TerminalKeys, KeysAndClicksStayInOrder) {
  const std::vector<TerminalInput> inputs = decode("4\r\x1b[<0;23;25M\x1b[<0;23;25m\x1b[Z");
  ASSERT_EQ(inputs.size(), 5U);
  EXPECT_EQ(std::get<PcKeystroke>(inputs[0]), key('4', 0x05));
  EXPECT_EQ(std::get<PcKeystroke>(inputs[1]), key(0x0D, 0x1C));
  EXPECT_EQ(std::get<MouseReport>(inputs[2]).action, MouseReport::Action::kPress);
  EXPECT_EQ(std::get<MouseReport>(inputs[3]).action, MouseReport::Action::kRelease);
  EXPECT_EQ(std::get<PcKeystroke>(inputs[4]), key(0x00, 0x0F, kShift));
}

}  // namespace
