/*
 * Controls the terminal on standard input and output: its line settings, the questions sent to it,
 * and its recovery when a signal arrives. A probe writes one string of queries, then collects
 * input and parses the whole buffer again after each read until the closing answers are there or
 * time runs out; bytes that are no reply are handed back as typed input. Signal handlers share
 * file-level state with the rest: saved settings, prepared restore bytes, two request flags and a
 * pipe that wakes the poll. Settings must be saved before raw mode is set, and the restore bytes
 * prepared before the handlers are installed.
 */
#include "host/terminal/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr char kEsc = '\x1b';

// What the signal handlers use: written before they are installed, read
// only by them (async-signal-safe calls only).
termios saved_termios{};
// Guards the restores, so that the zeroed structure is not applied to the terminal when no
// settings were read.
bool have_saved_termios = false;
// A fixed buffer, because a signal handler must not allocate memory.
std::array<char, 1024> emergency_bytes{};
std::size_t emergency_length = 0;
// Read end, then write end; -1 means no pipe. A byte left in it makes the next poll return at
// once, so a signal that comes just before the poll still wakes it.
int wake_pipe[2] = {-1, -1};
volatile std::sig_atomic_t resize_requested = 0;
volatile std::sig_atomic_t resume_requested = 0;

constexpr std::array<int, 9> kFatalSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                           SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr std::array<int, 3> kOtherSignals{SIGTSTP, SIGCONT, SIGWINCH};

// Repeats after short writes, interruptions and a full non-blocking output; any other error drops
// the rest silently. It relies on write alone, which a signal handler may call.
void raw_write(const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, length);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        continue;
      }
      return;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

// The bytes go out before the settings change. TCSAFLUSH waits until they are sent and discards
// unread input, so that late replies or mouse reports do not end up at the shell.
void emergency_restore() {
  raw_write(emergency_bytes.data(), emergency_length);
  if (have_saved_termios) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
  }
}

void wake() {
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    // A failed write to a full pipe does no harm: the bytes already in it will wake the poll.
    [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
  }
}

void set_handler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes interrupted reads and writes, but poll still returns with EINTR, which
  // wait_for_input treats as an ordinary return.
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

// A signal is blocked while its own handler runs. Without this, one raised there would stay
// pending until the handler returned.
void unblock(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// After restoring the terminal, raises the signal again under its default action, so that the
// parent process sees the real cause of death. The exit code 128 + signal is a fallback.
extern "C" void on_fatal_signal(int signal) {
  emergency_restore();
  set_handler(signal, SIG_DFL);
  unblock(signal);
  ::raise(signal);
  ::_exit(128 + signal);
}

extern "C" void on_stop_signal(int signal) {
  // The interrupted code may be about to read errno, which the calls below can change.
  const int saved_errno = errno;
  emergency_restore();
  set_handler(signal, SIG_DFL);
  unblock(signal);
  ::raise(signal);  // stops here until continued
  // The default action was needed to stop; putting the handler back makes the next stop restore
  // the terminal too. The flag then tells the main program that its terminal modes are gone and
  // must be set up again.
  set_handler(signal, on_stop_signal);
  resume_requested = 1;
  wake();
  errno = saved_errno;
}

extern "C" void on_wake_signal(int signal) {
  const int saved_errno = errno;
  if (signal == SIGWINCH) {
    resize_requested = 1;
  } else {
    resume_requested = 1;
  }
  wake();
  errno = saved_errno;
}

struct Csi {
  char private_marker = 0;
  std::vector<int> params;
  std::string intermediates;
  char final = 0;
  std::size_t length = 0;  // 0: unfinished
};

// A control sequence ESC [ ... starting at `at`.
Csi parse_csi(std::string_view s, std::size_t at) {
  Csi csi;
  // Skips ESC and [, which the caller has already checked.
  std::size_t j = at + 2;
  if (j < s.size() && (s[j] == '?' || s[j] == '>')) {
    csi.private_marker = s[j++];
  }
  // -1 means that no digit has been seen since the last separator. An empty parameter before a
  // semicolon becomes 0, so "1;;3" gives 1, 0, 3; an empty one at the end is not stored.
  int value = -1;
  while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
    if (s[j] == ';') {
      csi.params.push_back(value < 0 ? 0 : value);
      value = -1;
    } else {
      value = (value < 0 ? 0 : value) * 10 + (s[j] - '0');
      // The cap keeps a long run of digits from overflowing int.
      value = value > 99999 ? 99999 : value;
    }
    ++j;
  }
  if (value >= 0) {
    csi.params.push_back(value);
  }
  while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) {
    csi.intermediates.push_back(s[j++]);
  }
  // ESC [ ? 62 ; 4 c ends here with parameters 62 and 4 and length 8. Without a final byte at this
  // place the length stays 0, which the caller treats as unfinished.
  if (j < s.size() && s[j] >= 0x40 && s[j] <= 0x7E) {
    csi.final = s[j];
    csi.length = j + 1 - at;
  }
  return csi;
}

