/*
 * Chooses how graphics frames reach the terminal and builds the kitty protocol's bytes for them.
 * choose_pictures settles the route and plan_picture the geometry; picture_in_room then draws the
 * frame on black, crop cuts the plan's rect out of it, and kitty_picture takes just those pixels
 * with the same plan. There they go from RGB through zlib and base64 into chunked commands. No
 * state is kept between calls: the two fixed image numbers are what lets kitty_delete find what
 * kitty_picture sent.
 */
#include "host/terminal/pictures.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace {

// Image numbers of their own, so that no other program's images are touched.
constexpr int kPictureId = 0x5156;
constexpr int kBackgroundId = 0x5157;
// The protocol's largest chunk of base64 data a command.
constexpr std::size_t kChunkBytes = 4096;

// Three bytes make one 24-bit group of four digits; bytes past the end count as zero and their
// digits become '='. The single byte 0x4D gives the group 0x4D0000, digits 19 and 16, so "TQ==".
std::string base64(const std::vector<unsigned char>& bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16 |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0U) |
                                (i + 2 < bytes.size() ? std::uint32_t{bytes[i + 2]} : 0U);
    out += kDigits[(group >> 18) & 63U];
    out += kDigits[(group >> 12) & 63U];
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63U] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63U] : '=';
  }
  return out;
}

// compressBound gives the worst-case size, compress2 overwrites it with the real one, and the
// buffer is cut to that. A zlib failure returns an empty vector, which kitty_picture sees as empty
// data.
std::vector<unsigned char> deflated(const std::vector<unsigned char>& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<unsigned char> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

// Takes 0-based cells; the terminal counts from 1.
std::string cursor_to(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

std::string maybe_through_tmux(const std::string& bytes, bool through_tmux) {
  return through_tmux ? tmux_passthrough(bytes) : bytes;
}

// Rounds up, so a partly covered cell counts: 25 px in cells of 10 px are 3 cells.
int cells(int px, int cell_px) { return cell_px > 0 ? (px + cell_px - 1) / cell_px : 0; }

}  // namespace

std::optional<PictureKind> picture_kind_named(std::string_view name) {
  if (name == "kitty") {
    return PictureKind::kKitty;
  }
  if (name == "sixel") {
    return PictureKind::kSixel;
  }
  if (name == "text") {
    return PictureKind::kText;
  }
  return std::nullopt;
}

// The inverse of picture_kind_named. kText leaves the switch and shares the final return.
std::string_view picture_kind_name(PictureKind kind) {
  switch (kind) {
    case PictureKind::kKitty:
      return "kitty";
    case PictureKind::kSixel:
      return "sixel";
    case PictureKind::kText:
      break;
  }
  return "text";
}

// A forced kind wins over everything the probe found, GNU screen included. An empty route means
// text, sent directly.
PictureRoute choose_pictures(std::optional<PictureKind> forced, const ProbeReplies& replies,
                             bool in_tmux) {
  if (forced) {
    // tmux that draws sixel itself takes it as it is.
    const bool direct =
        *forced == PictureKind::kText || (*forced == PictureKind::kSixel && replies.sixel);
    return {*forced, in_tmux && !direct};
  }
  if (replies.terminal_id == kGnuScreenId) {
    return {};
  }
  // Inside tmux sixel is tried before kitty, since tmux draws it without passthrough; outside, the
  // order is the other way round.
  if (in_tmux) {
    if (replies.sixel) {
      return {PictureKind::kSixel, false};
    }
    if (replies.kitty_graphics) {
      return {PictureKind::kKitty, true};
    }
    return {};
  }
  if (replies.kitty_graphics) {
    return {PictureKind::kKitty, false};
  }
  if (replies.sixel) {
    return {PictureKind::kSixel, false};
  }
  return {};
}

PicturePlan plan_picture(PictureSize picture, int columns, int rows, int cell_width_px,
                         int cell_height_px, PictureSize max_px) {
  PicturePlan plan;
  // At least 1, because the cell sizes are divisors here and in kitty_picture.
  plan.cell_width_px = std::max(1, cell_width_px);
  plan.cell_height_px = std::max(1, cell_height_px);
  const int width = std::max(0, columns) * plan.cell_width_px;
  const int height = std::max(0, rows) * plan.cell_height_px;
  // A limit of 0 or less is no limit. 100 columns of 10 px under a limit of 800 px give a room 800
  // px wide and left = (1000 - 800) / 2 / 10 = 10 cells. Only the columns are centred: top stays
  // 0.
  plan.room = {max_px.width_px > 0 ? std::min(width, max_px.width_px) : width,
               max_px.height_px > 0 ? std::min(height, max_px.height_px) : height};
  // A room cut by the terminal's largest image is centred in the terminal.
  plan.left = (width - plan.room.width_px) / 2 / plan.cell_width_px;
  plan.rect = picture_rect(picture, plan.room);
  return plan;
}

std::vector<std::uint32_t> picture_in_room(const VideoFrame& frame, PictureSize room,
                                           PictureRect rect) {
  std::vector<std::uint32_t> out(
      static_cast<std::size_t>(std::max(0, room.width_px)) * std::max(0, room.height_px),
      0xFF000000U);
  // A text frame, an empty rect or one reaching past the room's right or bottom edge leaves the
  // room all black; scale_picture gets the buffer only after this check.
  if (!frame.graphics || rect.width_px <= 0 || rect.height_px <= 0 ||
      rect.x + rect.width_px > room.width_px || rect.y + rect.height_px > room.height_px) {
    return out;
  }
  std::vector<std::uint32_t> picture;
  draw_picture_rows(frame, 0, frame.height_px, picture);
  const PictureSize size = picture_size(frame);
  scale_picture(picture, size, rect, out.data(), room.width_px, 0, size.height_px);
  return out;
}

// The rect must lie inside the room and room_argb must hold all its pixels, as the rows are found
// by arithmetic alone: in a room 100 px wide, a rect at x 10, y 2 starts at index 210.
std::vector<std::uint32_t> crop(const std::vector<std::uint32_t>& room_argb, PictureSize room,
                                PictureRect rect) {
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<std::size_t>(rect.width_px) * rect.height_px);
  for (int y = rect.y; y < rect.y + rect.height_px; ++y) {
    const auto row = room_argb.begin() + static_cast<std::ptrdiff_t>(y) * room.width_px + rect.x;
    out.insert(out.end(), row, row + rect.width_px);
  }
  return out;
}

