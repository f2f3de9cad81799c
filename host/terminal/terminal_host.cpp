#include "host/terminal/terminal_host.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <langinfo.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/input/input_queue.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/pictures.h"
#include "host/terminal/screen_map.h"
#include "host/terminal/sixel.h"
#include "host/terminal/terminal_device.h"
#include "host/terminal/text_over_dots.h"
#include "platform/bios_keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/video.h"
#include "platform/video_output.h"

namespace {

// While typed or pasted input is queued, the screen is shown at most this often.
constexpr std::int64_t kQueuedRenderIntervalMs = 30;
// A terminal cell's size when the terminal does not say (pixels).
constexpr int kDefaultCellWidthPx = 10;
constexpr int kDefaultCellHeightPx = 20;
// The largest sixel image where the terminal does not say (xterm's default).
constexpr PictureSize kDefaultSixelMax{1000, 1000};

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool is_utf8_locale() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// Output in UTF-8 whatever the locale; only the character type is touched,
// so that numbers keep the program's own format.
void use_utf8_characters() {
  std::setlocale(LC_CTYPE, "");
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (is_utf8_locale()) {
      return;
    }
    std::setlocale(LC_CTYPE, name);
  }
}

std::string terminfo_string(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
    return {};
  }
  return value;
}

// Terminal families that take DECSCUSR cursor shapes though their terminfo
// entry may not say so.
bool cursor_shapes_by_name(std::string_view term) {
  for (std::string_view family : {"xterm", "tmux", "screen", "rxvt", "vte", "gnome", "konsole",
                                  "alacritty", "kitty", "foot", "wezterm", "mlterm", "contour"}) {
    if (term.starts_with(family)) {
      return true;
    }
  }
  return false;
}

struct ScreenDeleter {
  void operator()(SCREEN* screen) const { delscreen(screen); }
};

class TerminalHost final : public Host {
 public:
  explicit TerminalHost(std::optional<PictureKind> pictures)
      : start_ms_(steady_ms()), forced_pictures_(pictures) {}
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;
  ~TerminalHost() override { restore(); }

  bool start();

  void idle(IdleKind kind) override;
  void speaker(bool on, std::uint32_t frequency_hz) override;
  std::int64_t clock_ms() override { return steady_ms() - start_ms_; }
  std::uint32_t time_of_day_cs() override;
  [[noreturn]] void exit(int code) override;

 private:
  enum class View : std::uint8_t { kNone, kText, kTooSmall, kBraille, kSixel, kKitty };

  void restore();
  void handle_requests();
  void read_input(int timeout_ms);
  void queue_input(const TerminalInput& input);
  void queue_mouse(const MouseReport& report);

  void show_screen();
  void enter_view(View view);
  void show_text(const VideoFrame& frame);
  void show_size_message();
  void show_braille(const VideoFrame& frame);
  void show_sixel(const VideoFrame& frame);
  void paint_cells_black();
  void show_kitty(const VideoFrame& frame);
  std::vector<std::uint32_t> clear_for_picture(const VideoFrame& frame, const PicturePlan& plan);
  void delete_pictures();
  [[nodiscard]] PictureSize cell_size() const;
  void set_picture_layout(const PicturePlan& plan);
  void show_cursor(const VideoFrame& frame);
  void set_cursor_visibility(int visibility);
  [[nodiscard]] std::string emergency_bytes() const;
  void put_cell(int row, int column, wchar_t glyph, attr_t attributes, short pair);
  short color_pair(int foreground, int background);
  void flush_output();
  void ring_bell();

