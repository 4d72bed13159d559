#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "wormpit/pc/devices.h"
#include "wormpit/pc/machine.h"
#include "wormpit/pc/pc.h"
#include "tests/video/machine_fixture.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace {

using ScreenTest = MachineTest;

uint8_t At(const std::vector<uint8_t>& page, int x, int y) { return page[y * 320 + x]; }

// A page whose every pixel differs from its neighbours, so misplaced copies show.
std::vector<uint8_t> PatternPage() {
  std::vector<uint8_t> page(kPageSize);
  // The value rises by 7 along a row and by 193 (320 * 7 + 1, modulo 256) from one row to the
  // next.
  for (int i = 0; i < kPageSize; ++i) page[i] = static_cast<uint8_t>(i * 7 + i / 320);
  return page;
}

// An image whose pixel (i, j) is 1 + i + 16 * j (never 0).
std::vector<uint8_t> NumberedImage(int w, int h) {
  // Values are taken modulo 256. Pixel (2, 3) holds 1 + 2 + 48 = 51, so a wrong pixel tells which
  // column and row it came from in a small image.
  std::vector<uint8_t> image(w * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) image[j * w + i] = static_cast<uint8_t>(1 + i + 16 * j);
  return image;
}

// All four bounds are inclusive, and they are read at the time of the call, so the answer follows
// the latest SetClip.
bool InClip(int x, int y) { return x >= clipXMin && x <= clipXMax && y >= clipYMin && y <= clipYMax; }

}  // namespace

TEST_F(ScreenTest, ModesAndStateOfARun) {
  EXPECT_EQ(Screen::GetMode(), 0x13);
  {
    Screen second(0x13);
    EXPECT_EQ(Screen::GetMode(), 0x13);
  }
  EXPECT_EQ(Screen::GetMode(), 0x13);  // the later object found 13h and put it back
  // Destroying the fixture's own Screen restores the mode that one found, which was text mode.
  screen_.reset();
  EXPECT_EQ(pc::machine().vga.mode(), 0x03);  // the text mode the machine started in

  // A new object points all four page pointers at the frame buffer and loads `palette` with the
  // adapter's default colours.
  Screen fresh(0x13);
  uint8_t* const frameBuffer = pc::video_memory();
  EXPECT_EQ(currentScr, frameBuffer);
  EXPECT_EQ(displayScr, frameBuffer);
  EXPECT_EQ(processScr, frameBuffer);
  EXPECT_EQ(backgrdScr, frameBuffer);
  EXPECT_EQ(std::vector<uint8_t>(palette, palette + 768),
            std::vector<uint8_t>(pc::Vga::default_colours().begin(), pc::Vga::default_colours().end()));
}

TEST_F(ScreenTest, ModeSetClearsTheDisplay) {
  displayScr[1234] = 9;
  // Mode 13h is already active, and setting it again must still wipe the screen.
  Screen another(0x13);
  EXPECT_EQ(displayScr[1234], 0);
}

TEST_F(ScreenTest, ClearAndWholePageCopy) {
  auto page = NewPage();
  Screen::Clear(page.data(), 0xA5);
  EXPECT_EQ(page, NewPage(0xA5));
  const auto pattern = PatternPage();
  Screen::Copy(pattern.data(), page.data());
  EXPECT_EQ(page, pattern);
}

TEST_F(ScreenTest, RectangleCopyOrdersCorners) {
  const auto src = PatternPage();
  auto a = NewPage(), b = NewPage();
  Screen::Copy(10, 20, 40, 60, 100, 110, src.data(), a.data());
  Screen::Copy(40, 60, 10, 20, 100, 110, src.data(), b.data());
  EXPECT_EQ(a, b);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // The source spans 31 x 41 pixels, 10 to 40 by 20 to 60, so the copy ends at 130, 150. Both
      // axes move by 90 (100 - 10 and 110 - 20), hence x - 90 and y - 90.
      const bool inside = x >= 100 && x <= 130 && y >= 110 && y <= 150;
      ASSERT_EQ(At(a, x, y), inside ? At(src, x - 90, y - 90) : 0) << x << "," << y;
    }

  auto rows = NewPage();
  // Full-width rows: the first 8 * 320 = 2560 bytes must stay untouched and the rest must match
  // the source.
  Screen::Copy(0, 8, 319, 199, src.data(), rows.data());
  for (int i = 0; i < kPageSize; ++i) ASSERT_EQ(rows[i], i < 8 * 320 ? 0 : src[i]) << i;

  // The form without a destination copies in place, whichever way round the corners are.
  auto inPlace = NewPage(), exchanged = NewPage(), allExchanged = NewPage();
  Screen::Copy(10, 20, 40, 60, src.data(), inPlace.data());
  Screen::Copy(40, 60, 10, 20, src.data(), exchanged.data());
  EXPECT_EQ(exchanged, inPlace);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 10 && x <= 40 && y >= 20 && y <= 60;
      ASSERT_EQ(At(inPlace, x, y), inside ? At(src, x, y) : 0) << x << "," << y;
    }
  Screen::Copy(319, 199, 0, 8, src.data(), allExchanged.data());
  EXPECT_EQ(allExchanged, rows);
}

