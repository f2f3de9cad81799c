// edit_line: one line of text edited in place in a field of fixed width, with
// horizontal scrolling, insert and overwrite typing and mouse placement.
#include "console/line_editor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/gfx/gfx.h"
#include "state/state.h"

namespace {

// Limits both the text and the field width, because draw and clear_field build a whole field in
// arrays of this size.
constexpr std::int16_t kMaxText = 255;
constexpr std::int16_t kInsertCursor = 0x0607;     // lines 6 to 7: an underline
constexpr std::int16_t kOverwriteCursor = 0x0007;  // lines 0 to 7: a block

enum class Outcome : std::uint8_t { kEditing, kAccepted, kCancelled };

void set_cursor_for_mode() {
  gfx_set_text_cursor(insert_mode != 0 ? kInsertCursor : kOverwriteCursor);
}

// Holds its own copy of the text, with length_ at most max_length_ and a NUL at text_[length_].
// The key handlers may leave cursor_ and first_shown_ out of range; normalise_view repairs them
// before the next draw, so nothing may index the text by the cursor between the two.
class LineEditor {
 public:
  // The field starts at the current text position; the offered text is cut
  // to the maximum length.
  LineEditor(std::string_view initial, std::int16_t width, std::int16_t max_length)
      : width_(std::clamp<std::int16_t>(width, 1, kMaxText)),
        max_length_(std::clamp<std::int16_t>(max_length, 0, kMaxText)) {
    // The field's place is taken from the current text position, so the editor must be constructed
    // before anything else moves it.
    const TextPosition field = gfx_get_text_position();
    row_ = field.row;
    column_ = field.column;
    length_ = static_cast<int>(std::min<std::size_t>(initial.size(), max_length_));
    if (length_ > 0) {
      std::memcpy(text_.data(), initial.data(), static_cast<std::size_t>(length_));
    }
    text_.at(static_cast<std::size_t>(length_)) = '\0';
  }

  // Runs passes until the user accepts or cancels.
  Outcome run(EventCode* event) {
    Outcome outcome = Outcome::kEditing;
    while (outcome == Outcome::kEditing) {
      normalise_view();
      draw();
      *event = read_event();
      outcome = act(*event);
      // Any event clears this, not only a typed character: after an arrow key, typing edits the
      // offered text and no longer replaces it.
      first_event_ = false;
    }
    gfx_set_text_position(row_, column_);
    return outcome;
  }

  [[nodiscard]] const char* text() const { return text_.data(); }
  [[nodiscard]] bool changed() const { return changed_; }

 private:
  void normalise_view() {
    cursor_ = std::max(std::min(cursor_, length_), 0);
    // Scrolls just far enough to keep the cursor in the last column: with width 10 and cursor 12,
    // the first character shown is 3.
    if (first_shown_ < cursor_ - width_ + 1) {
      first_shown_ = cursor_ - width_ + 1;
    }
    if (first_shown_ > cursor_) {
      first_shown_ = cursor_;
    }
    // The view would start at the end of the text and show nothing, so it steps back by two thirds
    // of the width: length 20 and width 10 give 14. A short or empty text goes below 0 here, which
    // the last line puts right.
    if (first_shown_ == length_) {
      first_shown_ = length_ - (2 * width_) / 3;
    }
    first_shown_ = std::max(first_shown_, 0);
  }

  // Exactly `width` columns from the first character shown, blank-padded.
  void draw() {
    std::array<char, kMaxText> field{};
    const auto columns = static_cast<std::size_t>(width_);
    std::fill_n(field.begin(), columns, ' ');
    const int shown = std::min<int>(width_, length_ - first_shown_);
    if (shown > 0) {
      std::memcpy(field.data(), text_.data() + first_shown_, static_cast<std::size_t>(shown));
    }
    gfx_set_text_position(row_, column_);
    gfx_out_text(std::string_view(field.data(), columns));
    gfx_set_text_position(row_, static_cast<std::int16_t>(column_ + cursor_ - first_shown_));
    gfx_display_cursor(1);
  }

  EventCode read_event() {
    const bool mouse = app_state.mouse_present != 0;
    // The pointer is visible only while waiting, so that the field is never redrawn underneath it.
    if (mouse) {
      mouse_show();
    }
    const EventCode code = get_event(EVENT_WAIT, &pointer_x_, &pointer_y_);
    if (mouse) {
      mouse_hide();
    }
    gfx_display_cursor(0);
    return code;
  }

  Outcome act(EventCode code) {
    switch (code) {
      case EVENT_BACKSPACE:
        backspace();
        return Outcome::kEditing;
      case EVENT_TAB:
      case EVENT_ENTER:
        return Outcome::kAccepted;
      case EVENT_ESC:
      case EVENT_CHORD:
        return Outcome::kCancelled;
      case EVENT_HOME:
        cursor_ = 0;
        return Outcome::kEditing;
      case EVENT_LEFT:
        --cursor_;
        return Outcome::kEditing;
      case EVENT_RIGHT:
        ++cursor_;
        return Outcome::kEditing;
      case EVENT_END:
        cursor_ = length_;
        return Outcome::kEditing;
      case EVENT_INS:
        insert_mode = insert_mode == 0 ? 1 : 0;
        set_cursor_for_mode();
        return Outcome::kEditing;
      case EVENT_DEL:
        delete_at_cursor();
        return Outcome::kEditing;
      case EVENT_CTRL_LEFT:
        // Pages left: with width 10 and first character 20, the cursor goes to 19 and the view to
        // 10. On the first page both turn negative and normalise_view brings them back to 0.
        cursor_ = first_shown_ - 1;
        first_shown_ -= width_;
        return Outcome::kEditing;
      case EVENT_CTRL_RIGHT:
        // May pass the end of the text; normalise_view then puts the cursor at the end and moves
        // the view back.
        cursor_ = first_shown_ + width_;
        first_shown_ = cursor_;
        return Outcome::kEditing;
      case EVENT_LEFT_CLICK:
        return place_cursor_at_pointer();
      default:
        break;
    }
    // Control characters, function keys and other mouse events accept the text too, and the caller
    // finds in its event which one ended the edit.
    if (code < 32 || code > 255) {
      return Outcome::kAccepted;
    }
    type_character(static_cast<char>(code));
    return Outcome::kEditing;
  }

