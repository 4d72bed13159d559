/*
 * Draws into pages of 320 by 200 one-byte pixels and keeps the drawing state shared by the
 * program. The first live Screen resets that state, then switches the video mode and reads the
 * colours that come with it. Blits take their page as an argument, while lines, boxes and bars
 * write through `currentScr`. Lines, boxes, bars and the two Clip blits stay inside the clip
 * rectangle; the other blits and copies use their coordinates as given, so the caller must keep
 * them on the page.
 */
#include "wormpit/video/screen.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "wormpit/pc/pc.h"

namespace wormpit {

uint8_t* currentScr = nullptr;
uint8_t* displayScr = nullptr;
uint8_t* processScr = nullptr;
uint8_t* backgrdScr = nullptr;

int16_t clipXMin = 0, clipYMin = 0, clipXMax = kScreenWidth - 1, clipYMax = kScreenHeight - 1;
int16_t crntX = 0, crntY = 0, crntColor = 0;
uint8_t keyColor = 0;

uint8_t palette[768];

namespace {

// Screens alive now; the first one of a run sets up the program-wide drawing state.
int liveScreens = 0;

void StartDrawingState() {
  uint8_t* const frameBuffer = pc::video_memory();
  currentScr = displayScr = processScr = backgrdScr = frameBuffer;
  clipXMin = 0;
  clipYMin = 0;
  clipXMax = kScreenWidth - 1;
  clipYMax = kScreenHeight - 1;
  crntX = crntY = crntColor = 0;
  keyColor = 0;
}

// Offset of pixel (x, y) from the page start.
ptrdiff_t PixelOffset(int x, int y) { return static_cast<ptrdiff_t>(y) * kScreenWidth + x; }

// Shared by ClippingY and ClippingX: visible length of [start, start + length - 1] within
// [low, high].
int16_t ClipSpan(int16_t start, int16_t length, int16_t low, int16_t high, int16_t& clippedStart) {
  // Computed in int, so start + length cannot overflow 16 bits. Start -10, length 400, bounds 0 to
  // 319: end is 389, 70 come off the right and 10 off the left, leaving 320 from 0. A length of 0
  // or less gives a result of 0 or less, which callers must test before using `clippedStart`; the
  // early return leaves it unwritten.
  const int end = start + length - 1;
  if (end < low || start > high) return 0;
  int visible = length;
  if (end > high) visible -= end - high;
  if (start < low) {
    visible -= low - start;
    clippedStart = low;
  } else {
    clippedStart = start;
  }
  return static_cast<int16_t>(visible);
}

void PlotClipped(int x, int y, uint8_t color, uint8_t put) {
  // The test is made per pixel, so a partly hidden line keeps the same pixels it would have
  // unclipped.
  if (x < clipXMin || x > clipXMax || y < clipYMin || y > clipYMax) return;
  uint8_t& pixel = currentScr[PixelOffset(x, y)];
  pixel = put == 1 ? color : static_cast<uint8_t>(pixel ^ color);
}

}  // namespace

int16_t ClippingY(int16_t top, int16_t height, int16_t& clippedTop) {
  return ClipSpan(top, height, clipYMin, clipYMax, clippedTop);
}

int16_t ClippingX(int16_t left, int16_t width, int16_t& clippedLeft) {
  return ClipSpan(left, width, clipXMin, clipXMax, clippedLeft);
}

uint16_t GetDataStartY(int16_t y, uint16_t n, uint16_t d) {
  // Scales the hidden rows by n/d, rounding down: clipYMin 0, y -10, n 50, d 100 gives 5. y must
  // not lie below clipYMin, as a negative distance would wrap to a huge unsigned number.
  const uint32_t product = static_cast<uint32_t>(clipYMin - y) * n;
  return static_cast<uint16_t>(product / d);
}

uint16_t GetDataStartX(int16_t x, uint16_t n, uint16_t d) {
  const uint32_t product = static_cast<uint32_t>(clipXMin - x) * n;
  return static_cast<uint16_t>(product / d);
}

uint16_t GetDataLen(uint16_t a, uint16_t d, uint16_t n) {
  // The part of d left after a, scaled by n/d: a 25, d 100, n 40 gives 75 * 40 / 100 = 30. Two
  // 16-bit factors fit the 32-bit product.
  const uint32_t product = static_cast<uint32_t>(static_cast<uint16_t>(d - a)) * n;
  return static_cast<uint16_t>(product / d);
}

// ---- mode ------------------------------------------------------------------------------------

Screen::Screen(uint8_t mode) {
  if (liveScreens++ == 0) StartDrawingState();
  // Both fields start as the mode found, because SetMode moves `crntMode` into `oldMode`. Found 3,
  // asked for 13h: afterwards `oldMode` is 3 and `crntMode` is 13h.
  oldMode = crntMode = GetMode();
  SetMode(mode);
  GetPalette(palette, 0, 256);
}

Screen::~Screen() {
  ResetMode();
  // At zero, the next Screen counts as the first of a new run and resets pages, clip rectangle and
  // current point.
  --liveScreens;
}

// Bit 7 of the BIOS mode byte is the flag for keeping display memory, not part of the mode number.
uint8_t Screen::GetMode() { return pc::int10_get_mode() & 0x7F; }

void Screen::SetMode(uint8_t mode) {
  oldMode = crntMode;
  crntMode = mode;
  pc::int10_set_mode(mode);
}

// Swaps the two recorded modes, so a second call in a row goes back to the mode just left.
void Screen::ResetMode() { SetMode(oldMode); }

// ---- clipping, pages, blits -------------------------------------------------------------------

void Screen::SetClip(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  // Corners are ordered before they are clamped. A rectangle wholly off the page ends up empty:
  // columns 400 to 500 become 400 to 319, and nothing passes the clip tests.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 < 0) x1 = 0;
  if (y1 < 0) y1 = 0;
  if (x2 > kScreenWidth - 1) x2 = kScreenWidth - 1;
  if (y2 > kScreenHeight - 1) y2 = kScreenHeight - 1;
  // The mouse cursor clips against these too; it must never see half a rectangle.
  pc::disable();
  clipXMin = x1;
  clipXMax = x2;
  clipYMin = y1;
  clipYMax = y2;
  pc::enable();
}

void Screen::Clear(uint8_t* screen, uint8_t col) { std::memset(screen, col, kPageSize); }

// The pages may not partly overlap, since memcpy requires separate blocks.
void Screen::Copy(const uint8_t* src, uint8_t* dest) { std::memcpy(dest, src, kPageSize); }

void Screen::Copy(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t xx, int16_t yy, const uint8_t* src,
                  uint8_t* dest) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const size_t width = static_cast<size_t>(x2 - x1 + 1);
  const size_t size = width * static_cast<size_t>(y2 - y1 + 1);
  uint8_t* const to = dest + PixelOffset(xx, yy);
  const uint8_t* const from = src + PixelOffset(x1, y1);
  // Rows as wide as the page lie end to end: one move does them all, unless the target
  // overlaps the source further down, where rows copied top first pick up rows already copied.
  const std::less<const uint8_t*> before;
  // std::less gives a defined order even for pointers into different pages. Moving rows 0 to 99 to
  // row 10 fails both tests and goes row by row, so row 10 already holds row 0 when it is read as
  // a source.
  if (width == static_cast<size_t>(kScreenWidth) && (!before(from, to) || !before(to, from + size))) {
    std::memmove(to, from, size);
    return;
  }
  for (int y = y1; y <= y2; ++y) {
    std::memmove(dest + PixelOffset(xx, yy + y - y1), src + PixelOffset(x1, y), width);
  }
}

