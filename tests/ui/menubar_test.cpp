#include <gtest/gtest.h>

#include <vector>

#include "tests/video/machine_fixture.h"
#include "wormpit/ui/menubar.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace {

class MenuBarTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // Four shades far apart in a palette of reds, so each lookup has one answer.
    std::vector<uint8_t> pal(768, 0);
    for (int i = 0; i < 256; ++i) pal[i * 3] = 63;
    auto put = [&](int entry, uint8_t v) { pal[entry * 3] = pal[entry * 3 + 1] = pal[entry * 3 + 2] = v; };
    put(kBlack, 0);
    put(kDark, 20);
    put(kGrey, 40);
    put(kWhite, 60);  // no true white: the nearest entry serves
    Screen::SetPalette(pal.data(), 0, 256);
    page_ = NewPage(kBackground);
    currentScr = page_.data();
  }
  uint8_t At(int x, int y) const { return page_[y * 320 + x]; }

  static constexpr uint8_t kBlack = 40, kDark = 41, kGrey = 42, kWhite = 43, kBackground = 99;
  std::vector<uint8_t> page_;
};

}  // namespace

TEST_F(MenuBarTest, RaisedAndPressedFrames) {
  struct Case {
    int8_t fill, press, c;
    uint8_t top, left, bottom, right, inside;
  };
  const Case cases[] = {
      {1, 0, -1, kWhite, kWhite, kDark, kDark, kGrey},
      {0, 0, -1, kWhite, kWhite, kDark, kDark, kBackground},
      {1, 1, -1, kBlack, kBlack, kWhite, kWhite, kGrey},
      {1, 2, 0, kWhite, kWhite, kDark, kDark, 0},  // colour 0 itself, not the looked-up black
      {1, 0, 17, kWhite, kWhite, kDark, kDark, 17},
  };
  for (const Case& c : cases) {
    Screen::Clear(page_.data(), kBackground);
    MenuBar(100, 90, 220, 130, c.fill, c.press, c.c);
    EXPECT_EQ(At(150, 90), c.top);
    EXPECT_EQ(At(100, 110), c.left);
    EXPECT_EQ(At(150, 130), c.bottom);
    EXPECT_EQ(At(220, 110), c.right);
    EXPECT_EQ(At(100, 90), c.left);     // top-left: the left edge came later
    EXPECT_EQ(At(220, 90), c.right);    // top-right takes the right edge's colour
    EXPECT_EQ(At(100, 130), c.bottom);  // bottom-left the bottom edge's
    EXPECT_EQ(At(101, 91), c.inside);
    EXPECT_EQ(At(219, 129), c.inside);
    EXPECT_EQ(At(99, 90), kBackground);
    EXPECT_EQ(At(221, 131), kBackground);
  }
}

TEST_F(MenuBarTest, ClippedToTheClipRectangle) {
  Screen::SetClip(0, 0, 150, 199);
  MenuBar(100, 90, 220, 130, 1, 0, -1);
  EXPECT_EQ(At(150, 100), kGrey);
  EXPECT_EQ(At(151, 100), kBackground);
  EXPECT_EQ(At(220, 110), kBackground);
}
