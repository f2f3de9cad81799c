#include "host/web/web_host.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/input/input_queue.h"
#include "host/keys/pasted_text.h"
#include "host/picture/picture.h"
#include "host/web/web_files.h"
#include "host/web/web_inbox.h"
#include "host/web/web_keys.h"
#include "host/web/web_screen.h"
#include "platform/cp437.h"
#include "platform/mouse_driver.h"
#include "platform/video.h"

namespace {

// The program has gone this many polls and this long since it was last
// handed input: it waits for more (a poll of the mouse comes in the middle
// of work too, such as right after a key).
constexpr std::uint32_t kQuietPolls = 20;
constexpr std::int64_t kQuietMs = 50;
// How long a quiet program sleeps while the page is hidden, unless the page
// sends something: nothing is shown, so nothing needs it sooner.
constexpr std::int64_t kHiddenWaitMs = 60000;

// Filled by the page's thread, emptied by the program's.
WebInbox inbox;
// Text pasted on the page, in order; each kPaste input takes the first.
std::mutex pastes_lock;
std::deque<std::string> pastes;
// Set by the program's thread while it has rows to send once the page has
// taken the frame in flight: only then does the page wake it with that news
// (otherwise it is read at the next wake-up, which costs a wake-up less).
std::atomic<bool> frame_awaited{false};
// Where the page waits on it (Atomics.waitAsync, which costs the page's
// thread less than a message each frame), each frame goes through this note
// in the shared memory: the count of frames sent, then the frame's part and
// place (present's arguments). The page reads them before it takes the
// frame, and the next is written only once it has.
struct FrameNote {
  std::atomic<std::int32_t> count{0};
  std::array<std::int32_t, 13> frame{};
};
FrameNote frame_note;
std::atomic<bool> frames_by_note{false};
// The page's thread alone follows its keyboard and imports its files.
WebKeyboard page_keyboard;
WebImporter page_importer;
WebImport page_import;

void send(const WebInput& input) {
  if (inbox.push(input)) {
    emscripten_futex_wake(&inbox.wake_count(), 1);
  }
}

// The input queue waits at most this long for a key while the program polls;
// a key from the page ends the wait at once.
std::int64_t now_ms() { return static_cast<std::int64_t>(emscripten_get_now()); }

// The report's screen: the 80x25 text cells as UTF-8 lines (in a graphics
// mode, the text written on it), as the script host reads them.
std::string screen_text() {
  const VideoState& video = video_state();
  std::string text;
  for (int row = 0; row < kTextRows; ++row) {
    std::string bytes;
    for (int column = 0; column < kTextColumns; ++column) {
      bytes += static_cast<char>(
          video.cells[static_cast<std::size_t>(row) * kTextColumns + column].character);
    }
    text += cp437_to_utf8(bytes);
    text += '\n';
  }
  return text;
}

class WebHost final : public Host {
 public:
  WebHost() : start_ms_(now_ms()), start_time_of_day_cs_(local_time_of_day_cs()) {
    // Input the queue drops (the rest of a paste no field took, more than it
    // holds) is told with one beep, as the menus' 100 ms tone.
    queue_.set_drop_hook([this] { drop_beep(); });
  }

  void idle(IdleKind kind) override;
  void speaker(bool on, std::uint32_t frequency_hz) override;
  std::int64_t clock_ms() override { return now_ms() - start_ms_; }
  std::uint32_t time_of_day_cs() override;
  [[noreturn]] void exit(int code) override;

 private:
  void take_inbox();
  void take(const WebInput& input);
  void take_paste();
  void drop_beep();
  void hand_over();
  int wait_for_input_ms(IdleKind kind);
  void present();
  void answer_reports();
  [[nodiscard]] bool quiet();
  [[nodiscard]] bool settled();

  std::int64_t start_ms_;
  std::uint32_t start_time_of_day_cs_;
  InputQueue queue_;
  std::uint16_t buttons_ = 0;
  WebScreen screen_;

