// Where the 320 x 200 picture goes in a window of a given size, shown at 4:3 as on a monitor.
#pragma once

namespace pc {

struct PictureRect {
  int x, y, w, h;
};

// The largest 4:3 picture the window holds, centred.
PictureRect fit_aspect(int window_w, int window_h);

// Whole factors across and down, each pixel the same size: the largest factor down that the
// window holds with the factor across nearest the 4:3 shape (5 across for 6 down) that fits
// too; at least 1 x 1. Centred.
struct ScaleFactors {
  int across, down;
};
ScaleFactors integer_factors(int window_w, int window_h);
PictureRect fit_integer(int window_w, int window_h);

}  // namespace pc