  std::int64_t start_ms_;
  std::optional<PictureKind> forced_pictures_;
  PictureRoute pictures_;
  std::unique_ptr<SCREEN, ScreenDeleter> screen_;
  bool active_ = false;
  std::string term_name_;
  ProbeReplies probe_;
  std::string modes_on_;
  std::string modes_off_;
  std::string smcup_;
  // The terminal shows no other screen while the program runs (no smcup, or
  // GNU screen, which ignores it unless told otherwise): it is left cleared.
  bool no_alternate_screen_ = false;
  bool in_gnu_screen_ = false;
  bool in_tmux_ = false;        // $TMUX is set
  int cursor_visibility_ = -1;  // as last sent; -1 unknown (at start, after a stop)
  enum class CursorShapes : std::uint8_t { kNone, kTerminfo, kDecscusr };
  CursorShapes cursor_shapes_ = CursorShapes::kNone;
  std::string cursor_shape_set_;  // the terminfo string with the shape as parameter
  std::string cursor_shape_reset_;
  bool cursor_shape_sent_ = false;
  CursorLook cursor_look_ = CursorLook::kHidden;
  bool cursor_look_known_ = false;

  std::optional<KeyDecoder> decoder_;
  std::int64_t last_bytes_ms_ = 0;
  InputQueue input_;
  bool small_paste_told_ = false;     // a paste into the size message has beeped
  std::uint16_t queued_buttons_ = 0;  // the buttons held after the last report
  DriverPoint queued_point_{0, 0};

  VideoOutput output_;
  terminal_device::Size size_;
  View view_ = View::kNone;
  PictureLayout picture_;
  std::uint64_t shown_serial_ = 0;
  bool dirty_ = true;
  std::int64_t last_render_ms_ = 0;
  std::map<int, short> pairs_;
  short next_pair_ = 1;
  bool sounding_ = false;
};

bool TerminalHost::start() {
  use_utf8_characters();
  terminal_device::save_settings();
  // Installed before ncurses starts, so that it leaves these signals to us.
  terminal_device::install_signal_handlers();
  const char* term = std::getenv("TERM");
  for (const char* name : {term, "xterm-256color", "xterm"}) {
    if (name == nullptr || *name == '\0') {
      continue;
    }
    screen_.reset(newterm(name, stdout, stdin));
    if (screen_) {
      term_name_ = name;
      break;
    }
  }
  if (screen_ && terminfo_string("cup").empty()) {
    endwin();  // a terminal that cannot place the cursor cannot show a screen
    screen_.reset();
  }
  if (!screen_) {
    terminal_device::restore_settings();
    terminal_device::remove_signal_handlers();
    std::fprintf(stderr,
                 "quorvex: this terminal (TERM=%s) cannot show the screen; try quorvex --window, "
                 "or quorvex-batch for scripts\n",
                 term != nullptr ? term : "");
    return false;
  }
  active_ = true;
  set_term(screen_.get());
  raw();
  noecho();
  nonl();
  typeahead(-1);  // the host reads the input; ncurses must not look at it
  if (has_colors()) {
    start_color();
    use_default_colors();
  }
  terminal_device::set_raw_input();
  def_prog_mode();

  cursor_shape_set_ = terminfo_string("Ss");
  if (!cursor_shape_set_.empty()) {
    cursor_shapes_ = CursorShapes::kTerminfo;
  } else if (cursor_shapes_by_name(term_name_)) {
    cursor_shapes_ = CursorShapes::kDecscusr;
  }
  smcup_ = terminfo_string("smcup");

  size_ = terminal_device::size();
  ProbeQueries queries;
  // The Linux console would take parts of the queries for its own commands.
  queries.settings = !term_name_.starts_with("linux");
  queries.cell_size = size_.width_px == 0;
  in_tmux_ = std::getenv("TMUX") != nullptr;
  // Inside a terminal multiplexer (or what names itself one, as over ssh
  // from inside one) control strings go only through tmux's passthrough.
  // GNU screen inside tmux inherits $TMUX, and would hand tmux's
  // passthrough on to tmux as text: with $STY set there is none.
  const bool in_screen = std::getenv("STY") != nullptr;
  queries.strings = !in_tmux_ && !in_screen && !term_name_.starts_with("screen") &&
                    !term_name_.starts_with("tmux");
  queries.through_tmux = queries.settings && in_tmux_ && !in_screen;
  probe_ = terminal_device::probe(queries);
  const bool in_tmux =
      probe_.terminal_id == kTmuxId || (queries.through_tmux && probe_.terminal_id < 0);
  pictures_ = choose_pictures(forced_pictures_, probe_, in_tmux);
  if (pictures_.kind == PictureKind::kSixel && !pictures_.through_tmux && queries.settings) {
    // The largest image it takes, asked only of a terminal that draws sixel.
    ProbeQueries geometry;
    geometry.settings = false;
    geometry.sixel_geometry = true;
    const ProbeReplies reply = terminal_device::probe(geometry);
    probe_.sixel_max_width_px = reply.sixel_max_width_px;
    probe_.sixel_max_height_px = reply.sixel_max_height_px;
    probe_.other += reply.other;
  }
  // GNU screen sends a quick Esc together with the next key.
  in_gnu_screen_ = probe_.terminal_id == kGnuScreenId;
  no_alternate_screen_ = smcup_.empty() || in_gnu_screen_;
  // Mouse reports, but in a GNU screen that does not watch the mouse itself:
  // there a lone Esc would wait for the next key while they are on.
  modes_on_ = terminal_modes_on(!in_gnu_screen_ || screen_tracks_mouse());
  modes_off_ = terminal_modes_off(probe_);
  // The shape the terminal reported, else its own default (terminfo's Se
  // may name a fixed shape instead).
  if (cursor_shapes_ != CursorShapes::kNone) {
    cursor_shape_reset_ = cursor_style_back(probe_);
  }
  terminal_device::set_emergency_restore(emergency_bytes());
  terminal_device::write_all(modes_on_);
  set_cursor_visibility(0);

  // Input the queue drops (the rest of a paste, more than it holds) beeps once.
  input_.set_drop_hook([this] { ring_bell(); });
  input_.wait_from_now();
  decoder_.emplace(term_name_.c_str(), !in_gnu_screen_);
  decoder_->feed(probe_.other);
  last_bytes_ms_ = steady_ms();
  return true;
}