  std::vector<std::int32_t> reports_;  // asked for, not yet answered
  std::uint32_t polls_since_hand_over_ = 0;
  std::uint32_t handed_over_ = 0;  // inputs handed to the program so far
  std::int64_t hand_over_ms_ = 0;
  bool clock_watched_ = false;  // the previous idle was the program reading the clock
  bool quitting_ = false;
};

std::uint32_t WebHost::time_of_day_cs() {
  constexpr std::int64_t kDayCs = 8640000;
  const std::int64_t cs = start_time_of_day_cs_ + std::max<std::int64_t>(clock_ms(), 0) / 10;
  return static_cast<std::uint32_t>(cs % kDayCs);
}

void WebHost::idle(IdleKind kind) {
  if (quitting_) {
    return;
  }
  if (kind == IdleKind::kInput) {
    ++polls_since_hand_over_;
  }
  queue_.poll(kind);
  take_inbox();
  screen_.refresh(video_state(), clock_ms());
  present();
  hand_over();
  answer_reports();
  // Sleep until the page sends something or the wait is over; the count is
  // read before the ring is looked at, so nothing sent after it is slept
  // through.
  frame_awaited.store(screen_.in_flight() && screen_.unsent());
  const std::uint32_t seen = inbox.wake_count().load();
  if (inbox.empty()) {
    const int wait_ms = wait_for_input_ms(kind);
    if (wait_ms > 0) {
      emscripten_futex_wait(&inbox.wake_count(), seen, wait_ms);
    }
  }
  frame_awaited.store(false);
  take_inbox();
  hand_over();
  clock_watched_ = kind == IdleKind::kClock;
}

// How long this idle sleeps unless the page sends something: as the queue
// says, but once the program only waits for input (quiet since the last
// input handed over, polling without watching the clock, nothing queued, no
// button held, no report asked for, nothing to send once the frame in flight
// is taken) until the screen next changes by itself, or until the page
// sends something (while the page is hidden, nothing it shows changes). A
// browser's thread costs more to wake than a process does, and nothing
// else can change meanwhile.
int WebHost::wait_for_input_ms(IdleKind kind) {
  const int wait_ms = queue_.wait_ms(kind);
  if (kind != IdleKind::kInput || clock_watched_ || wait_ms < InputQueue::kInputWaitMs ||
      !quiet() || !queue_.empty() || mouse_driver_buttons() != 0 || !reports_.empty() ||
      (screen_.in_flight() && screen_.unsent())) {
    return wait_ms;
  }
  if (screen_.hidden()) {
    return static_cast<int>(kHiddenWaitMs);
  }
  const std::int64_t now = std::max<std::int64_t>(clock_ms(), 0);
  const std::int64_t edge = next_blink_edge_ms(screen_.frame(), now);
  return static_cast<int>(std::max<std::int64_t>(wait_ms, edge - now + 1));
}

void WebHost::hand_over() {
  const std::size_t queued = queue_.size();
  if (queue_.hand_over(clock_ms())) {
    handed_over_ += queued - queue_.size();
    polls_since_hand_over_ = 0;
    hand_over_ms_ = clock_ms();
  }
}

void WebHost::take_inbox() {
  while (const std::optional<WebInput> input = inbox.pop()) {
    take(*input);
  }
}

void WebHost::take(const WebInput& input) {
  switch (input.kind) {
    case WebInput::Kind::kKey:
      queue_.key(input.key, input.shift);
      break;
    case WebInput::Kind::kHeldShift:
      queue_.set_held_shift(input.shift);
      break;
    case WebInput::Kind::kPointer: {
      const PictureRect rect = picture_rect(picture_size(video_state()), screen_.output_size());
      const DriverPoint point = picture_driver_point(rect, mouse_driver_extent(), input.x, input.y);
      if (input.buttons != buttons_) {
        buttons_ = input.buttons;
        queue_.buttons(buttons_, point, input.shift);
      } else {
        queue_.move(point);
      }
      break;
    }
    case WebInput::Kind::kOutputSize:
      screen_.set_output_size({input.width, input.height});
      break;
    case WebInput::Kind::kReport:
      reports_.push_back(input.width);
      break;
    case WebInput::Kind::kFrameTaken:
      screen_.frame_taken();
      break;
    case WebInput::Kind::kVisibility:
      screen_.set_hidden(input.width != 0);
      break;
    case WebInput::Kind::kPaste:
      take_paste();
      break;
  }
}

void WebHost::drop_beep() {
  const auto now = static_cast<double>(clock_ms());
  MAIN_THREAD_ASYNC_EM_ASM({ Module["quorvexPage"].speaker(1, 1600, $0); }, now);
  MAIN_THREAD_ASYNC_EM_ASM({ Module["quorvexPage"].speaker(0, 0, $0); }, now + 100);
}

// Pasted text goes into the queue as the keys that type it, one paste's, as
// a terminal's bracketed paste does: into fields only (host/input).
void WebHost::take_paste() {
  std::string text;
  {
    const std::lock_guard<std::mutex> lock(pastes_lock);
    if (pastes.empty()) {
      return;
    }
    text = std::move(pastes.front());
    pastes.pop_front();
  }
  queue_.begin_paste();
  for (const PcKeystroke& key : pasted_keystrokes(text)) {
    queue_.key(key.key, key.shift_state);
  }
  queue_.end_paste();
}

// Sends the part of the picture that changed (web_screen.h), through the
// frame note or a message to the page.
void WebHost::present() {
  const std::optional<WebFramePart> part = screen_.next_part();
  if (!part) {
    return;
  }
  // The frame shows the program's answer to every input handed over before
  // this idle (the page times its keys by that count).
  if (frames_by_note.load()) {
    frame_note.frame = {static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(part->pixels)),
                        part->size.width_px,
                        part->size.height_px,
                        part->left,
                        part->top,
                        part->right,
                        part->bottom,
                        part->rect.x,
                        part->rect.y,
                        part->rect.width_px,
                        part->rect.height_px,
                        part->whole ? 1 : 0,
                        static_cast<std::int32_t>(handed_over_)};
    frame_note.count.fetch_add(1);
    emscripten_futex_wake(&frame_note.count, 1);
  } else {
    MAIN_THREAD_ASYNC_EM_ASM(
        { Module["quorvexPage"].present($0, $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12); },
        part->pixels, part->size.width_px, part->size.height_px, part->left, part->top, part->right,
        part->bottom, part->rect.x, part->rect.y, part->rect.width_px, part->rect.height_px,
        part->whole ? 1 : 0, handed_over_);
  }
}

