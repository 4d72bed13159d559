// The window's scaling of the picture, on memory of its own (no display): every window pixel
// is the picture pixel under it, and only the rows that changed are drawn.
#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <vector>

#include "wormpit/backends/sdl/picture_scale.h"

namespace {

using pc::kPictureHeight;
using pc::kPictureWidth;

constexpr uint32_t kUntouched = 0xDEADBEEF;

struct Area {
  int width, height;
  int pitch_pixels;  // at least width: a window's rows may be longer than the picture's
};

std::vector<uint8_t> NumberedPicture() {
  std::vector<uint8_t> pixels(kPictureWidth * kPictureHeight);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) pixels[static_cast<size_t>(y * kPictureWidth + x)] = static_cast<uint8_t>(x * 7 + y * 13);
  }
  return pixels;
}

std::vector<uint32_t> Palette() {
  std::vector<uint32_t> palette(256);
  for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i * 0x010305u;
  return palette;
}

// Draws `rows` into an area of kUntouched and checks each pixel: the picture's nearest pixel
// where its row changed, kUntouched elsewhere.
void ExpectDrawn(const Area& area, const std::bitset<kPictureHeight>& rows) {
  const std::vector<uint8_t> pixels = NumberedPicture();
  const std::vector<uint32_t> palette = Palette();
  std::vector<uint32_t> window(static_cast<size_t>(area.pitch_pixels * area.height), kUntouched);
  pc::PictureScaler scaler;
  scaler.resize(area.width, area.height);
  const std::vector<pc::RowSpan> drawn =
      scaler.draw(pixels.data(), palette.data(), rows, reinterpret_cast<uint8_t*>(window.data()), area.pitch_pixels * 4);
  std::vector<bool> in_span(static_cast<size_t>(area.height), false);
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(drawn[i - 1].end, drawn[i].first) << "spans that adjoin are one";
    }
    for (int r = drawn[i].first; r < drawn[i].end; ++r) in_span[static_cast<size_t>(r)] = true;
  }
  for (int r = 0; r < area.height; ++r) {
    const int y = r * kPictureHeight / area.height;
    const bool changed = rows.test(static_cast<size_t>(y));
    ASSERT_EQ(in_span[static_cast<size_t>(r)], changed) << area.width << "x" << area.height << " row " << r;
    for (int c = 0; c < area.pitch_pixels; ++c) {
      const uint32_t got = window[static_cast<size_t>(r * area.pitch_pixels + c)];
      const uint32_t want = changed && c < area.width
                                ? palette[pixels[static_cast<size_t>(y * kPictureWidth + c * kPictureWidth / area.width)]]
                                : kUntouched;
      ASSERT_EQ(got, want) << area.width << "x" << area.height << " at " << c << "," << r;
    }
  }
}

TEST(PictureScaleTest, EveryWindowPixelIsThePicturePixelUnderIt) {
  std::bitset<kPictureHeight> all;
  all.set();
  // Whole factors, the 4:3 window and fullscreen, sizes that divide unevenly, smaller than the
  // picture, rows with room after the picture.
  for (const Area& area : {Area{320, 200, 320}, Area{960, 720, 960}, Area{1440, 1080, 1920}, Area{1600, 1000, 1600},
                           Area{333, 211, 340}, Area{100, 61, 100}, Area{1, 1, 1}}) {
    ExpectDrawn(area, all);
  }
}

TEST(PictureScaleTest, OnlyTheChangedRowsAreDrawnAndTheirWindowRowsJoined) {
  std::bitset<kPictureHeight> some;
  for (const int row : {0, 1, 2, 57, 120, 199}) some.set(static_cast<size_t>(row));
  for (const Area& area : {Area{960, 720, 960}, Area{1440, 1080, 1440}, Area{333, 211, 333}, Area{160, 100, 160}}) {
    ExpectDrawn(area, some);
  }
  ExpectDrawn(Area{960, 720, 960}, {});
}

TEST(PictureScaleTest, APictureRowCoversTheWindowRowsThatShowIt) {
  // 720 rows: 3.6 a picture row, so the rows alternate between 3 and 4 window rows.
  EXPECT_EQ(pc::window_rows(0, 720).first, 0);
  EXPECT_EQ(pc::window_rows(0, 720).end, 4);
  EXPECT_EQ(pc::window_rows(1, 720).first, 4);
  EXPECT_EQ(pc::window_rows(1, 720).end, 8);
  EXPECT_EQ(pc::window_rows(2, 720).end, 11);
  EXPECT_EQ(pc::window_rows(199, 720).end, 720);
  // Fewer window rows than picture rows: some picture rows show nowhere.
  EXPECT_EQ(pc::window_rows(1, 100).first, pc::window_rows(1, 100).end);
}

}  // namespace
