// The mouse: the interrupt 33h driver interface, the event handler that keeps the mouse
// state in program-wide variables, and a 16 x 16 software cursor drawn into a screen page
// (the driver's own cursor is never shown).
//
// The driver calls `MouseHandler` on every event; it updates the position, the button
// states with their one-event press, release and double-click flags, and, while the cursor
// is shown, moves the cursor, saving and restoring the page pixels under it. Readers treat
// the variables as changing at any time. Code that draws into the page under a shown cursor
// calls Hide before and Show after.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "wormpit/pc/pc.h"

namespace wormpit {

// Pointer position in screen pixels (x 0-319, y 0-199).
extern std::atomic<int16_t> msX, msY;
// Position as of the latest event or Setxy; a shown cursor is drawn there.
extern std::atomic<int16_t> msOldX, msOldY;
// Position of the last button press, either button.
extern std::atomic<int16_t> msOldX2, msOldY2;
// On a press: the distance from the previous press; after Setxy: the move it made.
extern std::atomic<int16_t> msDx, msDy;
// Hot spot of the cursor image: the image is drawn at (msX - msSpotX, msY - msSpotY).
extern std::atomic<int16_t> msSpotX, msSpotY;
// 1 while the button is held.
extern std::atomic<int16_t> msLeft, msRight;
// 1 from the event that pressed (released) the button until the next event.
extern std::atomic<int16_t> msLeftOn, msRightOn, msLeftOff, msRightOff;
// 1 from a press that completes a double click until the next event.
extern std::atomic<int16_t> msLeftDouble, msRightDouble;
// Low byte of the BIOS tick count at the latest press and at the press before it.
extern std::atomic<uint16_t> msLeftTimer, msRightTimer, msLeftOldTimer, msRightOldTimer;
// Most ticks (18.2 a second) between the two presses of a double click.
extern std::atomic<uint16_t> msDoubleRate;
// 1 when Reset found a driver.
extern std::atomic<int16_t> msReset;
// 1 while the software cursor is shown.
extern std::atomic<uint8_t> msShow;
// Button bits of the latest event: bit 0 left, bit 1 right.
extern std::atomic<int16_t> BX;

// The page the cursor is drawn into; the start-up points it at the display page.
extern uint8_t* mouseScr;
// The 16 x 16 cursor image in use (colour 0 transparent); null until Reset found a driver.
extern uint8_t* image;
// The page pixels under the cursor, 16 rows of 16, saved when it is drawn.
extern uint8_t buf[256];
// The built-in arrow cursor.
extern std::array<uint8_t, 256> cursorImage;
// The event mask and handler that were installed before ours.
extern uint16_t oldMask;
extern pc::MouseRegs::Handler oldHandler;

// The event handler, called by the driver with the event bits, the button bits and the
// position in driver coordinates (x 0-639, y 0-199 in mode 13h).
void MouseHandler(uint16_t events, uint16_t buttons, int16_t x, int16_t y);

// Block copies between an image block of xl x yl bytes (row by row) and a page at (xx, yy),
// clipped to the clip rectangle; the block keeps its stride. A null block copies nothing.
void Put(int16_t xx, int16_t yy, int16_t xl, int16_t yl, const uint8_t* data, uint8_t* screen);
void Get(int16_t xx, int16_t yy, int16_t xl, int16_t yl, uint8_t* data, const uint8_t* screen);
// Like Put, but block bytes of colour 0 are not written.
void PutCursor(int16_t xx, int16_t yy, int16_t xl, int16_t yl, const uint8_t* data, uint8_t* screen);

// The driver interface. Constructing resets the driver and, when there is one, installs
// MouseHandler for every event; destroying puts the previous handler back. The object has
// no state of its own; the program has one, `M`.
class Mouse {
 public:
  Mouse();
  ~Mouse();
  Mouse(const Mouse&) = delete;
  Mouse& operator=(const Mouse&) = delete;

  // Resets the driver; 1 when there is one (the position becomes (160, 100), the cursor
  // image the built-in arrow), else 0 with nothing changed.
  int16_t Reset();
  // Installs a handler for the events in `mask`, keeping the one it replaces in oldMask
  // and oldHandler.
  void Swap(int16_t mask, pc::MouseRegs::Handler handler);
  // Installs a handler, keeping nothing.
  void Install(int16_t mask, pc::MouseRegs::Handler handler);
  // Puts back the handler that Swap replaced.
  void Uninstall();
  // Moves the pointer (and a shown cursor) to (x, y) in screen pixels.
  void Setxy(int16_t x, int16_t y);
  void Show();
  void Hide();
  // Double-speed threshold in mickeys per second.
  void DoubleSpeed(int16_t speed);
  // Mickeys per 8 pixels, horizontally and vertically.
  void MickeyRate(int16_t xRate, int16_t yRate);
  // 1 when the pointer lies in the rectangle, bounds included.
  int16_t Range(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  // Returns once both buttons are up.
  void Wait();
};

}  // namespace wormpit
