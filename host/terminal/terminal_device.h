// The terminal device below ncurses: its settings saved and restored on every
// way out (exit, SIGTERM, SIGHUP, SIGINT, a crash, a stop), the wake-up pipe
// of SIGWINCH and SIGCONT, the start-up probe of what the terminal can do,
// and the modes the host switches on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Private modes the host sets, and asks about first so that it can put them
// back: 1000 mouse buttons, 1006 SGR mouse reports, 1036 ESC before Alt keys,
// 2004 bracketed paste.
inline constexpr std::array<int, 4> kTerminalModes{1000, 1006, 1036, 2004};

// Terminal kinds by the first number of their secondary device attributes.
inline constexpr int kGnuScreenId = 83;  // 'S'
inline constexpr int kTmuxId = 84;       // 'T'

// What the terminal answered at start.
struct ProbeReplies {
  bool answered = false;        // its primary device attributes came
  bool sixel = false;           // one of their parameters is exactly 4
  int terminal_id = -1;         // the secondary device attributes' first number, -1 when none came
  bool kitty_graphics = false;  // the graphics query was answered OK
  // The terminal outside tmux answered its version query (sent through
  // tmux's passthrough, after the graphics query).
  bool outer_answered = false;
  // The largest sixel image, from the graphics attributes' reply; 0 unknown.
  int sixel_max_width_px = 0;
  int sixel_max_height_px = 0;
  // Per mode of kTerminalModes: 0 unknown, 1 set, 2 reset, 3 always set, 4 always reset.
  std::array<int, kTerminalModes.size()> mode_states{};
  int cell_width_px = 0;  // from a text-area cell size report, when one came
  int cell_height_px = 0;
  int cursor_style = -1;  // the DECSCUSR shape in force, -1 when not reported
  std::string other;      // bytes that were no reply (keys typed meanwhile)
};

// Reads the replies to the start-up queries out of the bytes received;
// `complete` says no more bytes will come (an unfinished sequence is input).
ProbeReplies parse_probe_replies(std::string_view bytes, bool complete);

// The bytes that switch the host's modes on (`mouse`: the mouse reports too),
// and those that put back what the probe found (modes that were not reported
// go off).
std::string terminal_modes_on(bool mouse);
std::string terminal_modes_off(const ProbeReplies& replies);
// DECSCUSR back to the shape the probe found, or to the terminal's default.
std::string cursor_style_back(const ProbeReplies& replies);

// Whether GNU screen watches the mouse, from the text of a screenrc: the last
// `mousetrack` or `defmousetrack` line says (`on` or `off`), else `current`.
// Screen then holds a lone Esc back until the next key whatever the program
// asks, so mouse reports cost nothing there.
bool screenrc_tracks_mouse(std::string_view text, bool current);
// The same from the files screen reads: /etc/screenrc, then $SCREENRC or
// ~/.screenrc.
bool screen_tracks_mouse();

// A control string for the terminal outside tmux, through tmux's passthrough.
std::string tmux_passthrough(std::string_view bytes);

// The queries of the start-up probe, and whether its replies so far end it.
struct ProbeQueries {
  // The modes' states (DECRQM), the cursor shape (DECRQSS), the secondary
  // device attributes and the graphics protocol's query.
  bool settings = true;
  // The queries of those that are control strings (DECRQSS, the graphics
  // query) are sent as they are. Not inside tmux or GNU screen: both take an
  // ESC _ string for a title of their own, and screen passes ESC P strings to
  // the terminal outside, which may show them.
  bool strings = true;
  bool cell_size = false;  // the size of a cell in pixels
  // The graphics query and a version query through tmux's passthrough to
  // the terminal outside; their replies come after tmux's own.
  bool through_tmux = false;
  // The largest sixel image (XTSMGRAPHICS), asked only of a terminal known
  // to draw sixel.
  bool sixel_geometry = false;
};
std::string probe_queries(const ProbeQueries& queries);
bool probe_complete(const ProbeQueries& queries, const ProbeReplies& replies);

namespace terminal_device {

// How long the probe waits for the primary device attributes, which every
// terminal answers and answers last: a terminal busy drawing (kitty under
// load) may take longer than a glance, and its graphics reply comes before.
inline constexpr int kProbeAnswerTimeoutMs = 1000;
// How long, from the start, it waits for what comes after them: the terminal
// outside tmux, which answers only through tmux's passthrough.
inline constexpr int kProbeTimeoutMs = 150;

// Sends the probe queries and collects replies until they are complete or
// their time is over.
ProbeReplies probe(const ProbeQueries& queries);

// Standard input and output are both terminals.
bool present();
// Keeps the terminal's settings as they are now, for every way out.
bool save_settings();
// Raw input: every byte as typed (Ctrl+C, Ctrl+S, Ctrl+Z and Ctrl+V are keys),
// Enter as CR, no echo.
void set_raw_input();
// The bytes that undo the host's changes when a signal ends the process
// (written with the saved settings by the signal handler).
void set_emergency_restore(std::string bytes);
// Signal handlers: terminating and crash signals restore the terminal and end
// the process as the signal would; SIGTSTP restores, stops and on continuing
// asks for the terminal to be set up again; SIGWINCH asks for a resize.
void install_signal_handlers();
void remove_signal_handlers();
// The settings saved at start, with pending input discarded.
void restore_settings();

// Waits up to timeout_ms for input or a wake-up; appends what was read.
// Returns false when the terminal is gone (end of file or error).
bool wait_for_input(int timeout_ms, std::string& bytes);
// Consumes the wake-up requests.
bool take_resize_request();
bool take_resume_request();

void write_all(std::string_view bytes);

struct Size {
  int columns = 80;
  int rows = 25;
  int width_px = 0;  // 0 when the terminal does not say
  int height_px = 0;
};
Size size();

}  // namespace terminal_device