// Within one page a rectangle is copied a row at a time, top row first: a band of whole rows
// moved down onto itself repeats its top rows, one moved up or clear of itself arrives whole.
TEST_F(ScreenTest, RectangleCopyWithinAPageGoesTopRowFirst) {
  struct Case {
    int16_t x1, y1, x2, y2, xx, yy;
  };
  const Case cases[] = {
      {0, 0, 319, 9, 0, 1},      {0, 10, 319, 59, 0, 3},   {0, 10, 319, 59, 0, 13},   {0, 100, 319, 189, 100, 95},
      {0, 0, 319, 49, 0, 120},   {0, 8, 319, 199, 0, 8},   {10, 20, 40, 60, 12, 22}, {0, 20, 319, 29, 160, 21},
  };
  for (const Case& c : cases) {
    auto page = PatternPage();
    auto want = page;
    for (int y = c.y1; y <= c.y2; ++y)
      for (int x = c.x1; x <= c.x2; ++x)
        want[static_cast<size_t>((c.yy + y - c.y1) * 320 + c.xx + x - c.x1)] = want[static_cast<size_t>(y * 320 + x)];
    Screen::Copy(c.x1, c.y1, c.x2, c.y2, c.xx, c.yy, page.data(), page.data());
    EXPECT_EQ(page, want) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2 << " at " << c.xx << "," << c.yy;
  }
}

TEST_F(ScreenTest, UnclippedBlitsCopyEveryByte) {
  const auto image = std::vector<uint8_t>{0, 1, 2, 3, 4, 0};  // 3 x 2, keyColor included
  auto page = NewPage(9);
  // The image ends exactly on the page's last pixel, 319, 199. This form does not clip, so the
  // caller must keep the rectangle on the page.
  Screen::PutImage(317, 198, 3, 2, image.data(), page.data());
  EXPECT_EQ(At(page, 317, 198), 0);
  EXPECT_EQ(At(page, 319, 198), 2);
  EXPECT_EQ(At(page, 319, 199), 0);
  EXPECT_EQ(At(page, 316, 198), 9);
  std::vector<uint8_t> back(6, 77);
  Screen::GetImage(317, 198, 3, 2, back.data(), page.data());
  EXPECT_EQ(back, image);

  const auto before = page;
  // A null image, a zero width and a negative height must each leave the page as it was.
  Screen::PutImage(5, 5, 3, 2, nullptr, page.data());
  Screen::PutImage(5, 5, 0, 2, image.data(), page.data());
  Screen::PutImage(5, 5, 3, -1, image.data(), page.data());
  EXPECT_EQ(page, before);
}

