// Real pictures of the graphics screen where the terminal can show them:
// which kind a terminal gets (kitty's graphics protocol, sixel, or text over
// braille dots), where the picture goes (the largest whole multiple of the
// mode's pixels in the monitor's shape that fits, centred on black; shrunk
// with every line kept where even one pixel a pixel does not fit), and the
// kitty protocol's commands to show and delete it (through tmux's
// passthrough where the terminal runs in tmux).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/picture/picture.h"
#include "host/terminal/terminal_device.h"
#include "platform/video_output.h"

enum class PictureKind : std::uint8_t { kText, kSixel, kKitty };

// "kitty", "sixel" or "text" (the values of --pictures and QUORVEX_PICTURES).
std::optional<PictureKind> picture_kind_named(std::string_view name);
std::string_view picture_kind_name(PictureKind kind);

struct PictureRoute {
  PictureKind kind = PictureKind::kText;
  bool through_tmux = false;  // wrapped in tmux's passthrough for the terminal outside
  friend bool operator==(const PictureRoute&, const PictureRoute&) = default;
};

// The kind `forced` names, else what the probe found: the graphics protocol
// where its query was answered OK, sixel where the device attributes name 4,
// text over dots elsewhere. In GNU screen, text. In tmux, kitty's protocol
// only where tmux passed the query through and the terminal outside answered
// (tmux's allow-passthrough), sixel where tmux itself draws it.
PictureRoute choose_pictures(std::optional<PictureKind> forced, const ProbeReplies& replies,
                             bool in_tmux);

// Where a picture goes in a terminal of `columns` x `rows` cells of
// `cell_width_px` x `cell_height_px`: the room is the cells it may cover (at
// most `max_px`), left and top in cells, and the picture lies at `rect` in
// the room's pixels.
struct PicturePlan {
  int left = 0;  // the room's first cell, 0-based
  int top = 0;
  int cell_width_px = 0;
  int cell_height_px = 0;
  PictureSize room;
  PictureRect rect;
  friend bool operator==(const PicturePlan&, const PicturePlan&) = default;
};
PicturePlan plan_picture(PictureSize picture, int columns, int rows, int cell_width_px,
                         int cell_height_px, PictureSize max_px);

// The frame's picture in the monitor's shape scaled into `rect` of a room of
// `room` pixels, the rest black (0xAARRGGBB, row by row).
std::vector<std::uint32_t> picture_in_room(const VideoFrame& frame, PictureSize room,
                                           PictureRect rect);
// The pixels of `rect` of such a room.
std::vector<std::uint32_t> crop(const std::vector<std::uint32_t>& room_argb, PictureSize room,
                                PictureRect rect);

// The kitty graphics protocol: black behind the whole room, then the
// picture (RGB, deflated, in chunks) at its place, the cursor left where it
// was. Quiet: the terminal sends no replies.
std::string kitty_picture(const std::vector<std::uint32_t>& argb, const PicturePlan& plan,
                          bool through_tmux);
// Deletes every picture this program showed.
std::string kitty_delete(bool through_tmux);
