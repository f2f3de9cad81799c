#include "platform/gfx/gfx_recorder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/support/fixture.h"

namespace {

using GfxRecorderTest = ProgramTest;

TEST_F(GfxRecorderTest, RecordsWindowPenCallsAsPassedUntilStopped) {
  gfx_set_video_mode(17);
  std::vector<GfxPenCall> calls;
  gfx_record_pen_calls(&calls);
  gfx_set_video_mode(6);  // the recording survives a mode set
  gfx_set_viewport(10, 10, 109, 109);
  gfx_set_window(1, 0.0, 0.0, 1.0, 1.0);
  gfx_moveto_w(0.25, 1e30);
  gfx_lineto_w(0.5, 0.5);
  gfx_moveto(3, 3);  // pixel pen calls are not recorded
  gfx_lineto(4, 4);
  gfx_record_pen_calls(nullptr);
  gfx_lineto_w(1.0, 1.0);
  const std::vector<GfxPenCall> expected{{false, 0.25, 1e30}, {true, 0.5, 0.5}};
  EXPECT_EQ(calls, expected);
  EXPECT_NE(video_pixel(10 + 50, 10 + 50), 0);  // the line is still drawn
}

}  // namespace
