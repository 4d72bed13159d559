/*
 * Keeps the pointer's position and button states in globals and draws a software cursor straight
 * into the page at mouseScr. Driver events enter through MouseHandler, which stores the position,
 * moves a shown cursor and then runs Track for each button. Setxy, Show and Hide change the same
 * state from the program's side, with interrupts disabled while they do. Drawing follows one
 * cycle: Get saves the page under the cursor in buf, PutCursor paints over it, and Put restores
 * it. Reset supplies the image and hot spot, so it comes before Show.
 */
#include "wormpit/input/mouse.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "wormpit/video/screen.h"

namespace wormpit {

std::atomic<int16_t> msX{0}, msY{0};
std::atomic<int16_t> msOldX{0}, msOldY{0};
std::atomic<int16_t> msOldX2{0}, msOldY2{0};
std::atomic<int16_t> msDx{0}, msDy{0};
std::atomic<int16_t> msSpotX{0}, msSpotY{0};
std::atomic<int16_t> msLeft{0}, msRight{0};
std::atomic<int16_t> msLeftOn{0}, msRightOn{0}, msLeftOff{0}, msRightOff{0};
std::atomic<int16_t> msLeftDouble{0}, msRightDouble{0};
std::atomic<uint16_t> msLeftTimer{0}, msRightTimer{0}, msLeftOldTimer{0}, msRightOldTimer{0};
// Ten ticks are about 0.55 seconds.
std::atomic<uint16_t> msDoubleRate{10};
std::atomic<int16_t> msReset{0};
std::atomic<uint8_t> msShow{0};
std::atomic<int16_t> BX{0};

// Must point at a page before a cursor is shown, moved or hidden: the block copies test only the
// data pointer for null.
uint8_t* mouseScr = nullptr;
uint8_t* image = nullptr;
uint8_t buf[256];
uint16_t oldMask = 0;
pc::MouseRegs::Handler oldHandler = nullptr;

namespace {

// buf and cursorImage hold 16 x 16 = 256 bytes but are sized apart from this constant, so they
// change together.
constexpr int16_t kCursorSize = 16;

// Bits of the driver's event mask: movement, then press and release of left, right, middle.
constexpr int16_t kAllEvents = 0x7F;

// The built-in arrow: '.' is colour 0 (transparent), 'o' the outline (colour 1), '#' the
// body (colour 255).
constexpr std::array<uint8_t, 256> ArrowImage() {
  constexpr const char* rows[kCursorSize] = {
      ".oooooooo.......", ".o#######o......", ".o######o.......", ".o######o.......",
      ".o#######o......", ".o########o.....", ".o#########o....", ".o##########o...",
      ".o#oo#######o...", ".oo..o#####o....", "......o###o.....", ".......o#o......",
      "........o.......", "................", "................", "................",
  };
  std::array<uint8_t, 256> pixels{};
  for (int row = 0; row < kCursorSize; ++row) {
    for (int col = 0; col < kCursorSize; ++col) {
      const char c = rows[row][col];
      pixels[static_cast<size_t>(row * kCursorSize + col)] = c == 'o' ? 1 : c == '#' ? 255 : 0;
    }
  }
  return pixels;
}

}  // namespace

// Filled at compile time, so a Mouse constructed during static initialisation finds it ready.
constinit std::array<uint8_t, 256> cursorImage = ArrowImage();

namespace {

// The part of an xl x yl block at (xx, yy) that lies inside the clip rectangle.
struct VisiblePart {
  int rows = 0, columns = 0;
  int top = 0, left = 0;  // page position of its first pixel
  ptrdiff_t first = 0;    // offset of that pixel in the block
  ptrdiff_t stride = 0;   // the block's row length

