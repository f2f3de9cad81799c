// A recording of the window-coordinate pen calls, gfx_moveto_w and
// gfx_lineto_w, with the coordinates as they were passed: for tests that
// check what a drawing asked for rather than which pixels it lit. The
// drawing itself goes on as usual.
#pragma once

#include <vector>

struct GfxPenCall {
  bool line;  // gfx_lineto_w; false for gfx_moveto_w
  double x;
  double y;
  friend bool operator==(const GfxPenCall&, const GfxPenCall&) = default;
};

// Appends every later call to `calls`; nullptr stops the recording. The
// recording survives mode sets and stops at gfx_reset.
void gfx_record_pen_calls(std::vector<GfxPenCall>* calls);