// Clipped blits at every edge of the clip rectangle: each visible pixel (i, j) of the image
// lands at (xx + i, yy + j), nothing else changes.
TEST_F(ScreenTest, PutImageClipAtEveryEdge) {
  struct Case {
    int clip[4];
    int xx, yy, w, h;
  };
  const Case cases[] = {
      {{0, 0, 319, 199}, -5, 10, 16, 8},     // left edge of the screen
      {{0, 0, 319, 199}, 310, 10, 16, 8},    // right edge
      {{0, 0, 319, 199}, 50, -3, 16, 8},     // top
      {{0, 0, 319, 199}, 50, 195, 16, 8},    // bottom
      {{0, 0, 319, 199}, -8, -8, 16, 16},    // top-left corner
      {{0, 0, 319, 199}, 312, 192, 16, 16},  // bottom-right corner
      {{20, 30, 200, 150}, 10, 25, 16, 16},  // left of and above a smaller rectangle
      {{20, 30, 200, 150}, 195, 145, 16, 16},
      {{20, 30, 200, 150}, 25, 135, 16, 16},  // bottom row exactly on clipYMax
      {{20, 30, 200, 150}, 25, 136, 16, 16},  // one more row down loses its last row
      {{20, 30, 200, 150}, 0, 0, 320, 200},   // larger than the rectangle on all sides
      {{20, 30, 200, 150}, 201, 40, 16, 16},  // wholly outside
      {{20, 30, 200, 150}, 40, 14, 16, 16},   // wholly above
      {{20, 30, 200, 150}, 40, 40, 16, 0},    // empty image
  };
  for (const Case& c : cases) {
    Screen::SetClip(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
    auto page = NewPage();
    const auto image = NumberedImage(c.w, c.h);
    Screen::PutImageClip(c.xx, c.yy, c.w, c.h, image.data(), page.data());
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        // Turns a screen position back into image coordinates. With clip {20, 30, 200, 150} and a
        // 16 x 16 image at 10, 25, the first visible pixel is 20, 30: i = 10, j = 5, value 1 + 10
        // + 80 = 91.
        const int i = x - c.xx, j = y - c.yy;
        const bool drawn = i >= 0 && i < c.w && j >= 0 && j < c.h && InClip(x, y);
        ASSERT_EQ(At(page, x, y), drawn ? image[j * c.w + i] : 0) << "case at " << c.xx << "," << c.yy
                                                                   << " pixel " << x << "," << y;
      }
    // Reading back through the clip gives the visible part in its unclipped places and
    // leaves the rest of the block alone.
    std::vector<uint8_t> back(image.size(), 0xEE);
    // The block keeps its full w x h layout even when clipped, so the row step is c.w and hidden
    // pixels keep the 0xEE they were filled with.
    Screen::GetImageClip(c.xx, c.yy, c.w, c.h, back.data(), page.data());
    for (int j = 0; j < c.h; ++j)
      for (int i = 0; i < c.w; ++i) {
        const bool visible = InClip(c.xx + i, c.yy + j);
        ASSERT_EQ(back[j * c.w + i], visible ? image[j * c.w + i] : 0xEE) << i << "," << j;
      }
  }
}

TEST_F(ScreenTest, BottomRowOnClipYMaxIsDrawnWhole) {
  Screen::SetClip(0, 0, 319, 99);
  const auto image = NumberedImage(4, 4);
  auto page = NewPage();
  Screen::PutImageClip(0, 96, 4, 4, image.data(), page.data());
  EXPECT_EQ(At(page, 0, 99), image[12]);
  Screen::Clear(page.data(), 0);
  Screen::PutImageClip(0, 97, 4, 4, image.data(), page.data());
  EXPECT_EQ(At(page, 0, 99), image[8]);  // the image's last row fell below
  EXPECT_EQ(At(page, 0, 100), 0);
  // A null image with a partly clipped rectangle only has to return.
  Screen::PutImageClip(0, 97, 4, 4, nullptr, page.data());
}

TEST_F(ScreenTest, SetClipOrdersAndClamps) {
  struct Case {
    int in[4];
    int out[4];
  };
  // Corners are put in order and then limited to the screen. In the last case only the maximum is
  // brought down to 319, 199; the minimum stays at 400, 300, and a minimum above the maximum is
  // what makes the rectangle empty.
  const Case cases[] = {
      {{300, 150, 20, 10}, {20, 10, 300, 150}},
      {{-5, -5, 400, 300}, {0, 0, 319, 199}},
      {{10, 20, 10, 20}, {10, 20, 10, 20}},
      {{400, 300, 500, 350}, {400, 300, 319, 199}},  // wholly off the screen: empty
  };
  for (const Case& c : cases) {
    Screen::SetClip(c.in[0], c.in[1], c.in[2], c.in[3]);
    EXPECT_EQ((std::vector<int>{clipXMin, clipYMin, clipXMax, clipYMax}),
              (std::vector<int>{c.out[0], c.out[1], c.out[2], c.out[3]}));
  }
  // The empty rectangle lets nothing through.
  auto page = NewPage();
  const auto image = NumberedImage(320, 100);
  Screen::PutImageClip(0, 0, 320, 100, image.data(), page.data());
  // Line and Bar take no page argument, so they are pointed at the one PutImageClip was just
  // given.
  currentScr = page.data();
  Screen::Line(0, 0, 319, 199, 5, 1);
  Screen::Bar(0, 0, 319, 199, 5, 1);
  EXPECT_EQ(page, NewPage());
  // Interrupts must be enabled even after calls that had nothing to draw.
  EXPECT_TRUE(pc::interrupts_enabled());
}

