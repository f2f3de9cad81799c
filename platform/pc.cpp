#include "platform/pc.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/bios_keyboard.h"
#include "platform/dos.h"
#include "platform/dos_files.h"
#include "platform/mouse_driver.h"
#include "platform/ports.h"
#include "platform/video.h"

namespace {

Host* attached_host = nullptr;
// Indexed by mode number; a number outside the table counts as not accepted.
std::array<bool, 20> accepted_modes{};

// With no host nothing can ever fill the keyboard buffer or move the mouse,
// so a routine that polls for input would wait for ever: it is stopped here,
// at its first poll, with the reason.
[[noreturn]] void input_polled_without_host() {
  std::fputs(
      "emulated PC: the program polled for input with no host attached, so none can ever "
      "arrive\n",
      stderr);
  std::abort();
}

}  // namespace

void pc_reset() {
  video_reset();
  bios_keyboard_reset();
  mouse_driver_reset_device(true);
  ports_reset();
  dos_exit_reset();
  dos_heap_fail_after(-1);
  dos_clock_reset();
  dos_files_reset();
  pc_accept_all_modes();
}

// Only the pointer is kept and nothing here deletes the host, so it must live as long as it is
// attached.
void pc_attach_host(Host* host) { attached_host = host; }

Host* pc_host() { return attached_host; }

void pc_accept_all_modes() {
  accepted_modes.fill(false);
  for (std::int16_t mode : {3, 6, 8, 15, 17}) {
    accepted_modes.at(static_cast<std::size_t>(mode)) = true;
  }
}

void pc_accept_modes(std::initializer_list<std::int16_t> modes) {
  pc_accept_modes(std::span<const std::int16_t>(modes.begin(), modes.size()));
}

void pc_accept_modes(std::span<const std::int16_t> modes) {
  accepted_modes.fill(false);
  accepted_modes[3] = true;
  for (std::int16_t mode : modes) {
    // Other numbers are ignored without an error: {15, 99} accepts modes 3 and 15.
    if (mode == 6 || mode == 8 || mode == 15 || mode == 17) {
      accepted_modes.at(static_cast<std::size_t>(mode)) = true;
    }
  }
}

bool pc_mode_accepted(std::int16_t mode) {
  return mode >= 0 && static_cast<std::size_t>(mode) < accepted_modes.size() &&
         accepted_modes.at(static_cast<std::size_t>(mode));
}

void pc_idle(IdleKind kind) {
  if (attached_host != nullptr) {
    attached_host->idle(kind);
  } else if (kind == IdleKind::kInput) {
    input_polled_without_host();
  }
}
