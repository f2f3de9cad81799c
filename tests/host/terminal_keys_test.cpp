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

const PcKeystroke kEsc = key(0x1B, 0x01);
const PcKeystroke kEnter = key(0x0D, 0x1C);

// The keystrokes among the inputs, the paste marks left out.
std::vector<PcKeystroke> keystrokes(const std::vector<TerminalInput>& inputs) {
  std::vector<PcKeystroke> keys;
  for (const TerminalInput& input : inputs) {
    if (!std::holds_alternative<PasteMark>(input)) {
      keys.push_back(std::get<PcKeystroke>(input));
    }
  }
  return keys;
}

// The inputs as a short text: keys as their characters (an extended key as
// its scan code in braces), a paste between [ and ].
std::string sketch(const std::vector<TerminalInput>& inputs) {
  std::string text;
  for (const TerminalInput& input : inputs) {
    if (const auto* mark = std::get_if<PasteMark>(&input)) {
      text += mark->start ? "[" : "]";
    } else if (const auto* stroke = std::get_if<PcKeystroke>(&input)) {
      if (stroke->key.character != 0) {
        text.push_back(static_cast<char>(stroke->key.character));
      } else {
        text.append("{").append(std::to_string(stroke->key.scan_code)).append("}");
      }
    } else {
      text += "{mouse}";
    }
  }
  return text;
}

std::vector<PcKeystroke> typed(std::string_view text) {
  std::vector<PcKeystroke> keys;
  for (const char c : text) {
    keys.push_back(*pc_character_key(static_cast<unsigned char>(c), 0));
  }
  return keys;
}

std::vector<PcKeystroke> operator+(std::vector<PcKeystroke> a, const std::vector<PcKeystroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Sequences that once crashed the decoder or gave keys of no known kind, and
// others of their families: they are no keys, and the keys around them stay.
TEST(TerminalKeys, MalformedAndUnknownSequencesAreDroppedWhole) {
  const std::vector<std::string> hostile{
      "\x1b[1 P",                    // an intermediate byte
      "\x1b[12345678901234567890u",  // numbers beyond any key
      "\x1b[27;5;12345678901234567890~",
      "\x1b[<1P",  // a mouse marker on a key
      "\x1b[?5A",  // a reply marker on a key
      "\x1b[;u",   // empty parameters
      "\x1b[;5A",
      "\x1b[1;0;0;0;5A",  // too many
      "\x1b[27;5;0~",     // no character
      "\x1b[55296u",      // a surrogate
      "\x1b[99~",         // no such key
      "\x1b[1:2A",        // sub-parameters
      "\x1b[<0;1M",       // a mouse report short of a number
      "\x1b[?62;4c",      // replies: device attributes, modes, strings
      "\x1b[?1000;2$y",
      "\x1bP>|tmux 3.3a\x1b\\",
      "\x1b_Gi=31;OK\x1b\\",
      "\x1b]11;rgb:0000/0000/0000\x07",
      "\xc2\x9b"
      "1 P",  // CSI as a C1 character: no key, the rest typed
  };
  for (const std::string& bytes : hostile) {
    const std::vector<TerminalInput> inputs = decode("1.5" + bytes + "2.5");
    std::vector<PcKeystroke> expected = typed("1.5") + typed("2.5");
    if (bytes.starts_with("\xc2")) {
      expected = typed("1.5") + typed("1 P") + typed("2.5");
    }
    EXPECT_EQ(keystrokes(inputs), expected) << bytes.substr(1);
  }
  // A sequence broken off by a control character or another ESC: the part
  // before is dropped, the rest read on its own.
  EXPECT_EQ(keystrokes(decode("\x1b[1;\r")), std::vector<PcKeystroke>{kEnter});
  EXPECT_EQ(keystrokes(decode("\x1b[1;\x1b[A")), std::vector<PcKeystroke>{key(0x00, 0x48)});
}

// Keys come out the same however the reads cut the bytes.
TEST(TerminalKeys, SameKeysWhateverTheReadsCutOff) {
  const std::string stream =
      "a\x1b[1;5H\xc3\xa9\x1b[<0;10;5M\x1b[<0;10;5m\x1bOP\x1b[27;5;13~\x1b[200~x\ry\x1b[201~"
      "\x1b[7^\x1bx\x1b[?62;4c\x1bP1$r2 q\x1b\\z";
  const std::vector<TerminalInput> whole = decode(stream);
  EXPECT_EQ(whole.size(), 15U);
  for (const std::size_t chunk : {1U, 2U, 3U, 5U, 7U}) {
    KeyDecoder decoder("xterm-256color");
    std::vector<TerminalInput> inputs;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      decoder.feed(std::string_view(stream).substr(at, chunk));
      while (auto input = decoder.next()) {
        inputs.push_back(*input);
      }
    }
    EXPECT_FALSE(decoder.holding()) << chunk;
    EXPECT_EQ(inputs, whole) << "reads of " << chunk << " bytes";
  }
}