bool WebHost::quiet() {
  return polls_since_hand_over_ >= kQuietPolls && clock_ms() - hand_over_ms_ >= kQuietMs;
}

// The program waits for input with nothing left to hand over, and the page
// shows what it drew (a hidden page shows nothing).
bool WebHost::settled() {
  return quiet() && queue_.empty() && inbox.empty() &&
         (screen_.hidden() || (!screen_.in_flight() && !screen_.unsent()));
}

void WebHost::answer_reports() {
  if (reports_.empty() || !settled()) {
    return;
  }
  const std::string text = screen_text();
  for (const std::int32_t id : reports_) {
    // Synchronous: the page copies the text before this returns.
    MAIN_THREAD_EM_ASM({ Module["quorvexPage"].report($0, UTF8ToString($1), $2); }, id,
                       text.c_str(), video_state().mode);
  }
  reports_.clear();
}

void WebHost::speaker(bool on, std::uint32_t frequency_hz) {
  if (quitting_) {
    return;
  }
  // What the program drew before the tone is shown first.
  if (on) {
    screen_.refresh(video_state(), clock_ms());
    present();
  }
  MAIN_THREAD_ASYNC_EM_ASM({ Module["quorvexPage"].speaker($0, $1, $2); }, on ? 1 : 0,
                           static_cast<double>(frequency_hz), static_cast<double>(clock_ms()));
}

void WebHost::exit(int code) {
  quitting_ = true;
  std::fflush(nullptr);
  MAIN_THREAD_ASYNC_EM_ASM({ Module["quorvexPage"].ended($0); }, code);
  std::exit(code);
}

}  // namespace

std::unique_ptr<Host> make_web_host() { return std::make_unique<WebHost>(); }

