// The help and options pages painted as a layer over the picture, in the window's pixels:
// the host's own 5 x 7 font for ASCII, the program's 16 x 16 glyphs for the rest, scaled to
// the picture so that the whole page fits when it can.
#pragma once

#include <cstdint>
#include <vector>

#include "wormpit/host/overlay_view.h"

namespace pc {

struct OverlayLayer {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // ARGB, alpha unpremultiplied, a row after another
};

// The page over a picture of `width` x `height` window pixels.
OverlayLayer paint_overlay(const OverlayView& view, int width, int height);

}  // namespace pc
