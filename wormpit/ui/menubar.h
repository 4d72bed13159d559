// Framed, bevelled rectangles for menus and dialogs, in the shades of the palette loaded now.
#pragma once

#include <cstdint>

namespace wormpit {

// Draws into currentScr, clipped: a frame from (x1, y1) to (x2, y2), pressed in when `press`
// is 1 and raised otherwise; when `fill` is 1 the inside is filled with colour `c`, or with
// the palette's grey when `c` is -1.
void MenuBar(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int8_t fill, int8_t press, int8_t c);

}  // namespace wormpit