// True means that the sequence was a reply and is swallowed; false sends it back to the caller as
// other input.
bool take_reply(const Csi& csi, ProbeReplies& replies) {
  if (csi.private_marker == '?' && csi.final == 'c' && csi.intermediates.empty()) {
    replies.answered = true;
    for (const int param : csi.params) {
      replies.sixel = replies.sixel || param == 4;
    }
    return true;
  }
  if (csi.private_marker == '?' && csi.final == 'S' && csi.intermediates.empty() &&
      csi.params.size() >= 4 && csi.params[0] == 2) {
    // Status 0 means success. A refusal is swallowed as well, but leaves the size limits as they
    // were.
    if (csi.params[1] == 0) {
      replies.sixel_max_width_px = csi.params[2];
      replies.sixel_max_height_px = csi.params[3];
    }
    return true;
  }
  if (csi.private_marker == '>' && csi.final == 'c' && csi.intermediates.empty()) {
    replies.terminal_id = csi.params.empty() ? 0 : csi.params[0];
    return true;
  }
  if (csi.private_marker == '?' && csi.final == 'y' && csi.intermediates == "$" &&
      csi.params.size() >= 2) {
    for (std::size_t i = 0; i < kTerminalModes.size(); ++i) {
      if (csi.params[0] == kTerminalModes[i]) {
        replies.mode_states[i] = csi.params[1];
      }
    }
    return true;
  }
  // Height comes before width: ESC [ 6 ; 16 ; 8 t is a cell 16 pixels high and 8 wide.
  if (csi.private_marker == 0 && csi.final == 't' && csi.intermediates.empty() &&
      csi.params.size() >= 3 && csi.params[0] == 6) {
    replies.cell_height_px = csi.params[1];
    replies.cell_width_px = csi.params[2];
    return true;
  }
  return false;
}

