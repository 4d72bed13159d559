/*
 * Computes the picture's rectangle from the window size, either at the exact 4:3 shape or by whole
 * pixel factors, both placed by one centring helper.
 */
#include "wormpit/host/picture_fit.h"

#include <algorithm>

namespace pc {

namespace {
PictureRect centred(int window_w, int window_h, int w, int h) {
  return PictureRect{(window_w - w) / 2, (window_h - h) / 2, w, h};
}
}  // namespace

PictureRect fit_aspect(int window_w, int window_h) {
  // In 1920 x 1080 the full width needs 1440 rows, so the picture becomes 1440 x 1080.
  int w = window_w, h = window_w * 3 / 4;
  if (h > window_h) {
    h = window_h;
    w = window_h * 4 / 3;
  }
  return centred(window_w, window_h, w, h);
}

ScaleFactors integer_factors(int window_w, int window_h) {
  // 320 x 200 pixels at 4:3 are 6/5 as tall as wide: `across` = 5/6 of `down`, rounded.
  for (int down = window_h / 200; down >= 1; --down) {
    // down = 5 gives 28 / 6 = 4.
    const int across = std::max(1, (down * 5 + 3) / 6);
    if (320 * across <= window_w) return {across, down};
  }
  return {1, 1};
}

PictureRect fit_integer(int window_w, int window_h) {
  const ScaleFactors f = integer_factors(window_w, window_h);
  return centred(window_w, window_h, 320 * f.across, 200 * f.down);
}

}  // namespace pc
