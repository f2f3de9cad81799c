// The quorvex executable: reads the port's own options, creates the chosen
// host, hands it to the emulated PC and runs the program with the arguments
// that remain.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_cycle.h"
#include "host_table.h"  // written from host/hosts.cmake
#include "platform/host.h"
#include "platform/pc.h"
#if QUORVEX_HAVE_TERMINAL_HOST
#include "host/terminal/terminal_host.h"
#endif
#if QUORVEX_HAVE_WINDOW_HOST
#include "host/window/window_host.h"
#endif

namespace {

// "Usage: quorvex [--terminal | --window] [--pictures KIND] [cga] [FILE]"
std::string usage() {
  std::string text = "Usage: quorvex [";
  for (const HostRow& host : kHostRows) {
    text += (&host == kHostRows.data() ? "--" : " | --") + std::string(host.name);
  }
  return text + "] [--pictures KIND] [cga] [FILE]\n";
}

constexpr std::string_view kHelpStart =
    "\n"
    "Quorvex fits a curve to up to 1500 x-y points and plots them.\n"
    "\n"
    "Options:\n";

// The options' lines: the option, then its help from column 16.
std::string option_line(std::string_view option, std::string_view help) {
  std::string line = "  " + std::string(option);
  line.resize(std::max<std::size_t>(line.size() + 1, 15), ' ');
  return line + std::string(help) + "\n";
}

constexpr std::string_view kHelpRest =
    "  --pictures KIND  plots in the terminal as kitty (its graphics protocol),\n"
    "               sixel, or text (characters over braille dots); the default\n"
    "               is what the terminal shows, or QUORVEX_PICTURES=KIND\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "  cga          use the 640x200 graphics mode for plots\n"
    "  FILE         open FILE at start: a data file (.VNT) as Retrieve does, or a\n"
    "               text of x-y pairs (CSV and the like, at most 1500); Save then\n"
    "               offers the data file, or the pairs' name with .VNT\n"
    "\n"
    "Keys:\n"
    "  F2, F3, F8   the data items, the kinds of fit, the command bar\n"
    "  Tab          the next column (Shift+Tab the one before)\n"
    "  Ctrl+P       plot: the Plot Information Menu, then Enter draws\n"
    "  Ctrl+V       view the last plot again\n"
    "  Ctrl+S       save the work to a data file (.VNT)\n"
    "  Ctrl+R       retrieve a data file\n"
    "  Ctrl+Q       quit\n"
    "  Esc          leave the point editor or a plot; undo a field's edit\n"
    "  Number of Data Points is open for typing whenever the pointer rests on it,\n"
    "  at start too, and what it holds becomes the count when any key but Esc\n"
    "  leaves it: a data value typed there by mistake, then Down, cuts the table\n"
    "  to its whole part (2.5 keeps 2 points; 0.5 or a word empties it).\n"
    "  Esc keeps the count.\n"
    "\n"
    "Files:\n"
    "  NAME.VNT     a data file: the points, titles, kind of fit and plot settings\n"
    "  NAME.PCX     a plot image (Save-PCX, Retrieve-PCX)\n"
    "  The file picker offers the name of the last file command, and Enter takes\n"
    "  it. It has no cancel key (Esc stays in it): to drop the command, type any\n"
    "  letter (the first key typed replaces the offer), then Backspace, then Enter.\n"
    "  Names are DOS names (\\ or / between directories, any case). A drive X:\n"
    "  is the directory named by the environment variable QUORVEX_DRIVE_X, for\n"
    "  example QUORVEX_DRIVE_A=$HOME/plots; a drive without it cannot be opened.\n"
    "\n"
    "For fitting and plotting from scripts, see quorvex-batch --help.\n";

std::string help_text() {
  std::string text = usage() + std::string(kHelpStart);
  for (const HostRow& host : kHostRows) {
    text += option_line("--" + std::string(host.name), host.help);
  }
  return text + std::string(kHelpRest);
}

// The host of that name, made from the port's options that it reads; nullptr
// (after a message on stderr) when it cannot start or this build lacks it.
std::unique_ptr<Host> make_host(std::string_view name, [[maybe_unused]] std::string_view pictures) {
#if QUORVEX_HAVE_TERMINAL_HOST
  if (name == "terminal") {
    return make_terminal_host(picture_kind_named(pictures));
  }
#endif
#if QUORVEX_HAVE_WINDOW_HOST
  if (name == "window") {
    return make_window_host();
  }
#endif
  std::fprintf(stderr, "quorvex: this build has no %s host\n", std::string(name).c_str());
  return nullptr;
}

// The host that an option names, or none.
const HostRow* host_option(std::string_view arg) {
  for (const HostRow& host : kHostRows) {
    if (arg.starts_with("--") && arg.substr(2) == host.name) {
      return &host;
    }
  }
  return nullptr;
}

// The kind of pictures asked for, by option or environment: empty, or one of
// kitty, sixel and text.
bool valid_pictures(std::string_view kind) {
  return kind.empty() || kind == "kitty" || kind == "sixel" || kind == "text";
}

// The exit status after --help or --version: 0 once standard output holds
// the text, else 1 with the error, as cat does on a full disk.
int finish_output() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
    return 0;
  }
  std::fprintf(stderr, "quorvex: standard output: cannot write: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view host_name = kHostRows.front().name;
  const char* pictures_variable = std::getenv("QUORVEX_PICTURES");
  std::string_view pictures = pictures_variable != nullptr ? pictures_variable : "";
  // The program sees its own name and the arguments that are not the port's.
  std::vector<const char*> program_args{argv[0]};
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "--help" || arg == "-h")) {
      std::fputs(help_text().c_str(), stdout);
      return finish_output();
    } else if (!options_done && arg == "--version") {
      std::puts("quorvex " QUORVEX_VERSION);
      return finish_output();
    } else if (const HostRow* host = options_done ? nullptr : host_option(arg)) {
      host_name = host->name;
    } else if (!options_done && (arg == "--pictures" || arg.starts_with("--pictures="))) {
      if (arg == "--pictures" && i + 1 >= argc) {
        pictures = "?";
      } else {
        pictures = arg == "--pictures" ? std::string_view(argv[++i]) : arg.substr(11);
      }
      if (pictures.empty()) {
        pictures = "?";
      }
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "quorvex: unknown option %s\n", argv[i]);
      std::fputs(usage().c_str(), stderr);
      std::fputs("Try 'quorvex --help' for the options, keys and files.\n", stderr);
      return 2;
    } else {
      program_args.push_back(argv[i]);
    }
  }
  if (!valid_pictures(pictures)) {
    std::fputs("quorvex: --pictures and QUORVEX_PICTURES take kitty, sixel or text\n", stderr);
    std::fputs(usage().c_str(), stderr);
    return 2;
  }
  pc_reset();
  program_reset();
  // A FILE that cannot be opened ends the program before any screen opens.
  const int count = static_cast<int>(program_args.size());
  if (const std::string problem = program_open_file(count, program_args.data()); !problem.empty()) {
    std::fprintf(stderr, "quorvex: %s\n", problem.c_str());
    return 1;
  }
  std::unique_ptr<Host> host = make_host(host_name, pictures);
  if (!host) {
    return 2;
  }
  pc_attach_host(host.get());
  program_entry(count, program_args.data());
}