// What puts the terminal back when a signal ends or stops the process: its
// modes, plain attributes, a visible cursor of its own shape, its own screen
// (or, where there is no other, a cleared one with the cursor at the bottom
// left).
std::string TerminalHost::emergency_bytes() const {
  std::string bytes =
      pictures_.kind == PictureKind::kKitty ? kitty_delete(pictures_.through_tmux) : std::string();
  bytes += modes_off_ + terminfo_string("sgr0");
  if (no_alternate_screen_) {
    bytes += terminfo_string("clear");
    if (const char* bottom_left = tiparm(terminfo_string("cup").c_str(), size_.rows - 1, 0)) {
      bytes += bottom_left;
    }
  }
  const std::string cnorm = terminfo_string("cnorm");
  return bytes + (cnorm.empty() ? "\x1b[?25h" : cnorm) + terminfo_string("rmcup") +
         cursor_shape_reset_;
}

void TerminalHost::restore() {
  if (!active_) {
    return;
  }
  active_ = false;
  if (no_alternate_screen_) {
    // Nothing takes the program's screen away: the shell starts on a clear one.
    werase(stdscr);
    wnoutrefresh(stdscr);
    doupdate();
  }
  set_cursor_visibility(1);
  flush_output();
  if (view_ == View::kKitty) {
    delete_pictures();
  }
  terminal_device::write_all(modes_off_);
  endwin();
  if (cursor_shape_sent_) {
    terminal_device::write_all(cursor_shape_reset_);
  }
  terminal_device::restore_settings();
  terminal_device::remove_signal_handlers();
}

void TerminalHost::exit(int code) {
  restore();
  std::exit(code);
}

std::uint32_t TerminalHost::time_of_day_cs() { return local_time_of_day_cs(); }

