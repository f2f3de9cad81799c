// Pictures in terminals that show them: which kind each terminal gets, the
// largest whole scale that fits (centred on black, lines equally thick), a
// picture shrunk with its lines kept, and the kitty protocol's commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/terminal/pictures.h"

namespace {

// Builds the replies of a terminal that did answer. A terminal_id of -1 is what parsing leaves
// when no reply identifies the terminal, so cases that omit it stand for an unidentified one.
ProbeReplies replies(bool sixel, bool kitty, int terminal_id = -1) {
  ProbeReplies r;
  r.answered = true;
  r.sixel = sixel;
  r.kitty_graphics = kitty;
  r.terminal_id = terminal_id;
  return r;
}

TEST(TerminalPictures, KindByWhatTheTerminalAnswersOrWhatIsAskedFor) {
  using K = PictureKind;
  struct Case {
    const char* name;
    std::optional<PictureKind> forced;
    ProbeReplies probe;
    bool in_tmux;
    PictureRoute expected;
  };
  // The second value of a route says whether the commands go through tmux's passthrough. A forced
  // kind wins over the replies, kitty wins over sixel, and GNU screen gets text even with both
  // replies true. Inside tmux an unforced sixel picture goes unwrapped, since tmux draws it
  // itself, while a forced one is wrapped, there being no sixel reply to rely on.
  const std::vector<Case> cases{
      {"kitty, WezTerm, Ghostty", {}, replies(false, true, 1), false, {K::kKitty, false}},
      {"both: kitty's protocol", {}, replies(true, true), false, {K::kKitty, false}},
      {"xterm -ti vt340", {}, replies(true, false, 41), false, {K::kSixel, false}},
      {"GNOME Terminal", {}, replies(false, false, 65), false, {K::kText, false}},
      {"GNU screen", {}, replies(true, true, kGnuScreenId), false, {K::kText, false}},
      {"tmux passing through to kitty", {}, replies(false, true, kTmuxId), true, {K::kKitty, true}},
      {"tmux without passthrough", {}, replies(false, false, kTmuxId), true, {K::kText, false}},
      {"tmux drawing sixel itself", {}, replies(true, false, kTmuxId), true, {K::kSixel, false}},
      {"forced text", K::kText, replies(true, true), false, {K::kText, false}},
      {"forced sixel", K::kSixel, replies(false, false), false, {K::kSixel, false}},
      {"forced kitty in tmux", K::kKitty, replies(false, false, kTmuxId), true, {K::kKitty, true}},
      {"forced sixel in tmux", K::kSixel, replies(false, false, kTmuxId), true, {K::kSixel, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_pictures(c.forced, c.probe, c.in_tmux), c.expected) << c.name;
  }
  EXPECT_EQ(picture_kind_named("kitty"), K::kKitty);
  EXPECT_EQ(picture_kind_named("sixel"), K::kSixel);
  EXPECT_EQ(picture_kind_named("text"), K::kText);
  // Names match in exact case, and one that does not match, the empty one included, gives no value
  // instead of a default kind.
  EXPECT_FALSE(picture_kind_named("Kitty").has_value());
  EXPECT_FALSE(picture_kind_named("").has_value());
}

TEST(TerminalPictures, LargestWholeScaleThatFitsCentred) {
  struct Case {
    const char* name;
    PictureSize picture;
    int columns;
    int rows;
    PictureSize max;
    int left;
    PictureSize room;
    PictureRect rect;
  };
  // The room is cells times 10x20 pixels, limited by max, where an empty max sets no limit. For
  // 200x62 that is 2000x1240: the height allows only scale 2, so 1280x960 with margins (2000 -
  // 1280) / 2 = 360 and (1240 - 960) / 2 = 140. The cap of 1000 leaves 100 of 200 columns, hence
  // left = 50, counted in columns, while rect counts pixels from the room's corner. Shrinking to
  // 600x400 keeps the proportions: 640 * 400 / 480 = 533, with 33 to the left.
  const std::vector<Case> cases{
      {"80x25 cells of 10x20", {640, 480}, 80, 25, {}, 0, {800, 500}, {80, 10, 640, 480}},
      {"200x62", {640, 480}, 200, 62, {}, 0, {2000, 1240}, {360, 140, 1280, 960}},
      {"200x61 capped at 1000",
       {640, 480},
       200,
       61,
       {1000, 1000},
       50,
       {1000, 1000},
       {180, 260, 640, 480}},
      {"mode 8's 720x540 at 3x", {720, 540}, 240, 90, {}, 0, {2400, 1800}, {120, 90, 2160, 1620}},
      {"too small: shrunk", {640, 480}, 60, 20, {}, 0, {600, 400}, {33, 0, 533, 400}},
  };
  for (const Case& c : cases) {
    const PicturePlan plan = plan_picture(c.picture, c.columns, c.rows, 10, 20, c.max);
    EXPECT_EQ(plan.left, c.left) << c.name;
    EXPECT_EQ(plan.room, c.room) << c.name;
    EXPECT_EQ(plan.rect, c.rect) << c.name;
  }
}

// A black screen with one white row and one white column, each a single pixel thick, so that any
// uneven scaling or dropped line shows. Colour 1 is 63 in each component, the VGA palette's
// maximum, and comes out as 0xFFFFFFFF.
VideoFrame mode_17_frame() {
  VideoFrame frame;
  frame.graphics = true;
  frame.mode = 17;
  frame.width_px = 640;
  frame.height_px = 480;
  frame.display_width_px = 640;
  frame.display_height_px = 480;
  frame.pixels.assign(640 * 480, 0);
  frame.colors[1] = {63, 63, 63};
  for (int x = 0; x < 640; ++x) {
    frame.pixels[static_cast<std::size_t>(100) * 640 + x] = 1;  // one row
  }
  for (int y = 0; y < 480; ++y) {
    frame.pixels[static_cast<std::size_t>(y) * 640 + 333] = 1;  // one column
  }
  return frame;
}

TEST(TerminalPictures, WholeScaleLinesEquallyThickShrunkLinesKept) {
  const VideoFrame frame = mode_17_frame();
  const PictureSize room{1400, 1000};
  const PictureRect rect = picture_rect({640, 480}, room);
  // The width would allow 1400 / 640 = 2.19 and the height 1000 / 480 = 2.08, so the scale is 2
  // and the margins are 60 and 20.
  ASSERT_EQ(rect, (PictureRect{60, 20, 1280, 960}));
  const std::vector<std::uint32_t> argb = picture_in_room(frame, room, rect);
  auto at = [&](int x, int y) { return argb[static_cast<std::size_t>(y) * room.width_px + x]; };
  // Row 100 is rows 200 and 201 of the picture, column 333 columns 666 and
  // 667, each the whole way; the margins are black.
  for (int x = 0; x < 1280; ++x) {
    // Rows 199 and 202 lie just outside the doubled line, so they are black except at x = 666 and
    // 667, where the column crosses them.
    ASSERT_EQ(at(60 + x, 20 + 199), x / 2 == 333 ? 0xFFFFFFFFU : 0xFF000000U) << x;
    ASSERT_EQ(at(60 + x, 20 + 200), 0xFFFFFFFFU) << x;
    ASSERT_EQ(at(60 + x, 20 + 201), 0xFFFFFFFFU) << x;
    ASSERT_EQ(at(60 + x, 20 + 202), x / 2 == 333 ? 0xFFFFFFFFU : 0xFF000000U) << x;
  }
  // Two rows and two columns share a 2x2 crossing, counted once: 2560 + 1920 - 4 = 4476. Counting
  // over the whole room also proves that no white pixel falls in the margins.
  EXPECT_EQ(std::count(argb.begin(), argb.end(), 0xFFFFFFFFU), 2 * 1280 + 2 * 960 - 4);
  // Shrunk to 400x300: the row and the column are still there, whole.
  const PictureRect small = picture_rect({640, 480}, {400, 300});
  ASSERT_EQ(small, (PictureRect{0, 0, 400, 300}));
  const std::vector<std::uint32_t> shrunk = picture_in_room(frame, {400, 300}, small);
  // At scale 0.625 source row 100 covers 62.5 to 63.125, so it touches output row 63, and column
  // 333 covers 208.125 to 208.75, inside output column 208. Only the colour bits are tested, and
  // only for not being black, as a shrunk line may be dimmer than white.
  for (int x = 0; x < 400; ++x) {
    ASSERT_NE(shrunk[static_cast<std::size_t>(63) * 400 + x] & 0xFFFFFFU, 0U) << x;
  }
  for (int y = 0; y < 300; ++y) {
    ASSERT_NE(shrunk[static_cast<std::size_t>(y) * 400 + 208] & 0xFFFFFFU, 0U) << y;
  }
}

// The commands of a picture: black behind the room, the picture in chunks
// of at most 4096 bytes of data with its size and place, quiet, the cursor
// saved and put back; through tmux each command wrapped, its ESCs doubled.
TEST(TerminalPictures, KittyCommandsShowAndDeleteThePicture) {
  const VideoFrame frame = mode_17_frame();
  const PicturePlan plan = plan_picture({640, 480}, 81, 26, 9, 19, {});
  // The room is 81 * 9 = 729 by 26 * 19 = 494 pixels; the odd 89 pixels left over in width round
  // down to a margin of 44. That is 4 whole cells of 9 pixels and 8 more, which gives column 5 and
  // X=8 in the commands below.
  ASSERT_EQ(plan.rect, (PictureRect{44, 7, 640, 480}));
  const std::vector<std::uint32_t> argb =
      crop(picture_in_room(frame, plan.room, plan.rect), plan.room, plan.rect);
  const std::string out = kitty_picture(argb, plan, false);
  // The literals are split because a hex escape takes in every hex digit after it: 7 written
  // straight after \x1b would become part of the escape.
  ASSERT_TRUE(
      out.starts_with("\x1b"
                      "7\x1b[1;1H\x1b_Ga=T,f=24,s=1,v=1,"));
  // A single pixel is stretched over all 81x26 cells. Its z=0 keeps it below the picture, which
  // has z=1.
  EXPECT_NE(out.find(",c=81,r=26,z=0,C=1,q=2;AAAA\x1b\\"), std::string::npos);
  // The picture starts in cell (0, 4) at pixel offsets (8, 7) in it.
  const std::size_t first = out.find("\x1b[1;5H\x1b_Ga=T,f=24,o=z,s=640,v=480,");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.find(",X=8,Y=7,z=1,C=1,q=2,m="), std::string::npos);
  EXPECT_TRUE(out.ends_with("m=0;" + out.substr(out.rfind("m=0;") + 4, std::string::npos)));
  EXPECT_TRUE(
      out.ends_with("\x1b\\\x1b"
                    "8"));
  std::size_t commands = 0;
  for (std::size_t at = out.find("\x1b_G"); at != std::string::npos;
       at = out.find("\x1b_G", at + 1)) {
    // The data lies between the first semicolon of a command and its closing ESC backslash, so its
    // length is end - data - 1.
    const std::size_t data = out.find(';', at);
    const std::size_t end = out.find("\x1b\\", at);
    EXPECT_LE(end - data - 1, 4096U);
    ++commands;
  }
  // The background and the picture need at least one command each.
  EXPECT_GE(commands, 2U);
  const std::string wrapped = kitty_picture(argb, plan, true);
  // Saving the cursor is wrapped like the graphics commands, so it reaches the terminal outside
  // and not tmux.
  EXPECT_TRUE(
      wrapped.starts_with("\x1bPtmux;\x1b\x1b"
                          "7"));
  EXPECT_EQ(kitty_delete(false), "\x1b_Ga=d,d=I,i=20822,q=2\x1b\\\x1b_Ga=d,d=I,i=20823,q=2\x1b\\");
  EXPECT_EQ(kitty_delete(true), tmux_passthrough(kitty_delete(false)));
}

}  // namespace
