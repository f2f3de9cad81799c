// The terminal host's reader of the replies to its start-up queries, on
// arbitrary bytes: it never reads outside them, keeps what was no reply in
// order, and reads a complete reply the same way however much follows it.
#include <cstdint>
#include <string_view>

#include "host/terminal/terminal_device.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ProbeReplies complete = parse_probe_replies(bytes, true);
  const ProbeReplies waiting = parse_probe_replies(bytes, false);
  if (complete.other.size() > bytes.size() || waiting.other.size() > bytes.size()) {
    fuzz_fail("more bytes left over than came");
  }
  // What is left over while more may come is the start of what is left over
  // at the end.
  if (!complete.other.starts_with(waiting.other)) {
    fuzz_fail("the bytes left over change when nothing more comes");
  }
  if (complete.cursor_style < -1 || complete.cursor_style > 99 || complete.cell_width_px < 0 ||
      complete.cell_height_px < 0) {
    fuzz_fail("a reply read out of range");
  }
  return 0;
}