  uint8_t* PageRow(uint8_t* screen, int r) const {
    return screen + static_cast<ptrdiff_t>(top + r) * kScreenWidth + left;
  }
  const uint8_t* PageRow(const uint8_t* screen, int r) const {
    return screen + static_cast<ptrdiff_t>(top + r) * kScreenWidth + left;
  }
  ptrdiff_t BlockRow(int r) const { return first + r * stride; }
};

// Leaves v untouched and returns false when nothing is visible. With a clip rectangle that starts
// at (0, 0), a 16 x 16 block at (-2, -1) loses one row and two columns, so first = 1 x 16 + 2 =
// 18.
bool Clip(int16_t xx, int16_t yy, int16_t xl, int16_t yl, VisiblePart& v) {
  int16_t top = 0, left = 0;
  const int16_t rows = ClippingY(yy, yl, top);
  if (rows <= 0) return false;
  const int16_t columns = ClippingX(xx, xl, left);
  if (columns <= 0) return false;
  v.rows = rows;
  v.columns = columns;
  v.top = top;
  v.left = left;
  v.stride = xl;
  // Rows cut off above and columns cut off at the left are skipped in the block.
  v.first = static_cast<ptrdiff_t>(top - yy) * xl + (left - xx);
  return true;
}

// A shown cursor leaves its old place (msOldX, msOldY) for (msX, msY).
void MoveCursor() {
  // The old pixels go back before the new place is saved. Where the two places overlap, Get would
  // otherwise store parts of the old cursor in buf and a later Put would paint them into the page.
  Put(static_cast<int16_t>(msOldX - msSpotX), static_cast<int16_t>(msOldY - msSpotY), kCursorSize, kCursorSize, buf,
      mouseScr);
  const int16_t x = static_cast<int16_t>(msX - msSpotX), y = static_cast<int16_t>(msY - msSpotY);
  Get(x, y, kCursorSize, kCursorSize, buf, mouseScr);
  PutCursor(x, y, kCursorSize, kCursorSize, image, mouseScr);
}

// The state variables of one button.
struct Button {
  std::atomic<int16_t>& held;
  std::atomic<int16_t>& on;
  std::atomic<int16_t>& off;
  std::atomic<int16_t>& twice;
  std::atomic<uint16_t>& timer;
  std::atomic<uint16_t>& oldTimer;
};

// A double click needs the very same pixel as the previous press and at most msDoubleRate ticks
// since this button's own last press. The mask lets the one-byte count wrap: presses at ticks 250
// and 3 are (3 - 250) & FFh = 9 apart. The comparison must come before oldTimer and msOldX2,
// msOldY2 take the new values.
void Press(const Button& b) {
  b.held = 1;
  b.on = 1;
  b.off = 0;
  b.timer = pc::bda_read8(pc::kBdaTickCount);
  // The press position is shared by both buttons.
  msDx = static_cast<int16_t>(msX - msOldX2);
  msDy = static_cast<int16_t>(msY - msOldY2);
  const uint16_t elapsed = static_cast<uint16_t>((b.timer - b.oldTimer) & 0xFF);
  if (msDx == 0 && msDy == 0 && elapsed <= msDoubleRate) b.twice = 1;
  b.oldTimer = b.timer.load();
  msOldX2 = msX.load();
  msOldY2 = msY.load();
}

// Compares the held state with the event's button bit. It runs for both buttons at every event, so
// a mere movement, or a change of the other button, also ends the one-event flags.
void Track(const Button& b, bool downNow) {
  const bool downBefore = b.held != 0;
  if (!downBefore && !downNow) {
    b.off = 0;
    b.on = 0;
  } else if (downBefore && downNow) {
    b.off = 0;
    b.on = 0;
    b.twice = 0;
  } else if (downNow) {
    Press(b);
  } else {
    b.held = 0;
    b.on = 0;
    b.off = 1;
    b.twice = 0;
  }
}

// The members are references, so writing through a const Button still changes the globals.
const Button kLeft{msLeft, msLeftOn, msLeftOff, msLeftDouble, msLeftTimer, msLeftOldTimer};
const Button kRight{msRight, msRightOn, msRightOff, msRightDouble, msRightTimer, msRightOldTimer};

void CallDriver(uint16_t function, uint16_t cx, uint16_t dx, pc::MouseRegs::Handler handler = nullptr) {
  pc::MouseRegs regs;
  regs.ax = function;
  regs.cx = cx;
  regs.dx = dx;
  regs.handler = handler;
  pc::int33(regs);
}

}  // namespace

void MouseHandler(uint16_t events, uint16_t buttons, int16_t x, int16_t y) {
  pc::disable();
  BX = static_cast<int16_t>(buttons);
  msX = static_cast<int16_t>(static_cast<uint16_t>(x) >> 1);
  msY = y;
  // Runs before msOldX and msOldY are overwritten, since they still tell where the cursor stands.
  // Track follows later because Press reads the new position.
  if (msShow == 1) MoveCursor();
  msOldX = msX.load();
  msOldY = msY.load();
  Track(kLeft, (buttons & 1) != 0);
  Track(kRight, (buttons & 2) != 0);
  pc::enable();
}

void Put(int16_t xx, int16_t yy, int16_t xl, int16_t yl, const uint8_t* data, uint8_t* screen) {
  VisiblePart v;
  if (data == nullptr || !Clip(xx, yy, xl, yl, v)) return;
  for (int r = 0; r < v.rows; ++r) {
    std::memcpy(v.PageRow(screen, r), data + v.BlockRow(r), static_cast<size_t>(v.columns));
  }
}

// Writes only the visible bytes of the block. Put with the same position and clip rectangle reads
// back exactly those bytes, which is how buf restores a cursor cut off at an edge.
void Get(int16_t xx, int16_t yy, int16_t xl, int16_t yl, uint8_t* data, const uint8_t* screen) {
  VisiblePart v;
  if (data == nullptr || !Clip(xx, yy, xl, yl, v)) return;
  for (int r = 0; r < v.rows; ++r) {
    std::memcpy(data + v.BlockRow(r), v.PageRow(screen, r), static_cast<size_t>(v.columns));
  }
}

void PutCursor(int16_t xx, int16_t yy, int16_t xl, int16_t yl, const uint8_t* data, uint8_t* screen) {
  VisiblePart v;
  if (data == nullptr || !Clip(xx, yy, xl, yl, v)) return;
  for (int r = 0; r < v.rows; ++r) {
    const uint8_t* block = data + v.BlockRow(r);
    uint8_t* page = v.PageRow(screen, r);
    for (int c = 0; c < v.columns; ++c) {
      if (block[c] != 0) page[c] = block[c];
    }
  }
}

Mouse::Mouse() {
  // Reset goes first, so that position, hot spot and image are set before MouseHandler can receive
  // an event.
  if (Reset() != 0) Swap(kAllEvents, MouseHandler);
}

Mouse::~Mouse() {
  if (msReset != 0) Uninstall();
}

int16_t Mouse::Reset() {
  pc::MouseRegs regs;
  regs.ax = 0x00;
  pc::int33(regs);
  if (regs.ax == 0) {
    msReset = 0;
    return 0;
  }
  msReset = 1;
  msX = msOldX = msOldX2 = 160;
  msY = msOldY = msOldY2 = 100;
  msDx = msDy = 0;
  // Pixel (2, 1) of the arrow is the first body pixel inside its outline, so at (160, 100) the
  // image is drawn from (158, 99).
  msSpotX = 2;
  msSpotY = 1;
  image = cursorImage.data();
  std::memset(buf, 0, sizeof buf);
  return 1;
}

// The driver hands back the replaced mask and handler in the same registers. A second Swap
// overwrites the saved pair, and Uninstall then goes back one step only.
void Mouse::Swap(int16_t mask, pc::MouseRegs::Handler handler) {
  pc::MouseRegs regs;
  regs.ax = 0x14;
  regs.cx = static_cast<uint16_t>(mask);
  regs.handler = handler;
  pc::int33(regs);
  oldMask = regs.cx;
  oldHandler = regs.handler;
}

void Mouse::Install(int16_t mask, pc::MouseRegs::Handler handler) {
  CallDriver(0x0C, static_cast<uint16_t>(mask), 0, handler);
}

void Mouse::Uninstall() { CallDriver(0x0C, oldMask, 0, oldHandler); }

void Mouse::Setxy(int16_t x, int16_t y) {
  pc::disable();
  // The driver counts twice the screen's columns in mode 13h.
  CallDriver(0x04, static_cast<uint16_t>(2 * x), static_cast<uint16_t>(y));
  msX = x;
  msY = y;
  msDx = static_cast<int16_t>(x - msOldX);
  msDy = static_cast<int16_t>(y - msOldY);
  if (msShow == 1) MoveCursor();
  msOldX = msX.load();
  msOldY = msY.load();
  pc::enable();
}

void Mouse::Show() {
  // A second save would copy the cursor's own pixels into buf.
  if (msShow == 1) return;
  pc::disable();
  // The flag changes with interrupts off: an event that saw it set before Get had filled buf would
  // put old pixels into the page.
  msShow = 1;
  const int16_t x = static_cast<int16_t>(msX - msSpotX), y = static_cast<int16_t>(msY - msSpotY);
  Get(x, y, kCursorSize, kCursorSize, buf, mouseScr);
  PutCursor(x, y, kCursorSize, kCursorSize, image, mouseScr);
  pc::enable();
  pc::set_program_cursor_visible(true);
}

void Mouse::Hide() {
  // Without a shown cursor, buf no longer matches the page and must not be written back.
  if (msShow == 0) return;
  pc::disable();
  msShow = 0;
  Put(static_cast<int16_t>(msOldX - msSpotX), static_cast<int16_t>(msOldY - msSpotY), kCursorSize, kCursorSize, buf,
      mouseScr);
  pc::enable();
  pc::set_program_cursor_visible(false);
}

void Mouse::DoubleSpeed(int16_t speed) { CallDriver(0x13, 0, static_cast<uint16_t>(speed)); }

void Mouse::MickeyRate(int16_t xRate, int16_t yRate) {
  CallDriver(0x0F, static_cast<uint16_t>(xRate), static_cast<uint16_t>(yRate));
}

int16_t Mouse::Range(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  // Each coordinate is loaded once, so both its bounds are tested against one value even if an
  // event arrives meanwhile.
  const int16_t x = msX, y = msY;
  return x1 <= x && x <= x2 && y1 <= y && y <= y2 ? 1 : 0;
}

void Mouse::Wait() {
  // Button events arrive while the machine waits for its next interrupt.
  while (msLeft != 0 || msRight != 0) pc::idle();
}

}  // namespace wormpit
