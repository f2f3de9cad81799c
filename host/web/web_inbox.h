// What the page's thread hands the program's thread: keys, pointer changes,
// the canvas's size and the page's requests, in order, through a ring that
// one thread fills and the other empties without a lock. Every push counts
// up `wake_count`, the word the program's thread sleeps on while it waits
// for input (the web host wakes it there).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/bios_keyboard.h"

struct WebInput {
  enum class Kind : std::uint8_t {
    kKey,         // `key` typed with the shift state `shift`
    kHeldShift,   // the modifiers held now are `shift`
    kPointer,     // the buttons held are `buttons` (bit 0 left, 1 right, 2 middle),
                  // the pointer at (x, y) in the canvas's device pixels
    kOutputSize,  // the canvas is `width` x `height` device pixels
    kReport,      // the page asks for a report, numbered `width`, once settled
    kFrameTaken,  // the page has copied the frame it was sent
    kVisibility,  // the page is hidden (`width` 1) or shows (0)
    kPaste,       // the page pasted text, the next of those it holds
  };
  Kind kind = Kind::kKey;
  Keystroke key{};
  std::uint8_t shift = 0;
  std::uint16_t buttons = 0;
  double x = 0;
  double y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

class WebInbox {
 public:
  static constexpr std::size_t kCapacity = 4096;

  // The page's thread: false when the ring is full and the input dropped.
  bool push(const WebInput& input);
  // The program's thread: the oldest input, if any.
  std::optional<WebInput> pop();
  [[nodiscard]] bool empty() const;

  // The word the program's thread waits on: read it before looking at the
  // ring, then wait only while it still holds that value.
  std::atomic<std::uint32_t>& wake_count() { return wake_count_; }

 private:
  std::array<WebInput, kCapacity> slots_{};
  std::atomic<std::size_t> head_{0};  // next to pop
  std::atomic<std::size_t> tail_{0};  // next to push
  std::atomic<std::uint32_t> wake_count_{0};
};