// Esc then a control key typed quickly arrive together from a terminal that
// waits after ESC (tmux, GNU screen): Esc, then the key, never Alt with it.
TEST(TerminalKeys, EscBeforeAControlKeyIsEscThenTheKey) {
  EXPECT_EQ(keystrokes(decode("\x1b\x11")),
            (std::vector<PcKeystroke>{kEsc, key(0x11, 0x10, kCtrl)}));
  EXPECT_EQ(keystrokes(decode("\x1b\r")), (std::vector<PcKeystroke>{kEsc, kEnter}));
  EXPECT_EQ(keystrokes(decode("\x1b\x1b")), (std::vector<PcKeystroke>{kEsc, kEsc}));
  EXPECT_EQ(keystrokes(decode("\x1b\x1b[A")), (std::vector<PcKeystroke>{kEsc, key(0x00, 0x48)}));
  // GNU screen sends Esc and any next key together: there ESC before a
  // character is no Alt.
  KeyDecoder screen("screen", false);
  EXPECT_EQ(keystrokes(decode(screen,
                              "\x1b"
                              "q\x1b"
                              "5")),
            (std::vector<PcKeystroke>{kEsc, typed("q")[0], kEsc, typed("5")[0]}));
  EXPECT_EQ(keystrokes(decode(screen, "\x1b[A\x1bOP")),
            (std::vector<PcKeystroke>{key(0x00, 0x48), key(0x00, 0x3B)}));
}

TEST(TerminalKeys, PastedTextIsTheCharactersItHolds) {
  // Printable characters as typed, CR, LF and CR LF one Enter each, Tab as
  // Tab; other control characters, DEL and Esc dropped (what follows an ESC
  // that starts no key's sequence is text), between the paste's marks.
  const std::vector<TerminalInput> inputs =
      decode("\x1b[200~1.5\r\n2.5\r3\n\tA\x01\x7f\x1b\x1b[31m\xc3\xa9\x1b[201~\x1b[A");
  const std::vector<PcKeystroke> expected =
      typed("1.5") + std::vector{kEnter} + typed("2.5") + std::vector{kEnter} + typed("3") +
      std::vector{kEnter, key(0x09, 0x0F), key('A', 0x1E, kShift)} + typed("[31m") +
      std::vector{key(0x82, 0x00), key(0x00, 0x48)};
  EXPECT_EQ(keystrokes(inputs), expected);
  ASSERT_EQ(inputs.size(), expected.size() + 2);
  EXPECT_EQ(inputs.front(), TerminalInput(PasteMark{true}));
  EXPECT_EQ(inputs[inputs.size() - 2], TerminalInput(PasteMark{false}));
}

// A paste whose end never comes: a key or a click reported in it ends it (no
// pasted text holds one), so does the host after a silence; a second start
// inside is no second paste, and an end with no paste is nothing.
TEST(TerminalKeys, APasteEndsAtAKeyReportOrWhenTheHostEndsIt) {
  const struct {
    const char* name;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"an arrow", "\x1b[200~12\x1b[Ax", "[12]{72}x"},
      {"F3 in SS3 form", "\x1b[200~1\x1bORx", "[1]{61}x"},
      {"a function key with a modifier", "\x1b[200~1\x1b[13;2~", "[1]{86}"},
      {"a click", "\x1b[200~1\x1b[<0;5;5M\x1b[<0;5;5m", "[1]{mouse}{mouse}"},
      {"a nested start", "\x1b[200~1\x1b[200~2\x1b[201~3", "[12]3"},
      {"an end alone", "1\x1b[201~2", "12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sketch(decode(c.bytes)), c.expected) << c.name;
  }
  KeyDecoder decoder("xterm-256color");
  EXPECT_EQ(sketch(decode(decoder, "\x1b[200~12\x1b[20")), "[12");
  EXPECT_TRUE(decoder.pasting());
  decoder.end_paste();
  EXPECT_FALSE(decoder.pasting());
  // The unfinished end mark is dropped with the paste; Ctrl+Q is a key again.
  EXPECT_EQ(sketch(decode(decoder, "1~\x11")), "]1~\x11");
}

TEST(TerminalKeys, UnfinishedPasteWaitsForItsEnd) {
  KeyDecoder decoder("xterm-256color");
  decoder.feed("\x1b[200~4\x1b[20");
  ASSERT_EQ(decoder.next(), std::optional<TerminalInput>(PasteMark{true}));
  ASSERT_EQ(decoder.next(), std::optional<TerminalInput>(typed("4")[0]));
  EXPECT_FALSE(decoder.next().has_value());
  // No wait is run out on a paste: nothing is forced, the end still counts.
  EXPECT_FALSE(decoder.holding());
  EXPECT_FALSE(decoder.resolve().has_value());
  decoder.feed("1~\x1b");
  EXPECT_EQ(decoder.next(), std::optional<TerminalInput>(PasteMark{false}));
  EXPECT_FALSE(decoder.next().has_value());
  EXPECT_TRUE(decoder.holding());
  EXPECT_EQ(decoder.resolve(), std::optional<TerminalInput>(kEsc));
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