std::int64_t now_ms() {
  // The steady clock does not jump when the system time is set, so the probe's deadlines hold.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr std::string_view kGraphicsQueryId = "31";

// A control string ESC P ... ESC \ or ESC _ ... ESC \ starting at `at`: its
// length, 0 while unfinished.
std::size_t string_length(std::string_view s, std::size_t at) {
  // The search starts behind the two-byte introducer, and the 2 added to the result counts the
  // closing ESC \.
  const std::size_t end = s.find("\x1b\\", at + 2);
  return end == std::string_view::npos ? 0 : end + 2 - at;
}

// The graphics protocol's reply to the query: ESC _ G i=31 ; OK ESC \ (or
// an error message in place of OK).
bool take_graphics_reply(std::string_view apc, ProbeReplies& replies) {
  if (!apc.starts_with("\x1b_G")) {
    return false;
  }
  const std::string_view body = apc.substr(3, apc.size() - 5);
  const std::size_t semicolon = body.find(';');
  const std::string_view keys = body.substr(0, semicolon);
  const std::string_view message =
      semicolon == std::string_view::npos ? std::string_view() : body.substr(semicolon + 1);
  const std::string id_key = "i=" + std::string(kGraphicsQueryId);
  bool ours = false;
  // Compares whole comma-separated keys, so i=310 is not taken for i=31. Without another comma the
  // key runs to the end, and at then passes the size and ends the loop.
  for (std::size_t at = 0; at <= keys.size();) {
    const std::size_t comma = std::min(keys.find(',', at), keys.size());
    ours = ours || keys.substr(at, comma - at) == id_key;
    at = comma + 1;
  }
  if (ours && message == "OK") {
    replies.kitty_graphics = true;
  }
  // Error messages and replies with another id are swallowed too, or they would pass for typed
  // input.
  return true;
}

// The reply to DECRQSS for DECSCUSR: ESC P 1 $ r Ps SP q ESC \; and the
// version reply ESC P > | text ESC \.
bool take_cursor_style(std::string_view dcs, ProbeReplies& replies) {
  if (dcs.starts_with("\x1bP>|")) {
    // The version is asked for just through tmux's passthrough, so this answer shows that the
    // terminal outside was reached.
    replies.outer_answered = true;
    return true;
  }
  constexpr std::string_view kValid = "\x1bP1$r";
  if (dcs.starts_with("\x1bP0$r")) {
    return true;  // asked and not known
  }
  if (!dcs.starts_with(kValid) || !dcs.ends_with(" q\x1b\\")) {
    return false;
  }
  // The 4 is the tail SP q ESC \. For a reply with style 2, 10 bytes in all, 10 - 5 - 4 leaves the
  // one digit.
  const std::string_view digits = dcs.substr(kValid.size(), dcs.size() - kValid.size() - 4);
  // One or two digits and nothing else, so the conversion below cannot throw.
  if (digits.empty() || digits.size() > 2 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  replies.cursor_style = std::stoi(std::string(digits));
  return true;
}

}  // namespace

// Starts from the first byte each time and keeps nothing between calls. While `complete` is false
// an unfinished tail is left out of the result, since more bytes may finish it; when true the tail
// goes to `other`, so no keystroke is lost.
ProbeReplies parse_probe_replies(std::string_view bytes, bool complete) {
  ProbeReplies replies;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Once input is complete, a lone ESC at the end falls through to the bottom of the loop and
    // counts as a key.
    if (bytes[i] == kEsc && i + 1 == bytes.size() && !complete) {
      break;  // may be the start of a reply
    }
    if (bytes[i] == kEsc && i + 1 < bytes.size() && (bytes[i + 1] == 'P' || bytes[i + 1] == '_')) {
      const std::size_t length = string_length(bytes, i);
      if (length == 0) {
        if (!complete) {
          break;
        }
        replies.other.append(bytes.substr(i));
        break;
      }
      const std::string_view reply = bytes.substr(i, length);
      if (!(bytes[i + 1] == 'P' ? take_cursor_style(reply, replies)
                                : take_graphics_reply(reply, replies))) {
        replies.other.append(reply);
      }
      i += length;
      continue;
    }
    if (bytes[i] == kEsc && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      const Csi csi = parse_csi(bytes, i);
      if (csi.length == 0) {
        if (!complete) {
          break;
        }
        replies.other.append(bytes.substr(i));
        break;
      }
      if (!take_reply(csi, replies)) {
        replies.other.append(bytes.substr(i, csi.length));
      }
      i += csi.length;
      continue;
    }
    replies.other.push_back(bytes[i]);
    ++i;
  }
  return replies;
}

// Reads line by line, and a later setting overrides an earlier one. `current` is returned
// unchanged when the text sets nothing.
bool screenrc_tracks_mouse(std::string_view text, bool current) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Takes the next word off the front of the line. A comment or a blank rest empties the line,
    // so further calls return an empty word.
    const auto word = [&line]() {
      const std::size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string_view::npos || line[first] == '#') {
        line = {};
        return std::string_view();
      }
      line.remove_prefix(first);
      const std::size_t last = std::min(line.find_first_of(" \t\r#"), line.size());
      const std::string_view found = line.substr(0, last);
      line.remove_prefix(last);
      return found;
    };
    const std::string_view command = word();
    if (command == "mousetrack" || command == "defmousetrack") {
      const std::string_view value = word();
      if (value == "on" || value == "off") {
        current = value == "on";
      }
    }
  }
  return current;
}