extern "C" {

EMSCRIPTEN_KEEPALIVE int web_key_down(const char* code, const char* key, std::uint32_t modifiers) {
  const WebKeyDown down = page_keyboard.key_down(code, key, modifiers);
  WebInput input;
  input.kind = WebInput::Kind::kHeldShift;
  input.shift = page_keyboard.shift_state();
  send(input);
  if (down.keystroke) {
    input.kind = WebInput::Kind::kKey;
    input.key = down.keystroke->key;
    input.shift = down.keystroke->shift_state;
    send(input);
  }
  return (down.keep_from_browser ? 1 : 0) | (down.keystroke ? 2 : 0);
}

EMSCRIPTEN_KEEPALIVE void web_key_up(const char* code, std::uint32_t modifiers) {
  const std::optional<PcKeystroke> typed = page_keyboard.key_up(code, modifiers);
  WebInput input;
  if (typed) {
    input.kind = WebInput::Kind::kKey;
    input.key = typed->key;
    input.shift = typed->shift_state;
    send(input);
  }
  input.kind = WebInput::Kind::kHeldShift;
  input.shift = page_keyboard.shift_state();
  send(input);
}

EMSCRIPTEN_KEEPALIVE void web_focus_lost() {
  page_keyboard.focus_lost();
  WebInput input;
  input.kind = WebInput::Kind::kHeldShift;
  send(input);
}

EMSCRIPTEN_KEEPALIVE void web_paste(const char* utf8) {
  {
    const std::lock_guard<std::mutex> lock(pastes_lock);
    pastes.emplace_back(utf8);
  }
  WebInput input;
  input.kind = WebInput::Kind::kPaste;
  send(input);
}

EMSCRIPTEN_KEEPALIVE void web_pointer(std::uint32_t buttons, double x, double y) {
  WebInput input;
  input.kind = WebInput::Kind::kPointer;
  input.buttons = static_cast<std::uint16_t>(buttons & 0x07U);
  input.x = x;
  input.y = y;
  input.shift = page_keyboard.shift_state();
  send(input);
}

EMSCRIPTEN_KEEPALIVE void web_output_size(std::int32_t width, std::int32_t height) {
  WebInput input;
  input.kind = WebInput::Kind::kOutputSize;
  input.width = width;
  input.height = height;
  send(input);
}

EMSCRIPTEN_KEEPALIVE void web_visibility(std::int32_t hidden) {
  WebInput input;
  input.kind = WebInput::Kind::kVisibility;
  input.width = hidden != 0 ? 1 : 0;
  send(input);
}

EMSCRIPTEN_KEEPALIVE void web_frame_taken() {
  WebInput input;
  input.kind = WebInput::Kind::kFrameTaken;
  if (inbox.push(input) && frame_awaited.exchange(false)) {
    emscripten_futex_wake(&inbox.wake_count(), 1);
  }
}

EMSCRIPTEN_KEEPALIVE std::int32_t* web_frame_note() {
  static_assert(sizeof(FrameNote) == 14 * sizeof(std::int32_t));
  frames_by_note.store(true);
  return reinterpret_cast<std::int32_t*>(&frame_note);
}

EMSCRIPTEN_KEEPALIVE void web_request_report(std::int32_t id) {
  WebInput input;
  input.kind = WebInput::Kind::kReport;
  input.width = id;
  send(input);
}

EMSCRIPTEN_KEEPALIVE int web_import_begin(const char* name, const std::uint8_t* head,
                                          std::size_t head_size, double size) {
  page_import = WebImport{};
  return page_importer.begin(name, {reinterpret_cast<const char*>(head), head_size},
                             static_cast<std::uint64_t>(std::max(size, 0.0)))
             ? 1
             : 0;
}

EMSCRIPTEN_KEEPALIVE int web_import_part(const std::uint8_t* bytes, std::size_t size) {
  return page_importer.add({reinterpret_cast<const char*>(bytes), size}) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int web_import_end() {
  page_import = page_importer.finish();
  return page_import.accepted ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* web_import_name() { return page_import.name.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* web_import_bytes() { return page_import.bytes.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t web_import_size() { return page_import.bytes.size(); }
EMSCRIPTEN_KEEPALIVE const char* web_import_message() { return page_import.message.c_str(); }
}