void TerminalHost::speaker(bool on, std::uint32_t /*frequency_hz*/) {
  if (on && !sounding_) {
    ring_bell();
  }
  sounding_ = on;
}

void TerminalHost::ring_bell() {
  if (active_) {
    beep();
  }
}

void TerminalHost::idle(IdleKind kind) {
  if (!active_) {
    return;
  }
  input_.poll(kind);
  handle_requests();
  show_screen();
  input_.hand_over(clock_ms());
  // The terminal blinks its own cursor and blinking cells: nothing on the
  // screen is due to change, but the end of a sequence's wait or of a paste
  // that stopped without its end mark.
  std::int64_t next_change = InputQueue::kNoChange;
  if (decoder_->holding()) {
    next_change = last_bytes_ms_ - start_ms_ + KeyDecoder::kSequenceWaitMs;
  } else if (decoder_->pasting()) {
    next_change = last_bytes_ms_ - start_ms_ + KeyDecoder::kPasteSilenceMs;
  }
  const std::int64_t now = clock_ms();
  int timeout_ms = input_.sleep_ms(kind, now, next_change);
  if (next_change != InputQueue::kNoChange) {
    timeout_ms = static_cast<int>(std::clamp<std::int64_t>(next_change - now, 0, timeout_ms));
  }
  read_input(timeout_ms);
  handle_requests();
  input_.hand_over(clock_ms());
}

void TerminalHost::handle_requests() {
  if (terminal_device::take_resume_request()) {
    // Back from a stop: the terminal was given back to the shell meanwhile.
    terminal_device::write_all(smcup_ + modes_on_);
    terminal_device::set_raw_input();
    def_prog_mode();
    cursor_look_known_ = false;
    cursor_visibility_ = -1;  // shown for the shell: hidden again where it was
    clearok(curscr, TRUE);
    dirty_ = true;
  }
  if (terminal_device::take_resize_request()) {
    if (view_ == View::kKitty) {
      delete_pictures();  // shown again at the new size
    }
    size_ = terminal_device::size();
    resizeterm(size_.rows, size_.columns);
    terminal_device::set_emergency_restore(emergency_bytes());
    clearok(curscr, TRUE);
    dirty_ = true;
  }
}

void TerminalHost::read_input(int timeout_ms) {
  std::string bytes;
  if (!terminal_device::wait_for_input(timeout_ms, bytes)) {
    // The terminal is gone: end as a hang-up does.
    std::raise(SIGHUP);
  }
  if (!bytes.empty()) {
    decoder_->feed(bytes);
    last_bytes_ms_ = steady_ms();
  }
  while (std::optional<TerminalInput> input = decoder_->next()) {
    queue_input(*input);
  }
  // A paste comes in one burst: one whose end mark did not follow is over.
  if (decoder_->pasting() && steady_ms() - last_bytes_ms_ >= KeyDecoder::kPasteSilenceMs) {
    decoder_->end_paste();
    while (std::optional<TerminalInput> input = decoder_->next()) {
      queue_input(*input);
    }
  }
  if (decoder_->holding() && steady_ms() - last_bytes_ms_ >= KeyDecoder::kSequenceWaitMs) {
    if (std::optional<TerminalInput> input = decoder_->resolve()) {
      queue_input(*input);
    }
    while (std::optional<TerminalInput> input = decoder_->next()) {
      queue_input(*input);
    }
  }
}

void TerminalHost::queue_input(const TerminalInput& input) {
  if (const auto* report = std::get_if<MouseReport>(&input)) {
    queue_mouse(*report);
    return;
  }
  if (const auto* mark = std::get_if<PasteMark>(&input)) {
    if (mark->start) {
      input_.begin_paste();
      small_paste_told_ = false;
    } else {
      input_.end_paste();
    }
    return;
  }
  // Keys typed while the terminal is too small to show the screen are
  // dropped, each with a beep (a paste with one).
  if (view_ == View::kTooSmall) {
    if (!input_.pasting() || !small_paste_told_) {
      ring_bell();
      small_paste_told_ = input_.pasting();
    }
    return;
  }
  const PcKeystroke& stroke = std::get<PcKeystroke>(input);
  if (input_.key(stroke.key, stroke.shift_state)) {
    // The terminal tells the modifiers only with each key: they are up once
    // the keystroke is read.
    input_.set_held_shift(0);
  }
}

