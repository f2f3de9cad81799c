// The graphics screen as a sixel image: DEC's format of six-pixel columns,
// which xterm (as a VT340), mlterm and others draw.
#pragma once

#include <string>

#include "platform/video_output.h"

// A graphics frame of the adapter scaled (nearest pixel) to width x height,
// each colour number in a register of its own with the colour table's
// colour, as one device control string. Empty for a text frame.
std::string sixel_image(const VideoFrame& frame, int width, int height);