bool screen_tracks_mouse() {
  const auto file_text = [](const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      std::array<char, 4096> buffer{};
      std::size_t got = 0;
      // A screenrc is a few lines; a huge one is read no further than this.
      while (text.size() < (1U << 20) &&
             (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        text.append(buffer.data(), got);
      }
      std::fclose(file);
    }
    return text;
  };
  // The system file comes first and its result is the starting value for the user's file, which
  // can override it. A file that cannot be opened reads as empty and changes nothing.
  bool tracks = screenrc_tracks_mouse(file_text("/etc/screenrc"), false);
  const char* own = std::getenv("SCREENRC");
  const char* home = std::getenv("HOME");
  // A non-empty SCREENRC takes the place of the file in the home directory; the two are not
  // combined.
  if (own != nullptr && *own != '\0') {
    tracks = screenrc_tracks_mouse(file_text(own), tracks);
  } else if (home != nullptr && *home != '\0') {
    tracks = screenrc_tracks_mouse(file_text(std::string(home) + "/.screenrc"), tracks);
  }
  return tracks;
}

std::string terminal_modes_on(bool mouse) {
  // Clicks are reported (1000) in the SGR form (1006) if the mouse is wanted; then Alt sends ESC
  // (1036), pastes are bracketed (2004) and modifyOtherKeys is set to level 1.
  return std::string(mouse ? "\x1b[?1000h\x1b[?1006h" : "") + "\x1b[?1036h\x1b[?2004h\x1b[>4;1m";
}

std::string tmux_passthrough(std::string_view bytes) {
  std::string out = "\x1bPtmux;";
  for (const char c : bytes) {
    if (c == kEsc) {
      out += kEsc;  // an ESC inside is doubled
    }
    out += c;
  }
  return out + "\x1b\\";
}

std::string probe_queries(const ProbeQueries& queries) {
  // The graphics protocol's query: a 1x1 image that is only checked.
  const std::string graphics_query =
      "\x1b_Gi=" + std::string(kGraphicsQueryId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  std::string out;
  if (queries.settings) {
    for (const int mode : kTerminalModes) {
      out += "\x1b[?" + std::to_string(mode) + "$p";
    }
    if (queries.strings) {
      out += "\x1bP$q q\x1b\\";
    }
    out += "\x1b[>c";
    if (queries.strings) {
      out += graphics_query;
    }
  }
  if (queries.cell_size) {
    out += "\x1b[16t";
  }
  if (queries.through_tmux) {
    // The version query comes last, so its answer follows the graphics reply of the terminal
    // outside.
    out += tmux_passthrough(graphics_query + "\x1b[>q");
  }
  if (queries.sixel_geometry) {
    out += "\x1b[?2;1S";
  }
  // Must stay last: its answer marks that the replies to the direct queries have already come.
  return out + "\x1b[c";  // every terminal answers this one, and answers in order
}

bool probe_complete(const ProbeQueries& queries, const ProbeReplies& replies) {
  // tmux answers the last query itself, possibly before the terminal outside has replied, so both
  // answers are needed there.
  return replies.answered && (!queries.through_tmux || replies.outer_answered);
}

std::string terminal_modes_off(const ProbeReplies& replies) {
  std::string out;
  for (std::size_t i = 0; i < kTerminalModes.size(); ++i) {
    const int state = replies.mode_states[i];
    // States 1 and 3 report a mode as set and permanently set; with any other value the mode is
    // switched off.
    const bool was_set = state == 1 || state == 3;
    out += "\x1b[?" + std::to_string(kTerminalModes[i]) + (was_set ? "h" : "l");
  }
  out += "\x1b[>4m";  // modifyOtherKeys back to the terminal's own setting
  return out;
}

std::string cursor_style_back(const ProbeReplies& replies) {
  // A negative style is sent as 0, which selects the terminal's default cursor.
  return "\x1b[" + std::to_string(std::max(replies.cursor_style, 0)) + " q";
}

namespace terminal_device {

bool present() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

bool save_settings() {
  have_saved_termios = ::tcgetattr(STDIN_FILENO, &saved_termios) == 0;
  return have_saved_termios;
}

void set_raw_input() {
  termios raw{};
  // Starts from the settings in force and changes just the input side, so output processing such
  // as newline translation goes on as before.
  if (::tcgetattr(STDIN_FILENO, &raw) != 0) {
    return;
  }
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT |
                                        PARMRK | INPCK);
  // Without ISIG, Ctrl-C and Ctrl-Z arrive as bytes instead of raising signals; without ICANON,
  // keys arrive before Enter is pressed.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  // A read returns as soon as one byte is there, with no timer; time limits come from poll.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void set_emergency_restore(std::string bytes) {
  // CAN first: ends any sequence that was being written when the signal came.
  bytes.insert(bytes.begin(), '\x18');
  // Bytes beyond the 1024 of the buffer, the leading CAN included, are cut off.
  const std::size_t length = std::min(bytes.size(), emergency_bytes.size());
  emergency_length = 0;
  std::copy_n(bytes.begin(), length, emergency_bytes.begin());
  emergency_length = length;
}

void install_signal_handlers() {
  // The pipe is made once and kept when handlers are installed again. Non-blocking ends keep a
  // handler from hanging on a full pipe and let the draining loop stop at an empty one. If it
  // cannot be made, signals still set their flags, and the poll watches standard input alone.
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  for (const int signal : kFatalSignals) {
    set_handler(signal, on_fatal_signal);
  }
  set_handler(SIGTSTP, on_stop_signal);
  set_handler(SIGCONT, on_wake_signal);
  set_handler(SIGWINCH, on_wake_signal);
}

void remove_signal_handlers() {
  // Goes back to the default actions, not to handlers that were there before. The pipe stays open
  // for a later install.
  for (const int signal : kFatalSignals) {
    set_handler(signal, SIG_DFL);
  }
  for (const int signal : kOtherSignals) {
    set_handler(signal, SIG_DFL);
  }
}

void restore_settings() {
  if (have_saved_termios) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
  }
}