void TerminalHost::queue_mouse(const MouseReport& report) {
  std::optional<DriverPoint> point;
  if (view_ == View::kText) {
    point = text_cell_to_driver(report.line, report.column);
  } else if (view_ == View::kBraille || view_ == View::kSixel || view_ == View::kKitty) {
    // A graphics mode's driver coordinates are its pixels.
    const MouseExtent extent = mouse_driver_extent();
    point =
        picture_cell_to_driver(picture_, extent.width, extent.height, report.line, report.column);
  }
  const std::uint16_t before = queued_buttons_;
  if (report.action == MouseReport::Action::kPress) {
    // A press off the PC's screen is no press on it.
    if (!point || input_.full()) {
      return;
    }
    queued_buttons_ |= static_cast<std::uint16_t>(1U << report.button);
  } else if (report.button < 0) {
    queued_buttons_ = 0;
  } else {
    queued_buttons_ &= static_cast<std::uint16_t>(~(1U << report.button));
  }
  if (queued_buttons_ == before) {
    return;
  }
  if (point) {
    queued_point_ = *point;
  }
  // After a click the modifiers stay as reported: the program reads them
  // when the buttons are up.
  if (input_.buttons(queued_buttons_, queued_point_, report.shift_state)) {
    input_.set_held_shift(report.shift_state);
  }
}

void TerminalHost::flush_output() { std::fflush(stdout); }

void TerminalHost::show_screen() {
  const VideoState& video = video_state();
  if (!dirty_ && video.serial == shown_serial_) {
    return;
  }
  const std::int64_t now = steady_ms();
  if (!input_.empty() && now - last_render_ms_ < kQueuedRenderIntervalMs) {
    return;
  }
  shown_serial_ = video.serial;
  dirty_ = false;
  last_render_ms_ = now;
  output_.update(video, clock_ms());
  const VideoFrame& frame = output_.frame();
  if (frame.graphics) {
    switch (pictures_.kind) {
      case PictureKind::kKitty:
        show_kitty(frame);
        break;
      case PictureKind::kSixel:
        show_sixel(frame);
        break;
      case PictureKind::kText:
        show_braille(frame);
        break;
    }
  } else if (size_.columns < kTextColumns || size_.rows < kTextRows) {
    show_size_message();
  } else {
    show_text(frame);
  }
}

void TerminalHost::enter_view(View view) {
  if (view_ == View::kSixel && view != View::kSixel) {
    clearok(curscr, TRUE);  // only a clear takes the image away
  }
  if (view_ == View::kKitty && view != View::kKitty) {
    delete_pictures();
  }
  if (view == View::kTooSmall && view_ != View::kTooSmall) {
    // Input waiting for a screen that is not shown is dropped; buttons go up.
    input_.clear();
    if (queued_buttons_ != 0 || mouse_driver_buttons() != 0) {
      queued_buttons_ = 0;
      input_.buttons(0, queued_point_, 0);
      input_.set_held_shift(0);
    }
  }
  view_ = view;
  werase(stdscr);
}

void TerminalHost::put_cell(int row, int column, wchar_t glyph, attr_t attributes, short pair) {
  const wchar_t text[2] = {glyph, L'\0'};
  cchar_t cell{};
  setcchar(&cell, text, attributes, pair, nullptr);
  mvwadd_wch(stdscr, row, column, &cell);
}