std::string kitty_picture(const std::vector<std::uint32_t>& argb, const PicturePlan& plan,
                          bool through_tmux) {
  const PictureRect& rect = plan.rect;
  // The pixel count must match the rect, whose width and height are declared to the terminal as s
  // and v.
  if (rect.width_px <= 0 || rect.height_px <= 0 ||
      argb.size() != static_cast<std::size_t>(rect.width_px) * rect.height_px) {
    return {};
  }
  std::vector<unsigned char> rgb;
  rgb.reserve(argb.size() * 3);
  // Alpha is dropped: f=24 means three bytes a pixel, in the order red, green, blue.
  for (const std::uint32_t p : argb) {
    rgb.push_back(static_cast<unsigned char>(p >> 16));
    rgb.push_back(static_cast<unsigned char>(p >> 8));
    rgb.push_back(static_cast<unsigned char>(p));
  }
  const std::string data = base64(deflated(rgb));
  // Black behind the whole room: one black pixel stretched over its cells.
  std::string out = maybe_through_tmux(
      "\x1b"
      "7" +
          cursor_to(plan.top, plan.left) +
          "\x1b_Ga=T,f=24,s=1,v=1,i=" + std::to_string(kBackgroundId) +
          ",p=1,c=" + std::to_string(cells(plan.room.width_px, plan.cell_width_px)) +
          ",r=" + std::to_string(cells(plan.room.height_px, plan.cell_height_px)) +
          ",z=0,C=1,q=2;AAAA\x1b\\",
      through_tmux);
  // The cell holding the picture's corner; the remainder goes into X and Y as an offset within
  // that cell. With rect.x 25 and cells of 10 px, the column is left + 2 and X is 5.
  const int column = plan.left + rect.x / plan.cell_width_px;
  const int row = plan.top + rect.y / plan.cell_height_px;
  // 10000 digits go out as 4096, 4096 and 1808, marked m=1, m=1 and m=0. The chunk size is a
  // multiple of 4, so no base64 group is split. Empty data still gets one pass, so that the cursor
  // is restored.
  for (std::size_t at = 0; at < data.size() || at == 0; at += kChunkBytes) {
    const bool last = at + kChunkBytes >= data.size();
    std::string command;
    if (at == 0) {
      // Only the first chunk carries the picture's keys; later ones just continue it. z=1 puts it
      // above the background's z=0.
      command = cursor_to(row, column) + "\x1b_Ga=T,f=24,o=z,s=" + std::to_string(rect.width_px) +
                ",v=" + std::to_string(rect.height_px) + ",i=" + std::to_string(kPictureId) +
                ",p=1,X=" + std::to_string(rect.x % plan.cell_width_px) +
                ",Y=" + std::to_string(rect.y % plan.cell_height_px) + ",z=1,C=1,q=2,";
    } else {
      command = "\x1b_Gq=2,";
    }
    command += std::string(last ? "m=0;" : "m=1;") + data.substr(at, kChunkBytes) + "\x1b\\";
    // ESC 8 restores the cursor that ESC 7 saved ahead of the background command, so it must come
    // after the last chunk.
    if (last) {
      command +=
          "\x1b"
          "8";
    }
    out += maybe_through_tmux(command, through_tmux);
    if (data.empty()) {
      break;
    }
  }
  return out;
}

std::string kitty_delete(bool through_tmux) {
  std::string out;
  for (const int id : {kPictureId, kBackgroundId}) {
    out += "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\";
  }
  return maybe_through_tmux(out, through_tmux);
}
