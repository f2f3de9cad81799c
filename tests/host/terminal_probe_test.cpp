// What the terminal host learns from the replies to its start-up queries, and
// what it sends to set the terminal's modes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/terminal_device.h"

namespace {

// The parameters are compared as whole numbers, so a 4 counts in any of the places tried here but
// not as a digit of 14 or 44. Each reply must also be used up, leaving nothing in other that would
// pass for typed keys.
TEST(TerminalProbe, SixelOnlyWhenAParameterIsExactlyFour) {
  struct Case {
    const char* name;
    const char* reply;
    bool sixel;
  };
  const Case cases[] = {
      {"xterm -ti vt340", "\x1b[?63;1;2;4;6;9;15;22c", true},
      {"mlterm", "\x1b[?63;1;2;3;4;7;29c", true},
      {"four last", "\x1b[?62;4c", true},
      {"tmux", "\x1b[?1;2c", false},
      {"xterm as vt420", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", false},
      {"14 and 44 are not 4", "\x1b[?62;14;44c", false},
      {"Linux console", "\x1b[?6c", false},
  };
  for (const Case& c : cases) {
    const ProbeReplies replies = parse_probe_replies(c.reply, true);
    EXPECT_TRUE(replies.answered) << c.name;
    EXPECT_EQ(replies.sixel, c.sixel) << c.name;
    EXPECT_TRUE(replies.other.empty()) << c.name;
  }
}

// Replies and keys arrive mixed in one stream. The parser takes out what it knows as a reply and
// keeps the rest in order, so the Up key's ESC [ A survives although it looks like one, and so
// does the Enter after the last reply. The size report gives height before width: 6;20;10 is a
// cell 10 wide and 20 high.
TEST(TerminalProbe, ModeStatesCellSizeAndTypedKeys) {
  const std::string bytes =
      "a\x1b[?1000;2$y\x1b[?1036;1$y\x1b[A\x1b[?1006;0$y\x1b[6;20;10t\x1b[?62;4c\r";
  const ProbeReplies replies = parse_probe_replies(bytes, true);
  EXPECT_TRUE(replies.answered);
  EXPECT_TRUE(replies.sixel);
  EXPECT_EQ(replies.mode_states[0], 2);  // 1000 reset
  EXPECT_EQ(replies.mode_states[1], 0);  // 1006 not known
  EXPECT_EQ(replies.mode_states[2], 1);  // 1036 set
  EXPECT_EQ(replies.cell_width_px, 10);
  EXPECT_EQ(replies.cell_height_px, 20);
  // Keys typed meanwhile go on to the program.
  EXPECT_EQ(replies.other, "a\x1b[A\r");
}

TEST(TerminalProbe, UnfinishedReplyWaitsUnlessNothingMoreComes) {
  // With false more bytes may follow, so a beginning that could still become a reply is held back
  // from other. Passing it on early would turn half a reply into keystrokes.
  const ProbeReplies waiting = parse_probe_replies("\x1b[?62;", false);
  EXPECT_FALSE(waiting.answered);
  EXPECT_TRUE(waiting.other.empty());
  EXPECT_TRUE(parse_probe_replies("\x1b", false).other.empty());
  // At the time-out an unfinished sequence is input like any other.
  EXPECT_EQ(parse_probe_replies("\x1b[?62;", true).other, "\x1b[?62;");
  // A lone ESC may be the Esc key itself, so it must not be lost when the wait ends.
  EXPECT_EQ(parse_probe_replies("\x1b", true).other, "\x1b");
  EXPECT_FALSE(parse_probe_replies("", true).answered);
}

TEST(TerminalProbe, CursorShapeReportGivesTheShapeToPutBack) {
  // The 1 before $r marks a valid report and the 2 after it is the shape. A report starting with 0
  // carries no shape, which leaves cursor_style at -1 and makes cursor_style_back send shape 0.
  ProbeReplies replies = parse_probe_replies("\x1bP1$r2 q\x1b\\\x1b[?62;4c", true);
  EXPECT_EQ(replies.cursor_style, 2);
  EXPECT_EQ(cursor_style_back(replies), "\x1b[2 q");
  EXPECT_TRUE(replies.other.empty());
  // Not known to the terminal, or no answer at all: its default shape.
  replies = parse_probe_replies("\x1bP0$r\x1b\\\x1b[?1;2c", true);
  EXPECT_EQ(replies.cursor_style, -1);
  EXPECT_TRUE(replies.other.empty());
  EXPECT_EQ(cursor_style_back(replies), "\x1b[0 q");
  // A string reply without its closing ESC backslash is held back just like an unfinished ESC [
  // sequence.
  EXPECT_FALSE(parse_probe_replies("\x1bP1$r", false).answered);
  EXPECT_TRUE(parse_probe_replies("\x1bP1$r", false).other.empty());
}

TEST(TerminalProbe, ModesGoBackAsTheyWere) {
  ProbeReplies replies;
  // With no replies to go by, all four modes are switched off.
  EXPECT_EQ(terminal_modes_off(replies), "\x1b[?1000l\x1b[?1006l\x1b[?1036l\x1b[?2004l\x1b[>4m");
  // The states stand in the order 1000, 1006, 1036, 2004. 1 and 3 mean set and permanently set, 2
  // and 4 reset and permanently reset, so the first two modes end with l and the last two with h.
  replies.mode_states = {2, 4, 1, 3};
  EXPECT_EQ(terminal_modes_off(replies), "\x1b[?1000l\x1b[?1006l\x1b[?1036h\x1b[?2004h\x1b[>4m");
  EXPECT_EQ(terminal_modes_on(true), "\x1b[?1000h\x1b[?1006h\x1b[?1036h\x1b[?2004h\x1b[>4;1m");
  // Without the mouse only 1000 and 1006 are left out; the modes for keys and pasting are still
  // switched on.
  EXPECT_EQ(terminal_modes_on(false), "\x1b[?1036h\x1b[?2004h\x1b[>4;1m");
}

}  // namespace

TEST(TerminalProbe, TerminalKindGraphicsReplyAndOuterVersion) {
  struct Case {
    const char* name;
    std::string bytes;
    int terminal_id;
    bool kitty_graphics;
    bool outer_answered;
  };
  // The terminal is identified by the first number of the ESC [ > reply. Graphics count only if
  // the answer is OK and for image 31, the one the query names; a refusal or another image's reply
  // is still used up. In the tmux case the outer terminal's replies come after tmux's own and must
  // be read all the same.
  const std::vector<Case> cases{
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[>1;4000;29c\x1b[?62;c", 1, true, false},
      {"graphics query refused", "\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62;c", -1, false, false},
      {"a reply to another image", "\x1b_Gi=7;OK\x1b\\\x1b[?62;c", -1, false, false},
      {"GNU screen", "\x1b[>83;40900;0c\x1b[?1;2c", kGnuScreenId, false, false},
      {"sixel geometry", "\x1b[?2;0;2000;1500S\x1b[?63;4c", -1, false, false},
      {"tmux, kitty outside",
       "\x1b[>84;0;0c\x1b[?1;2c\x1b_Gi=31;OK\x1b\\\x1bP>|kitty(0.26.5)\x1b\\", kTmuxId, true, true},
  };
  for (const Case& c : cases) {
    const ProbeReplies replies = parse_probe_replies(c.bytes, true);
    EXPECT_TRUE(replies.answered) << c.name;
    EXPECT_EQ(replies.terminal_id, c.terminal_id) << c.name;
    EXPECT_EQ(replies.kitty_graphics, c.kitty_graphics) << c.name;
    EXPECT_EQ(replies.outer_answered, c.outer_answered) << c.name;
    EXPECT_TRUE(replies.other.empty()) << c.name;
  }
  const ProbeReplies geometry = parse_probe_replies("\x1b[?2;0;2000;1500S\x1b[?63;4c", true);
  EXPECT_EQ(geometry.sixel_max_width_px, 2000);
  EXPECT_EQ(geometry.sixel_max_height_px, 1500);
  // An attribute the terminal does not know: no size.
  EXPECT_EQ(parse_probe_replies("\x1b[?2;1;0S\x1b[?62c", true).sixel_max_width_px, 0);
}

// In tmux the queries for the terminal outside go through its passthrough,
// and the probe waits past tmux's own reply for theirs.
TEST(TerminalProbe, QueriesThroughTmuxWaitForTheOuterReply) {
  // Each ESC inside is doubled, so the inner command's own ESC backslash does not end the wrapper
  // early.
  EXPECT_EQ(tmux_passthrough("\x1b_Ga=q\x1b\\"), "\x1bPtmux;\x1b\x1b_Ga=q\x1b\x1b\\\x1b\\");
  ProbeQueries queries;
  queries.settings = false;
  // Without the settings queries only the device attributes query is left. It goes last in the
  // tmux case too, and unwrapped, so tmux answers it itself.
  EXPECT_EQ(probe_queries(queries), "\x1b[c");
  queries.through_tmux = true;
  const std::string sent = probe_queries(queries);
  EXPECT_TRUE(sent.starts_with("\x1bPtmux;\x1b\x1b_Gi=31,")) << sent.substr(1);
  EXPECT_TRUE(sent.ends_with("\x1b\x1b[>q\x1b\\\x1b[c")) << sent.substr(1);
  const ProbeReplies own = parse_probe_replies("\x1b[?1;2c", false);
  // The same reply completes a direct probe but not one through tmux, which also needs the version
  // reply from outside. Stopping at tmux's answer would leave the later replies to be read as
  // typed keys.
  EXPECT_FALSE(probe_complete(queries, own));
  EXPECT_TRUE(
      probe_complete(queries, parse_probe_replies("\x1b[?1;2c\x1bP>|xterm(379)\x1b\\", false)));
  queries.through_tmux = false;
  EXPECT_TRUE(probe_complete(queries, own));
}

// Inside tmux or GNU screen no control string goes out as it is (both take
// ESC _ for a title, screen hands ESC P on to the terminal outside); the
// queries that are control sequences stay.
TEST(TerminalProbe, NoControlStringGoesStraightToAMultiplexer) {
  ProbeQueries queries;
  const std::string everything = probe_queries(queries);
  EXPECT_NE(everything.find("\x1b_G"), std::string::npos);
  EXPECT_NE(everything.find("\x1bP$q"), std::string::npos);
  queries.strings = false;
  const std::string plain = probe_queries(queries);
  EXPECT_EQ(plain.find("\x1b_"), std::string::npos) << plain.substr(1);
  EXPECT_EQ(plain.find("\x1bP"), std::string::npos) << plain.substr(1);
  EXPECT_NE(plain.find("\x1b[?1000$p"), std::string::npos);
  EXPECT_NE(plain.find("\x1b[>c"), std::string::npos);
  queries.through_tmux = true;
  const std::string tmux = probe_queries(queries);
  EXPECT_EQ(tmux.find("\x1b_"), tmux.find("\x1bPtmux;\x1b\x1b_") + 8)
      << "the graphics query only inside tmux's passthrough";
}

// GNU screen's own watching of the mouse, as its screenrc sets it: the last
// line that says wins, comments and other commands say nothing.
TEST(TerminalProbe, ScreenrcSaysWhetherScreenWatchesTheMouse) {
  const struct {
    const char* text;
    bool current;
    bool expected;
  } cases[] = {
      {"", false, false},
      {"", true, true},
      {"mousetrack on\n", false, true},
      {"  defmousetrack on  # for splits\n", false, true},
      {"mousetrack on\nmousetrack off\n", false, false},
      {"# mousetrack on\n", false, false},
      {"startup_message off\r\nmousetrack on\r\n", false, true},
      {"mousetrackon\nmousetrack maybe\n", true, true},
      {"bind m mousetrack on\n", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screenrc_tracks_mouse(c.text, c.current), c.expected) << c.text;
  }
}
