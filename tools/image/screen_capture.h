// The emulated screen as an indexed image: the frame of the adapter's output
// stage with the colours of the mode's colour table (a graphics mode's
// framebuffer, or the text mode drawn with its glyphs), for golden images and
// screenshots.
#pragma once

#include "tools/image/png_image.h"

IndexedImage capture_graphics_screen();
