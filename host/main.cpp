// The quorvex executable: reads the port's own options, creates the chosen
// host, hands it to the emulated PC and runs the program with the arguments
// that remain.
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "app/main_cycle.h"
#include "platform/host.h"
#include "platform/pc.h"
#if QUORVEX_HAVE_TERMINAL_HOST
#include "host/terminal/terminal_host.h"
#endif
#if QUORVEX_HAVE_WINDOW_HOST
#include "host/window/window_host.h"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: quorvex [--terminal | --window] [cga]\n"
    "\n"
    "Quorvex fits a curve to up to 1500 x-y points and plots them.\n"
    "\n"
    "  --terminal  run in this terminal (the default)\n"
    "  --window    run in a window of its own\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "  cga         use the 640x200 graphics mode for plots\n"
    "\n"
    "For fitting and plotting from scripts, see quorvex-batch --help.\n";

enum class HostChoice { kTerminal, kWindow };

std::unique_ptr<Host> make_host(HostChoice choice) {
  switch (choice) {
    case HostChoice::kTerminal:
#if QUORVEX_HAVE_TERMINAL_HOST
      return make_terminal_host();
#else
      std::fputs("quorvex: this build has no terminal host\n", stderr);
      return nullptr;
#endif
    case HostChoice::kWindow:
#if QUORVEX_HAVE_WINDOW_HOST
      return make_window_host();
#else
      std::fputs("quorvex: this build has no window host\n", stderr);
      return nullptr;
#endif
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  HostChoice choice = HostChoice::kTerminal;
  // The program sees its own name and the arguments that are not the port's.
  std::vector<const char*> program_args{argv[0]};
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--help") {
      std::fputs(kUsage.data(), stdout);
      return 0;
    } else if (!options_done && arg == "--version") {
      std::puts("quorvex " QUORVEX_VERSION);
      return 0;
    } else if (!options_done && arg == "--terminal") {
      choice = HostChoice::kTerminal;
    } else if (!options_done && arg == "--window") {
      choice = HostChoice::kWindow;
    } else {
      program_args.push_back(argv[i]);
    }
  }
  std::unique_ptr<Host> host = make_host(choice);
  if (!host) {
    return 2;
  }
  pc_reset();
  program_reset();
  pc_attach_host(host.get());
  program_entry(static_cast<int>(program_args.size()), program_args.data());
}
