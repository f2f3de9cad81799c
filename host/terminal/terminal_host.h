// The terminal host: Quorvex in the terminal it was started from.
#pragma once

#include <memory>

#include "platform/host.h"

// Takes over the terminal (standard input and output). When there is none,
// writes a one-line message on standard error and returns nullptr.
std::unique_ptr<Host> make_terminal_host();