short TerminalHost::color_pair(int foreground, int background) {
  const int key = (foreground + 1) * 512 + background + 1;
  const auto found = pairs_.find(key);
  if (found != pairs_.end()) {
    return found->second;
  }
  if (next_pair_ >= COLOR_PAIRS || next_pair_ == SHRT_MAX) {
    return 0;
  }
  init_pair(next_pair_, static_cast<short>(foreground), static_cast<short>(background));
  pairs_.emplace(key, next_pair_);
  return next_pair_++;
}

void TerminalHost::show_text(const VideoFrame& frame) {
  enter_view(View::kText);
  const bool colors = has_colors();
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell& cell = frame.cells[static_cast<std::size_t>(row) * kTextColumns + column];
      const CellColors style = cell_colors(cell.attribute);
      attr_t attributes = style.blink ? A_BLINK : A_NORMAL;
      short pair = 0;
      if (!style.plain && colors) {
        int foreground = ansi_color(style.foreground);
        if ((style.foreground & 8) != 0) {
          if (COLORS >= 16) {
            foreground += 8;
          } else {
            attributes |= A_BOLD;
          }
        }
        pair = color_pair(foreground, ansi_color(style.background));
      } else if (!style.plain) {
        if (style.background != 0) {
          attributes |= A_REVERSE;
        }
        if ((style.foreground & 8) != 0) {
          attributes |= A_BOLD;
        }
      }
      put_cell(row, column, cell_glyph(cell.character), attributes, pair);
    }
  }
  show_cursor(frame);
}

// 0 hidden, 1 visible, 2 very visible. ncurses sends only changes of what it
// last sent; after a stop the shell may have changed it, so the first call
// then sends it whatever it was. A terminal type without the capabilities
// gets DEC's private mode 25, which terminals without it ignore.
void TerminalHost::set_cursor_visibility(int visibility) {
  if (visibility == cursor_visibility_) {
    return;
  }
  if (cursor_visibility_ < 0) {
    curs_set(visibility == 0 ? 1 : 0);
  }
  int result = curs_set(visibility);
  if (result == ERR && visibility == 2) {
    result = curs_set(1);
  }
  if (result == ERR) {
    flush_output();
    terminal_device::write_all(visibility == 0 ? "\x1b[?25l" : "\x1b[?25h");
  }
  cursor_visibility_ = visibility;
}

void TerminalHost::show_cursor(const VideoFrame& frame) {
  const CursorLook look = cursor_look(frame.cursor);
  if (look == CursorLook::kHidden) {
    set_cursor_visibility(0);
  } else {
    wmove(stdscr, frame.cursor_row, frame.cursor_column);
    // Without cursor shapes, "very visible" is the terminal's block.
    set_cursor_visibility(cursor_shapes_ == CursorShapes::kNone && look == CursorLook::kBlock ? 2
                                                                                              : 1);
  }
  wnoutrefresh(stdscr);
  doupdate();
  if (look == CursorLook::kHidden || cursor_shapes_ == CursorShapes::kNone ||
      (cursor_look_known_ && look == cursor_look_)) {
    return;
  }
  // The PC's cursor blinks: 1 is a blinking block, 3 a blinking underline.
  const int shape = look == CursorLook::kBlock ? 1 : 3;
  std::string bytes;
  if (cursor_shapes_ == CursorShapes::kTerminfo) {
    const char* formatted = tiparm(cursor_shape_set_.c_str(), shape);
    bytes = formatted != nullptr ? formatted : "";
  } else {
    bytes = "\x1b[" + std::to_string(shape) + " q";
  }
  flush_output();
  terminal_device::write_all(bytes);
  cursor_look_ = look;
  cursor_look_known_ = true;
  cursor_shape_sent_ = true;
}

