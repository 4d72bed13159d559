// The pages painted over the picture: scaled to it, the program's glyphs drawn, the selected
// row in sight on a page longer than the picture holds.
#include <gtest/gtest.h>

#include <string>

#include "wormpit/backends/sdl/overlay_draw.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000;

pc::OverlayView Page(size_t lines) {
  pc::OverlayView v;
  v.title = "Options";
  for (size_t i = 0; i < lines; ++i) v.lines.push_back({"row " + std::to_string(i)});
  v.footer = "Esc: cancel";
  return v;
}

// Whether any pixel of rows [top, bottom) is opaque (text or a band): the background is not.
bool Inked(const pc::OverlayLayer& layer, int top, int bottom) {
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < layer.width; ++x) {
      if ((layer.pixels[static_cast<size_t>(y * layer.width + x)] & kOpaque) == kOpaque) return true;
    }
  }
  return false;
}

TEST(OverlayDrawTest, ThePageGrowsWithThePictureAndCoversItTranslucently) {
  const pc::OverlayView page = Page(4);
  const pc::OverlayLayer small = paint_overlay(page, 320, 200);
  const pc::OverlayLayer large = paint_overlay(page, 960, 720);
  ASSERT_EQ(large.pixels.size(), 960u * 720u);
  EXPECT_NE(large.pixels[0] & kOpaque, kOpaque);  // the picture shows through
  EXPECT_NE(large.pixels[0] & kOpaque, 0u);
  // The title's ink reaches further down in the larger picture: drawn at a larger scale.
  EXPECT_TRUE(Inked(small, 8, 26));
  EXPECT_FALSE(Inked(small, 26 + 4 * 18 + 4, 200 - 3 * 18));
  EXPECT_TRUE(Inked(large, 40, 80));
}

TEST(OverlayDrawTest, AWideGlyphOfTheProgramIsDrawnWhereItsCharacterStands) {
  pc::OverlayView v;
  v.lines.push_back({"\xED\x98\xBC"});  // 혼, with a glyph of a full square
  pc::WideGlyph square;
  square.fill(0xFFFF);
  v.glyphs[U'\uD63C'] = square;
  const pc::OverlayLayer with = paint_overlay(v, 320, 200);
  v.glyphs.clear();  // without it, the host's '?'
  const pc::OverlayLayer without = paint_overlay(v, 320, 200);
  // The square fills its 16 x 16 cell after the margin, on the first line (after the title's).
  const auto at = [](const pc::OverlayLayer& l, int x, int y) { return l.pixels[static_cast<size_t>(y * l.width + x)]; };
  int inked_with = 0, inked_without = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      inked_with += (at(with, x, y) & kOpaque) == kOpaque;
      inked_without += (at(without, x, y) & kOpaque) == kOpaque;
    }
  }
  EXPECT_GE(inked_with, 16 * 16);
  EXPECT_LT(inked_without, 16 * 16);
  EXPECT_GT(inked_without, 0);
}

TEST(OverlayDrawTest, TheSelectedRowOfALongPageIsInSight) {
  for (const size_t selected : {size_t{0}, size_t{20}, size_t{39}}) {
    pc::OverlayView v = Page(40);
    v.lines[selected].selected = true;
    const pc::OverlayLayer layer = paint_overlay(v, 320, 200);
    // The selected row's band spans the whole width: its colour is at the right edge somewhere.
    bool band = false;
    for (int y = 0; y < 200 && !band; ++y) band = layer.pixels[static_cast<size_t>(y * 320 + 319)] == 0xFF464696;
    EXPECT_TRUE(band) << selected;
  }
}

}  // namespace