TEST_F(ScreenTest, ClippingRoutines) {
  Screen::SetClip(10, 20, 100, 120);
  struct Case {
    int start, length, visible, clipped;  // clipped start only checked when visible > 0
  };
  // The rows in range are 20 to 120. Start 15 with length 10 covers 15 to 24, leaving 5 rows from
  // 20; start 115 covers 115 to 124, leaving 6, up to 120.
  const Case rows[] = {{30, 10, 10, 30}, {15, 10, 5, 20}, {115, 10, 6, 115}, {0, 200, 101, 20},
                       {0, 20, 0, 0},    {0, 21, 1, 20},  {121, 5, 0, 0},    {50, 0, 0, 0}};
  for (const Case& c : rows) {
    int16_t top = -1;
    const int16_t visible = ClippingY(c.start, c.length, top);
    // Anything not positive counts as nothing visible, so callers must test for > 0 and not for
    // zero.
    EXPECT_EQ(visible > 0 ? visible : 0, c.visible) << c.start << "+" << c.length;
    if (c.visible > 0) {
      EXPECT_EQ(top, c.clipped);
    }
  }
  int16_t left = -1;
  EXPECT_EQ(ClippingX(5, 10, left), 5);
  EXPECT_EQ(left, 10);
  EXPECT_EQ(ClippingX(101, 10, left), 0);
}

TEST_F(ScreenTest, ScaledOffsetArithmetic) {
  Screen::SetClip(10, 20, 100, 120);
  EXPECT_EQ(GetDataStartX(4, 3, 2), 9);    // (10 - 4) * 3 / 2
  // The exact quotient is 37.5; the fraction is dropped.
  EXPECT_EQ(GetDataStartY(-10, 5, 4), 37);  // (20 + 10) * 5 / 4
  EXPECT_EQ(GetDataLen(2, 8, 3), 2);        // (8 - 2) * 3 / 8
  // 40000 * 40000 is 1,600,000,000, and 40000 itself is already too large for a signed 16-bit
  // result.
  EXPECT_EQ(GetDataLen(0, 40000, 40000), 40000);  // the product needs 32 bits
}

// Lines in all eight octants and along both axes: dmaj + 1 pixels, both end points, one
// step of the major axis per pixel and at most one of the minor.
TEST_F(ScreenTest, LineOctants) {
  const int ends[][4] = {{100, 100, 110, 105}, {110, 105, 100, 100}, {100, 100, 105, 110}, {105, 110, 100, 100},
                         {100, 110, 110, 105}, {110, 105, 100, 110}, {100, 110, 105, 100}, {105, 100, 100, 110},
                         {100, 100, 112, 100}, {112, 100, 100, 100}, {100, 100, 100, 112}, {100, 112, 100, 100},
                         {100, 100, 109, 109}, {109, 100, 100, 109}, {103, 103, 103, 103}, {0, 0, 319, 1},
                         {319, 199, 0, 0}};
  for (const auto& e : ends) {
    auto page = NewPage();
    currentScr = page.data();
    const int x1 = e[0], y1 = e[1], x2 = e[2], y2 = e[3];
    Screen::Line(x1, y1, x2, y2, 7, 1);
    // The longer of the two distances decides the pixel count: 100,100 to 110,105 gives 10 + 1 =
    // 11, and a line from a point to itself gives 1.
    const int dmaj = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    std::vector<std::pair<int, int>> pixels;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (At(page, x, y) == 7) pixels.emplace_back(x, y);
    EXPECT_EQ(static_cast<int>(pixels.size()), dmaj + 1) << x1 << "," << y1 << "-" << x2 << "," << y2;
    EXPECT_EQ(At(page, x1, y1), 7);
    EXPECT_EQ(At(page, x2, y2), 7);
    EXPECT_EQ(crntX, x2);
    EXPECT_EQ(crntY, y2);
    // One pixel per step of the major axis, and the minor axis moves by at most one per step
    // towards the end point.
    const bool xMajor = std::abs(x2 - x1) > std::abs(y2 - y1);
    std::map<int, int> minorAt;
    // Keyed by the major coordinate, two pixels on the same step would overwrite each other and
    // make the map smaller than dmaj + 1. On a diagonal both axes advance together, so either
    // could be the key.
    for (const auto& [x, y] : pixels) minorAt[xMajor ? x : y] = xMajor ? y : x;
    EXPECT_EQ(static_cast<int>(minorAt.size()), dmaj + 1);
    for (auto it = minorAt.begin(); std::next(it) != minorAt.end(); ++it) {
      EXPECT_LE(std::abs(std::next(it)->second - it->second), 1);
    }
  }
}