// In place: the rectangle lands where it was, whichever way round its corners are given.
void Screen::Copy(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* src, uint8_t* dest) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  Copy(x1, y1, x2, y2, x1, y1, src, dest);
}

void Screen::PutImage(int16_t xx, int16_t yy, int16_t xl, int16_t yl, const uint8_t* data, uint8_t* screen) {
  // A negative width must stop here, because the cast to size_t would turn it into an enormous
  // length. `xl` is also the distance between rows in `data`; a height of 0 or less copies
  // nothing.
  if (data == nullptr || xl <= 0) return;
  for (int r = 0; r < yl; ++r) {
    std::memcpy(screen + PixelOffset(xx, yy + r), data + static_cast<ptrdiff_t>(r) * xl, static_cast<size_t>(xl));
  }
}

void Screen::GetImage(int16_t xx, int16_t yy, int16_t xl, int16_t yl, uint8_t* data, const uint8_t* screen) {
  if (data == nullptr || xl <= 0) return;
  for (int r = 0; r < yl; ++r) {
    std::memcpy(data + static_cast<ptrdiff_t>(r) * xl, screen + PixelOffset(xx, yy + r), static_cast<size_t>(xl));
  }
}

void Screen::PutImageClip(int16_t xx, int16_t yy, int16_t xl, int16_t yl, const uint8_t* data, uint8_t* screen) {
  if (data == nullptr) return;
  int16_t top, left;
  const int16_t h = ClippingY(yy, yl, top);
  if (h <= 0) return;
  const int16_t w = ClippingX(xx, xl, left);
  if (w <= 0) return;
  // Skips the hidden rows and columns of the image. With clip minimum 0, xx -4, yy -3 and xl 16,
  // the first byte is 3 * 16 + 4 = 52. Later rows still advance by the full `xl`, not by the
  // visible width.
  const uint8_t* source = data + static_cast<ptrdiff_t>(top - yy) * xl + (left - xx);
  uint8_t* target = screen + PixelOffset(left, top);
  for (int r = 0; r < h; ++r) {
    std::memcpy(target, source, static_cast<size_t>(w));
    source += xl;
    target += kScreenWidth;
  }
}

