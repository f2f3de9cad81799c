// The terminal host: Quorvex in the terminal it was started from.
#pragma once

#include <memory>
#include <optional>

#include "host/terminal/pictures.h"
#include "platform/host.h"

// Takes over the terminal (standard input and output). When there is none,
// writes a one-line message on standard error and returns nullptr. Plots are
// shown as `pictures` says, or as the terminal allows when it says nothing.
std::unique_ptr<Host> make_terminal_host(std::optional<PictureKind> pictures = std::nullopt);
