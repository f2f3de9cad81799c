// The graphics screen as a sixel image: DEC's format of six-pixel columns,
// which xterm (as a VT340), mlterm and others draw.
#pragma once

#include <string>

#include "platform/video.h"

// The framebuffer scaled (nearest pixel) to width x height, each colour value
// in a register of its own with the colour table's colour, as one device
// control string. Empty for a text mode.
std::string sixel_image(const VideoState& video, int width, int height);