void Screen::GetImageClip(int16_t xx, int16_t yy, int16_t xl, int16_t yl, uint8_t* data, const uint8_t* screen) {
  if (data == nullptr) return;
  int16_t top, left;
  const int16_t h = ClippingY(yy, yl, top);
  if (h <= 0) return;
  const int16_t w = ClippingX(xx, xl, left);
  if (w <= 0) return;
  // Visible pixels land where they would in an unclipped grab; the bytes of `data` for hidden
  // pixels keep their old values.
  uint8_t* target = data + static_cast<ptrdiff_t>(top - yy) * xl + (left - xx);
  const uint8_t* source = screen + PixelOffset(left, top);
  for (int r = 0; r < h; ++r) {
    std::memcpy(target, source, static_cast<size_t>(w));
    target += xl;
    source += kScreenWidth;
  }
}

// ---- lines, boxes, bars ------------------------------------------------------------------------

void Screen::Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color, uint8_t put) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int incx = x2 > x1 ? 1 : -1, incy = y2 > y1 ? 1 : -1;
  int x = x1, y = y1;
  // Bresenham along the major axis (y when the extents are equal).
  const bool xMajor = dx > dy;
  int& major = xMajor ? x : y;
  int& minor = xMajor ? y : x;
  const int majorStep = xMajor ? incx : incy, minorStep = xMajor ? incy : incx;
  const int dmaj = xMajor ? dx : dy, dmin = xMajor ? dy : dx;
  // One step past the end, so the end point is drawn too. A line of one point has step -1 and
  // still plots once.
  const int majorEnd = (xMajor ? x2 : y2) + majorStep;
  // From (0, 0) to (4, 2) the error starts at 4 - 4 = 0, so y steps at once, and the pixels are
  // (0,0), (1,1), (2,1), (3,2), (4,2).
  int error = dmaj - 2 * dmin;
  while (major != majorEnd) {
    PlotClipped(x, y, color, put);
    if (error <= 0) {
      minor += minorStep;
      error += 2 * dmaj;
    }
    error -= 2 * dmin;
    major += majorStep;
  }
  crntX = x2;
  crntY = y2;
}

void Screen::Box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color, uint8_t put) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // The sides run round the box and end at the top-left corner, which becomes the current point.
  Line(x1, y1, x2, y1, color, put);
  Line(x2, y1, x2, y2, color, put);
  Line(x2, y2, x1, y2, color, put);
  Line(x1, y2, x1, y1, color, put);
}

// One horizontal line per row; only the rows and columns inside the clip rectangle are
// visited, which touches exactly the pixels the clipped lines would.
void Screen::Bar(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color, uint8_t put) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int left = x1 > clipXMin ? x1 : clipXMin, right = x2 < clipXMax ? x2 : clipXMax;
  const int top = y1 > clipYMin ? y1 : clipYMin, bottom = y2 < clipYMax ? y2 : clipYMax;
  for (int y = top; y <= bottom && left <= right; ++y) {
    uint8_t* row = currentScr + PixelOffset(left, y);
    if (put == 1) {
      std::memset(row, color, static_cast<size_t>(right - left + 1));
    } else {
      for (int x = 0; x <= right - left; ++x) row[x] ^= color;
    }
  }
  // The current point becomes the lower-right corner as given, even when clipping hid it.
  crntX = x2;
  crntY = y2;
}

}  // namespace wormpit
