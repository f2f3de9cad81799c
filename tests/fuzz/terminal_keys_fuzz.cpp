// The terminal host's key decoder on arbitrary bytes, cut into reads of
// random lengths (the first two bytes choose the terminal type, GNU screen's
// reading of ESC and the cuts). Every input it hands over is a keystroke a PC
// keyboard makes, a click on a terminal cell or a mark that starts or ends a
// paste (in turn); the same bytes give the same
// inputs however the reads cut them; and when waits run out between reads,
// it still hands over only such inputs and holds no bytes for ever.
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using KeyTriple = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>;

constexpr std::array<std::uint8_t, 3> kShiftBits{BIOS_SHIFT_LEFT, BIOS_SHIFT_CTRL, BIOS_SHIFT_ALT};

// Every keystroke that a terminal key can stand for.
const std::set<KeyTriple>& pc_keystrokes() {
  static const std::set<KeyTriple> all = [] {
    std::set<KeyTriple> keys;
    auto add = [&keys](const PcKeystroke& k) {
      keys.emplace(k.key.character, k.key.scan_code, k.shift_state);
    };
    for (int combo = 0; combo < 8; ++combo) {
      std::uint8_t shift = 0;
      for (std::size_t bit = 0; bit < kShiftBits.size(); ++bit) {
        if ((combo & (1 << bit)) != 0) {
          shift |= kShiftBits[bit];
        }
      }
      for (int named = 0; named <= static_cast<int>(PcKey::kCenter); ++named) {
        add(pc_named_key(static_cast<PcKey>(named), shift));
      }
      for (int number = 1; number <= 24; ++number) {
        if (const auto k = pc_function_key(number, shift)) {
          add(*k);
        }
      }
      for (char32_t c = 0; c < 0x10000; ++c) {
        if (const auto k = pc_character_key(c, shift)) {
          add(*k);
        }
      }
    }
    keys.emplace(0x0A, 0x24, BIOS_SHIFT_CTRL);  // Ctrl+J
    return keys;
  }();
  return all;
}

void check(const TerminalInput& input) {
  if (std::holds_alternative<PasteMark>(input)) {
    return;
  }
  if (const auto* key = std::get_if<PcKeystroke>(&input)) {
    if (pc_keystrokes().count({key->key.character, key->key.scan_code, key->shift_state}) == 0) {
      fuzz_fail("a keystroke no PC key makes: " + std::to_string(key->key.character) + "/" +
                std::to_string(key->key.scan_code) + "/" + std::to_string(key->shift_state));
    }
    return;
  }
  const MouseReport& report = std::get<MouseReport>(input);
  const bool press = report.action == MouseReport::Action::kPress;
  if ((!press && report.action != MouseReport::Action::kRelease) || report.button < -1 ||
      report.button > 2 || (press && report.button < 0) || report.line < 1 || report.column < 1 ||
      report.line > 10000 || report.column > 10000 ||
      (report.shift_state & ~(BIOS_SHIFT_LEFT | BIOS_SHIFT_CTRL | BIOS_SHIFT_ALT)) != 0) {
    fuzz_fail("a mouse report of no click");
  }
}

constexpr std::array<const char*, 4> kTerms{"xterm-256color", "screen", "linux", "tmux-256color"};

struct Cuts {
  std::uint32_t state;
  std::size_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return 1 + state % 16;
  }
};

// One decoder per terminal type and reading of ESC, made once (terminfo is
// slow to load) and reset for every run.
KeyDecoder& decoder_for(std::size_t term, bool alt) {
  static std::array<std::unique_ptr<KeyDecoder>, kTerms.size() * 2> decoders;
  std::unique_ptr<KeyDecoder>& decoder = decoders.at(term * 2 + (alt ? 1 : 0));
  if (!decoder) {
    decoder = std::make_unique<KeyDecoder>(kTerms.at(term), alt);
  }
  decoder->reset();
  return *decoder;
}

std::vector<TerminalInput> run(std::string_view stream, std::size_t term, bool alt,
                               std::uint32_t seed, bool waits) {
  KeyDecoder& decoder = decoder_for(term, alt);
  std::vector<TerminalInput> inputs;
  Cuts cuts{seed | 1U};
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t length = seed == 0 ? stream.size() : cuts.next();
    decoder.feed(stream.substr(at, length));
    at += length;
    while (auto input = decoder.next()) {
      inputs.push_back(*input);
    }
    if (waits && decoder.holding() && (cuts.state & 0x100U) != 0) {
      while (auto input = decoder.resolve()) {
        inputs.push_back(*input);
      }
    }
  }
  if (waits) {
    while (auto input = decoder.resolve()) {
      inputs.push_back(*input);
    }
    if (decoder.holding()) {
      fuzz_fail("bytes held after the wait ran out");
    }
  }
  return inputs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::size_t term = data[0] % kTerms.size();
  const bool alt = (data[0] & 0x80U) == 0;
  const std::uint32_t seed = (data[1] + 1U) * 2654435761U;
  const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

  const std::vector<TerminalInput> whole = run(stream, term, alt, 0, false);
  bool pasting = false;
  for (const TerminalInput& input : whole) {
    check(input);
    if (const auto* mark = std::get_if<PasteMark>(&input)) {
      if (mark->start == pasting) {
        fuzz_fail("a paste mark that starts no paste or ends none");
      }
      pasting = mark->start;
    }
  }
  if (run(stream, term, alt, seed, false) != whole) {
    fuzz_fail("the keys depend on how the reads cut the bytes");
  }
  for (const TerminalInput& input : run(stream, term, alt, seed, true)) {
    check(input);
  }
  return 0;
}
