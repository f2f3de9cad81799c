// The emulated PC as a whole: power-on reset, the host that shows it, which
// graphics modes the display accepts, and the idle hook that every device
// service calls when a poll finds nothing new.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/host.h"

// Puts every device back into its power-on state: text mode 3 with a blank
// screen, empty keyboard buffer, mouse driver present but not reset, speaker
// off, no exit routines, every graphics mode accepted, heap unrestricted, DOS
// files with no current drive and no write faults (dos_files_reset). The
// attached host stays attached. The libraries drawn on the PC keep their own
// state, which a program resets at its start (gfx_reset, chart_reset).
void pc_reset();

// The host that shows the PC and feeds its input; nullptr runs headless:
// the clock then advances one millisecond per read, so a wait on the clock
// ends, and no input ever arrives, so a poll for input that finds nothing
// (a key peek or read on an empty buffer, a look at the mouse) ends the
// process with a message on stderr and abort(). The batch tool runs only
// routines that never poll for input.
void pc_attach_host(Host* host);
Host* pc_host();

// Which graphics modes (17, 15, 6, 8) the display accepts; text mode 3 is
// always accepted.
void pc_accept_all_modes();
void pc_accept_modes(std::initializer_list<std::int16_t> modes);
void pc_accept_modes(std::span<const std::int16_t> modes);
bool pc_mode_accepted(std::int16_t mode);

// Called by the device services when a poll finds nothing new: lets the host
// show the screen and wait briefly for input (with no host: see
// pc_attach_host).
void pc_idle(IdleKind kind);