ProbeReplies probe(const ProbeQueries& queries) {
  write_all(probe_queries(queries));
  std::string bytes;
  const std::int64_t start = now_ms();
  for (;;) {
    const ProbeReplies replies = parse_probe_replies(bytes, false);
    if (probe_complete(queries, replies)) {
      break;
    }
    // Both limits count from the same start. Getting the last direct answer switches the limit but
    // does not restart the clock, so stray input cannot prolong the wait.
    const std::int64_t left =
        start + (replies.answered ? kProbeTimeoutMs : kProbeAnswerTimeoutMs) - now_ms();
    if (left <= 0) {
      break;
    }
    // False means that the input has ended or failed. A timeout returns true, and the loop then
    // finds no time left.
    if (!wait_for_input(static_cast<int>(left), bytes)) {
      break;
    }
  }
  // Parsed once more as complete, so that an unfinished sequence is handed back as other input.
  return parse_probe_replies(bytes, true);
}

bool wait_for_input(int timeout_ms, std::string& bytes) {
  std::array<pollfd, 2> fds{{{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}}};
  // Without a pipe the second entry is not polled.
  const nfds_t count = wake_pipe[0] >= 0 ? 2 : 1;
  const int ready = ::poll(fds.data(), count, timeout_ms);
  if (ready <= 0) {
    return true;  // nothing, or a signal
  }
  if (count == 2 && (fds[1].revents & POLLIN) != 0) {
    std::array<char, 64> drain{};
    // Empties the pipe, so that old wake bytes do not end the next poll at once. The requests
    // themselves remain in the flags.
    while (::read(wake_pipe[0], drain.data(), drain.size()) > 0) {
    }
  }
  // A hang-up or error is followed by a read too, so that bytes still waiting are taken and the
  // read's result tells whether input is over.
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    std::array<char, 4096> buffer{};
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
      return false;
    }
    if (got > 0) {
      bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
  }
  return true;
}

bool take_resize_request() {
  // Several signals since the last call merge into one request, which is enough because the size
  // is read afresh.
  const bool requested = resize_requested != 0;
  resize_requested = 0;
  return requested;
}

bool take_resume_request() {
  const bool requested = resume_requested != 0;
  resume_requested = 0;
  return requested;
}

void write_all(std::string_view bytes) { raw_write(bytes.data(), bytes.size()); }

Size size() {
  Size result;
  winsize ws{};
  // A terminal that reports no columns or rows counts as unknown and leaves the default Size. The
  // pixel sizes are copied as reported and may be 0.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    result.columns = ws.ws_col;
    result.rows = ws.ws_row;
    result.width_px = ws.ws_xpixel;
    result.height_px = ws.ws_ypixel;
  }
  return result;
}

}  // namespace terminal_device