void TerminalHost::show_size_message() {
  enter_view(View::kTooSmall);
  const std::string have =
      "This one has " + std::to_string(size_.columns) + "x" + std::to_string(size_.rows) + ".";
  int row = 0;
  std::vector<std::string> texts{"Quorvex needs a terminal of at least 80x25.", have,
                                 "Please make it larger."};
  if (in_tmux_) {
    texts.emplace_back("In tmux its status line takes a row: tmux set status off gives it back.");
  }
  for (const std::string& text : texts) {
    // Word-wrapped to the width there is.
    std::size_t at = 0;
    while (at < text.size() && row < size_.rows) {
      std::size_t length =
          std::min<std::size_t>(text.size() - at, static_cast<std::size_t>(size_.columns));
      if (at + length < text.size()) {
        const std::size_t space = text.rfind(' ', at + length);
        if (space != std::string::npos && space > at) {
          length = space - at;
        }
      }
      mvwaddnstr(stdscr, row++, 0, text.c_str() + at, static_cast<int>(length));
      at += length;
      while (at < text.size() && text[at] == ' ') {
        ++at;
      }
    }
  }
  set_cursor_visibility(0);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalHost::show_braille(const VideoFrame& frame) {
  enter_view(View::kBraille);
  // The whole terminal: cells are not square, so the 4:3 shape gives way.
  picture_ =
      PictureLayout{0, 0, static_cast<double>(size_.columns), static_cast<double>(size_.rows)};
  const TextOverDots shown = text_over_dots(frame, size_.columns, size_.rows);
  auto brightness = [&](std::uint8_t value) {
    const Rgb6 color = frame.colors[value];
    return color.red * 30 + color.green * 59 + color.blue * 11;
  };
  int brightest = 0;
  for (const BrailleCell& cell : shown.dots) {
    if (cell.dots != 0) {
      brightest = std::max(brightest, brightness(cell.color));
    }
  }
  for (const TerminalLabel& label : shown.labels) {
    brightest = std::max(brightest, brightness(label.color));
  }
  for (const TerminalMarker& marker : shown.markers) {
    brightest = std::max(brightest, brightness(marker.color));
  }
  // Darker colours of the picture (the greys of the EGA mode) are dim.
  auto attributes = [&](std::uint8_t color) {
    return brightness(color) * 5 < brightest * 4 ? A_DIM : A_NORMAL;
  };
  for (int row = 0; row < shown.rows; ++row) {
    for (int column = 0; column < shown.columns; ++column) {
      const BrailleCell& cell = shown.dots[static_cast<std::size_t>(row) * shown.columns + column];
      if (cell.dots != 0) {
        put_cell(row, column, static_cast<wchar_t>(0x2800 + cell.dots), attributes(cell.color), 0);
      }
    }
  }
  for (const TerminalMarker& marker : shown.markers) {
    put_cell(marker.row, marker.column, kMarkerGlyph, attributes(marker.color), 0);
  }
  for (const TerminalLabel& label : shown.labels) {
    for (std::size_t i = 0; i < label.text.size(); ++i) {
      const int offset = static_cast<int>(i);
      put_cell(label.upward ? label.row - offset : label.row,
               label.upward ? label.column : label.column + offset, label.text[i],
               attributes(label.color), 0);
    }
  }
  set_cursor_visibility(0);
  wnoutrefresh(stdscr);
  doupdate();
}

// A terminal cell in pixels: as the terminal's size says, else as the
// probe's cell size report, else a common size.
PictureSize TerminalHost::cell_size() const {
  if (size_.width_px > 0 && size_.height_px > 0) {
    return {std::max(1, size_.width_px / size_.columns), std::max(1, size_.height_px / size_.rows)};
  }
  if (probe_.cell_width_px > 0 && probe_.cell_height_px > 0) {
    return {probe_.cell_width_px, probe_.cell_height_px};
  }
  return {kDefaultCellWidthPx, kDefaultCellHeightPx};
}

// The cells the picture covers, for clicks.
void TerminalHost::set_picture_layout(const PicturePlan& plan) {
  const double cell_width = plan.cell_width_px;
  const double cell_height = plan.cell_height_px;
  picture_.left = plan.left + plan.rect.x / cell_width;
  picture_.top = plan.top + plan.rect.y / cell_height;
  picture_.columns = plan.rect.width_px / cell_width;
  picture_.rows = plan.rect.height_px / cell_height;
}

// Lays the cells out around the picture's place, hides the cursor and
// sends what ncurses has to send first; the picture's pixels in its room.
std::vector<std::uint32_t> TerminalHost::clear_for_picture(const VideoFrame& frame,
                                                           const PicturePlan& plan) {
  set_picture_layout(plan);
  set_cursor_visibility(0);
  wnoutrefresh(stdscr);
  doupdate();
  flush_output();
  return picture_in_room(frame, plan.room, plan.rect);
}

// Every cell black, as the picture's room is: a sixel image covers neither
// the last row (it is drawn above it) nor, where the terminal's largest image
// is narrower or lower than the terminal, the cells beside or below it, and
// there the terminal's own background would show. Black is colour 16 where
// the terminal has 256 colours (black in their standard table, which themes
// leave alone), else colour 0. The cells stay the same from one picture to
// the next, so ncurses sends them once and never over an image.
void TerminalHost::paint_cells_black() {
  if (!has_colors()) {
    return;
  }
  const short black = COLORS >= 256 ? 16 : COLOR_BLACK;
  const short pair = color_pair(black, black);
  if (pair == 0) {
    return;
  }
  for (int row = 0; row < size_.rows; ++row) {
    for (int column = 0; column < size_.columns; ++column) {
      put_cell(row, column, L' ', A_NORMAL, pair);
    }
  }
}

void TerminalHost::show_sixel(const VideoFrame& frame) {
  const bool fresh = view_ != View::kSixel;
  enter_view(View::kSixel);
  if (fresh) {
    clearok(curscr, TRUE);
  }
  paint_cells_black();
  const PictureSize cell = cell_size();
  const PictureSize max_px =
      probe_.sixel_max_width_px > 0 && probe_.sixel_max_height_px > 0
          ? PictureSize{probe_.sixel_max_width_px, probe_.sixel_max_height_px}
          : kDefaultSixelMax;
  // Above the last row: an image that reaches it would scroll the screen.
  const PicturePlan plan =
      plan_picture(picture_size(frame), size_.columns, std::max(1, size_.rows - 1), cell.width_px,
                   cell.height_px, max_px);
  const std::vector<std::uint32_t> room = clear_for_picture(frame, plan);
  // Drawn with the cursor saved and put back, so ncurses keeps its place.
  std::string bytes =
      "\x1b"
      "7\x1b[" +
      std::to_string(plan.top + 1) + ";" + std::to_string(plan.left + 1) + "H" +
      sixel_image(room, plan.room.width_px, plan.room.height_px) +
      "\x1b"
      "8";
  terminal_device::write_all(pictures_.through_tmux ? tmux_passthrough(bytes) : bytes);
}

void TerminalHost::show_kitty(const VideoFrame& frame) {
  enter_view(View::kKitty);
  const PictureSize cell = cell_size();
  const PicturePlan plan = plan_picture(picture_size(frame), size_.columns, size_.rows,
                                        cell.width_px, cell.height_px, {});
  const std::vector<std::uint32_t> room = clear_for_picture(frame, plan);
  terminal_device::write_all(
      kitty_delete(pictures_.through_tmux) +
      kitty_picture(crop(room, plan.room, plan.rect), plan, pictures_.through_tmux));
}

void TerminalHost::delete_pictures() {
  flush_output();
  terminal_device::write_all(kitty_delete(pictures_.through_tmux));
}

}  // namespace

std::unique_ptr<Host> make_terminal_host(std::optional<PictureKind> pictures) {
  if (!terminal_device::present()) {
    std::fputs(
        "quorvex: no terminal here (standard input and output must be one); "
        "try quorvex --window for a window of its own, or quorvex-batch for scripts\n",
        stderr);
    return nullptr;
  }
  auto host = std::make_unique<TerminalHost>(pictures);
  if (!host->start()) {
    return nullptr;
  }
  return host;
}
