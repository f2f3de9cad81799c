// edit_line on a stream of gestures on the script host: a field whose
// place, width, maximum length, offered text and insert mode the first bytes
// choose, then keys, characters, clicks (half of them on the field's row)
// and chords. The destination is exactly as large as the editor may fill;
// the result and the screen around the field must be as the editor promises.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/line_editor.h"
#include "host/script/script_host.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "state/state.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/program_input.h"

namespace {

struct Field {
  std::int16_t row;
  std::int16_t column;
  std::int16_t width;
  std::int16_t max_length;
  std::string offered;
  bool into_destination;  // a separate destination buffer
  bool as_string;         // the std::string form
};

Field read_field(FuzzBytes& in) {
  Field field{};
  field.row = static_cast<std::int16_t>(1 + in.below(25));
  field.column = static_cast<std::int16_t>(1 + in.below(80));
  field.width = static_cast<std::int16_t>(in.word());
  if ((field.width & 0x8000) == 0) {
    field.width = static_cast<std::int16_t>(field.width % 64);  // mostly widths that fit
  }
  field.max_length = static_cast<std::int16_t>(in.word());
  if ((field.max_length & 0x8000) == 0) {
    field.max_length = static_cast<std::int16_t>(field.max_length % 300);
  }
  const std::uint32_t length = in.below(300);
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint32_t kind = in.below(4);
    field.offered.push_back(static_cast<char>(typed_character(kind, in.byte())));
  }
  const std::uint8_t flags = in.byte();
  field.into_destination = (flags & 1U) != 0;
  field.as_string = (flags & 2U) != 0;
  insert_mode = (flags & 4U) != 0 ? 0 : 1;
  return field;
}

void add_gestures(ScriptHost& host, FuzzBytes& in, const Field& field) {
  for (int gesture = 0; gesture < 200 && !in.empty(); ++gesture) {
    if (in.below(4) == 0) {
      // A click on the field's row, inside or beside the field.
      const auto column = static_cast<std::uint32_t>(
          std::clamp<int>(field.column - 2 + static_cast<int>(in.below(70)), 1, 80));
      host.click(cell_x(column, in.byte()), cell_y(static_cast<std::uint32_t>(field.row), 4), 0);
    } else {
      add_random_gesture(host, [&in](std::uint32_t bound) { return in.below(bound); });
    }
  }
}

std::size_t clamped_length(std::int16_t max_length) {
  return static_cast<std::size_t>(std::clamp<int>(max_length, 0, 255));
}

// The characters and attributes of every row but the field's, which the
// editor must not touch.
std::vector<std::uint8_t> cells_off_the_row(std::int16_t row) {
  std::vector<std::uint8_t> cells;
  const VideoState& video = video_state();
  for (int r = 0; r < kTextRows; ++r) {
    for (int c = 0; r != row - 1 && c < kTextColumns; ++c) {
      const TextCell& cell = video.cells[static_cast<std::size_t>(r * kTextColumns + c)];
      cells.push_back(cell.character);
      cells.push_back(cell.attribute);
    }
  }
  return cells;
}

void fill_screen() {
  gfx_set_text_position(1, 1);
  std::string all(kTextColumns * kTextRows, '#');
  gfx_wrap_on(1);
  gfx_out_text(all);
  gfx_wrap_on(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzWorkingDirectory in_directory;
  fuzz_fresh_program();
  FuzzBytes in(data, size);
  const Field field = read_field(in);
  ScriptHost host;
  host.set_hang_ms(30'000);
  add_gestures(host, in, field);

  const std::size_t most = clamped_length(field.max_length);
  // The caller's buffer: the offered text, and room for the longest result.
  std::vector<char> buffer(std::max(field.offered.size(), most) + 1, '\0');
  std::copy(field.offered.begin(), field.offered.end(), buffer.begin());
  std::vector<char> destination(most + 1, '\x7F');
  const std::vector<char> buffer_before = buffer;
  const std::vector<char> destination_before = destination;
  bool finished = false;
  EventCode event = 0;
  const char* result = nullptr;
  std::optional<std::string> text;
  std::uint16_t shape_before = 0;
  bool visible_before = false;
  std::vector<std::uint8_t> screen_before;
  const ScriptRun run = host.run([&] {
    mouse_reset();
    gfx_wrap_on(0);
    fill_screen();
    gfx_set_text_cursor(0x0506);
    gfx_display_cursor(1);
    shape_before = video_state().cursor_shape;
    visible_before = video_state().cursor_visible;
    screen_before = cells_off_the_row(field.row);
    gfx_set_text_position(field.row, field.column);
    char* target = field.into_destination ? destination.data() : buffer.data();
    if (field.as_string) {
      text = edit_line(std::string_view(buffer.data()), field.width, field.max_length, &event);
    } else {
      result = edit_line(buffer.data(), target, field.width, field.max_length, &event);
    }
    finished = true;
  });
  if (run.hung || run.exited) {
    fuzz_fail("the editor hung or exited");
  }
  if (!finished) {
    return 0;  // the gestures did not end the edit
  }
  const bool cancelled = event == EVENT_ESC || event == EVENT_CHORD;
  if (cells_off_the_row(field.row) != screen_before) {
    fuzz_fail("the editor wrote outside its row");
  }
  if (video_state().cursor_shape != shape_before ||
      video_state().cursor_visible != visible_before) {
    fuzz_fail("the cursor was not put back");
  }
  const TextPosition at = gfx_get_text_position();
  if (at.row != field.row || at.column != field.column) {
    fuzz_fail("the text position is not back at the field");
  }
  if (field.as_string) {
    if (cancelled != !text.has_value() || (text && text->size() > most)) {
      fuzz_fail("the string result does not match the ending event");
    }
    return 0;
  }
  const char* target = field.into_destination ? destination.data() : buffer.data();
  if (cancelled) {
    if (result != buffer.data() || buffer != buffer_before || destination != destination_before) {
      fuzz_fail("a cancelled edit changed the caller's text");
    }
  } else if (result != target || std::strlen(target) > most) {
    fuzz_fail("an accepted edit did not store at most the maximum length");
  }
  return 0;
}