TEST_F(ScreenTest, LineExactPixels) {
  auto page = NewPage();
  currentScr = page.data();
  Screen::Line(0, 0, 10, 5, 3, 1);
  // The slope is one half, and a tie goes towards the end point: x = 1 is at height 0.5 and lands
  // on row 1, x = 3 at 1.5 lands on row 2.
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2},  {5, 3},
                                                     {6, 3}, {7, 4}, {8, 4}, {9, 5}, {10, 5}};
  std::vector<std::pair<int, int>> drawn;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (At(page, x, y) != 0) drawn.emplace_back(x, y);
  // The scan collects pixels row by row; sorting orders them by x as in the expected list.
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, expected);
}

TEST_F(ScreenTest, ClippedLineDrawsThePixelsOfTheFullLineInside) {
  const int lines[][4] = {{-50, -20, 400, 250}, {300, -40, 10, 230}, {-100, 100, 500, 101}, {160, -500, 161, 700}};
  for (const auto& l : lines) {
    auto full = NewPage(), clipped = NewPage();
    Screen::SetClip(0, 0, 319, 199);
    currentScr = full.data();
    Screen::Line(l[0], l[1], l[2], l[3], 1, 1);
    Screen::SetClip(40, 30, 250, 170);
    currentScr = clipped.data();
    Screen::Line(l[0], l[1], l[2], l[3], 1, 1);
    // Clipping may hide pixels but not move them. A line restarted at the clip edge with fresh
    // rounding could choose other rows than the full line does.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) ASSERT_EQ(At(clipped, x, y), InClip(x, y) ? At(full, x, y) : 0) << x << "," << y;
    // The position moves to the end point as given, even when that lies off the page, such as 400,
    // 250.
    EXPECT_EQ(crntX, l[2]);
    EXPECT_EQ(crntY, l[3]);
  }
}

TEST_F(ScreenTest, ExclusiveOrDrawing) {
  const auto pattern = PatternPage();
  auto page = pattern;
  currentScr = page.data();
  Screen::Line(5, 7, 200, 150, 0x3C, 0);
  EXPECT_NE(page, pattern);
  // Mode 0 combines by exclusive or, so drawing the same line twice restores the page.
  Screen::Line(5, 7, 200, 150, 0x3C, 0);
  EXPECT_EQ(page, pattern);

  Screen::Box(60, 50, 10, 20, 0x81, 2);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // Two sides meet at each corner, and v ^ 0x81 ^ 0x81 = v, so the corners are expected
      // unchanged while the rest of the outline is flipped once.
      const bool corner = (x == 10 || x == 60) && (y == 20 || y == 50);
      const bool outline = ((x == 10 || x == 60) && y >= 20 && y <= 50) || ((y == 20 || y == 50) && x >= 10 && x <= 60);
      const uint8_t want = outline && !corner ? At(pattern, x, y) ^ 0x81 : At(pattern, x, y);
      ASSERT_EQ(At(page, x, y), want) << x << "," << y;
    }
  // Box leaves the position at the second corner it was given.
  EXPECT_EQ(crntX, 10);
  EXPECT_EQ(crntY, 20);
}

TEST_F(ScreenTest, BarFillsInclusiveRectangle) {
  auto page = NewPage();
  currentScr = page.data();
  Screen::Bar(10, 20, 5, 15, 4, 1);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(At(page, x, y), x >= 5 && x <= 10 && y >= 15 && y <= 20 ? 4 : 0);
  // Bar leaves it at 10, 20, here the corner passed first and also the lower right one.
  EXPECT_EQ(crntX, 10);
  EXPECT_EQ(crntY, 20);

  Screen::Bar(8, 18, 12, 22, 6, 0);  // XOR over the corner of the first bar
  // The bars overlap from 8, 18 to 10, 20, where 4 ^ 6 = 2 results; over the empty page the second
  // bar gives 0 ^ 6 = 6.
  EXPECT_EQ(At(page, 9, 19), 4 ^ 6);
  EXPECT_EQ(At(page, 12, 22), 6);
  EXPECT_EQ(At(page, 13, 22), 0);

  Screen::SetClip(0, 0, 100, 100);
  // The sides span 60,001 pixels, beyond 16 bits signed, yet only 101 x 101 pixels lie inside the
  // clip rectangle.
  Screen::Bar(-30000, -30000, 30000, 30000, 1, 1);  // clipped, and quick
  EXPECT_EQ(At(page, 100, 100), 1);
  EXPECT_EQ(At(page, 101, 100), 0);
  EXPECT_EQ(At(page, 100, 101), 0);
}