  void clear_field() {
    std::array<char, kMaxText> blanks{};
    blanks.fill(' ');
    gfx_set_text_position(row_, column_);
    gfx_out_text(std::string_view(blanks.data(), static_cast<std::size_t>(width_)));
  }

  void backspace() {
    if (cursor_ <= 0) {
      return;
    }
    remove_at(cursor_ - 1);
    --cursor_;
    // At the left edge the view jumps back by two thirds of the width, so that the characters to
    // be erased next can be seen: cursor 12 and width 10 give 6.
    if (cursor_ == first_shown_) {
      first_shown_ = cursor_ - (2 * width_) / 3;
    }
  }

  void delete_at_cursor() {
    if (length_ > 0 && cursor_ < length_) {
      remove_at(cursor_);
    }
  }

  void remove_at(int index) {
    // The count includes the closing NUL: removing index 1 of "abc" moves two bytes, "c" and the
    // NUL. The index must be below length_.
    std::memmove(text_.data() + index, text_.data() + index + 1,
                 static_cast<std::size_t>(length_ - index));
    --length_;
    changed_ = true;
  }

  // A click inside the field moves the cursor there; anywhere else accepts.
  Outcome place_cursor_at_pointer() {
    const CellPosition cell = mouse_pixel_to_cell(pointer_x_, pointer_y_);
    if (cell.row == row_ && cell.column >= column_ && cell.column < column_ + width_) {
      // A click beyond the text gives a cursor past length_, which normalise_view pulls back to
      // the end.
      cursor_ = first_shown_ + (cell.column - column_);
      return Outcome::kEditing;
    }
    return Outcome::kAccepted;
  }

  void type_character(char c) {
    if (first_event_) {
      // The first key typed replaces the offered text.
      clear_field();
      if (max_length_ == 0) {
        return;
      }
      text_[0] = c;
      text_[1] = '\0';
      length_ = 1;
      cursor_ = 1;
      changed_ = true;
      return;
    }
    // At the end of the text there is nothing to overwrite, so the character is appended in
    // overwrite mode as well. A full text ignores the key.
    if (insert_mode != 0 || cursor_ >= length_) {
      if (length_ >= max_length_) {
        return;
      }
      // Moves the tail with its NUL one place up. As length_ is below max_length_, the NUL lands
      // within the 256 bytes of text_.
      std::memmove(text_.data() + cursor_ + 1, text_.data() + cursor_,
                   static_cast<std::size_t>(length_ - cursor_ + 1));
      text_.at(static_cast<std::size_t>(cursor_)) = c;
      ++length_;
      ++cursor_;
      changed_ = true;
      return;
    }
    // Overwriting leaves the length alone, so it also works in a full text.
    text_.at(static_cast<std::size_t>(cursor_)) = c;
    ++cursor_;
    changed_ = true;
  }

  std::array<char, kMaxText + 1> text_{};
  std::int16_t width_;
  std::int16_t max_length_;
  std::int16_t row_ = 1;
  std::int16_t column_ = 1;
  int length_ = 0;
  int cursor_ = 0;
  int first_shown_ = 0;
  bool changed_ = false;
  bool first_event_ = true;
  std::int16_t pointer_x_ = 0;
  std::int16_t pointer_y_ = 0;
};

// The cursor's shape and visibility are the caller's again when the edit
// ends.
Outcome edit(LineEditor& editor, EventCode* event) {
  // Keeps the low four bits of the cursor's start and end lines, which is the shape put back after
  // the edit.
  const auto shape = static_cast<std::int16_t>(gfx_get_text_cursor() & 0x0F0F);
  const std::int16_t visible = gfx_display_cursor(0);
  set_cursor_for_mode();
  const Outcome outcome = editor.run(event);
  gfx_set_text_cursor(shape);
  gfx_display_cursor(visible);
  // Drops keys typed ahead and waits for the button to be released, so that the click that ended
  // the edit is not taken again by the next reader.
  flush_input();
  return outcome;
}

}  // namespace

const char* edit_line(const char* initial, char* destination, std::int16_t width,
                      std::int16_t max_length, EventCode* event) {
  flush_input();
  // The text is measured only up to 255 bytes, all that the editor can hold, so a longer string is
  // cut there.
  const std::string_view offered = initial == nullptr
                                       ? std::string_view()
                                       : std::string_view(initial, strnlen(initial, kMaxText));
  LineEditor editor(offered, width, max_length);
  const Outcome outcome = edit(editor, event);
  if (outcome != Outcome::kAccepted || destination == nullptr) {
    return initial;
  }
  // The copy comes from the editor's own buffer, which is why destination and initial may be the
  // same memory.
  std::strcpy(destination, editor.text());
  return destination;
}

std::optional<std::string> edit_line(std::string_view initial, std::int16_t width,
                                     std::int16_t max_length, EventCode* event) {
  flush_input();
  LineEditor editor(initial, width, max_length);
  if (edit(editor, event) != Outcome::kAccepted) {
    return std::nullopt;
  }
  // A failed allocation looks like a cancel in the result. The event tells them apart: after a
  // cancel it is Esc or the chord.
  try {
    return std::string(editor.text());
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}
