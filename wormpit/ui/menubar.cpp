/*
 * Finds the palette entries nearest to four shades, draws the four edges with light and dark
 * swapped when pressed, then fills from one pixel further in.
 */
#include "wormpit/ui/menubar.h"

#include "wormpit/video/screen.h"

namespace wormpit {

void MenuBar(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int8_t fill, int8_t press, int8_t c) {
  const uint8_t black = Screen::ColorSearch(0, 0, 0);
  const uint8_t darkGrey = Screen::ColorSearch(20, 20, 20);
  const uint8_t grey = Screen::ColorSearch(40, 40, 40);
  const uint8_t white = Screen::ColorSearch(64, 64, 64);
  const bool pressed = press == 1;
  // Later edges overwrite earlier ones at the shared corners.
  Screen::Line(x1, y1, x2, y1, pressed ? black : white, 1);
  Screen::Line(x1, y1, x1, y2, pressed ? black : white, 1);
  Screen::Line(x1, y2, x2, y2, pressed ? white : darkGrey, 1);
  Screen::Line(x2, y1, x2, y2, pressed ? white : darkGrey, 1);
  if (fill == 1) {
    // The parameter is signed, so a colour above 127 arrives negative and the cast restores it:
    // -56 becomes 200. Colour 255 reads as -1 and gives grey.
    const uint8_t inside = c == -1 ? grey : static_cast<uint8_t>(c);
    Screen::Bar(static_cast<int16_t>(x1 + 1), static_cast<int16_t>(y1 + 1), static_cast<int16_t>(x2 - 1),
                static_cast<int16_t>(y2 - 1), inside, 1);
  }
}

}  // namespace wormpit
