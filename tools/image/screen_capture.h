// The emulated graphics screen as an indexed image: its pixels and the
// colours of the mode's colour table, for golden images and screenshots.
#pragma once

#include "tools/image/png_image.h"

IndexedImage capture_graphics_screen();
