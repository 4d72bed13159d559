/*
 * Builds KOL files byte by byte, loads them through Sprite and checks the result code, the printed
 * text, the frame table and the header. The loaded frames, or plain pixel arrays, are then drawn
 * into a 320 x 200 page in memory, which is compared with what each pixel should be. Loading and
 * drawing meet in the frame table: a load that fails past the header empties it, and the blits
 * must then draw nothing. The blits also depend on the program-wide clip rectangle and keyColor,
 * so a test sets these before it draws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wormpit/sprite/sprite.h"
#include "tests/sprite/kol_bytes.h"
#include "tests/video/machine_fixture.h"

using namespace wormpit;

namespace {

using SpriteTest = MachineTest;

// Ends a capture begun with CaptureStdout, which has to come first.
std::string Captured() { return ::testing::internal::GetCapturedStdout(); }

// Loads `name` into `s`, returning what it printed.
std::string Load(Sprite& s, const char* name, int16_t& result) {
  ::testing::internal::CaptureStdout();
  // The result goes out by reference because the return value is the printed text.
  result = s.LoadSpr(name);
  return Captured();
}

// Copies imageSize bytes rather than xLen * yLen, so bytes beyond the rectangle would show up in a
// comparison too.
std::vector<uint8_t> Pixels(const SprFrame& f) { return std::vector<uint8_t>(f.image.get(), f.image.get() + f.imageSize); }

// There is no bounds check: x = 320 would read the first pixel of the next row.
uint8_t At(const std::vector<uint8_t>& page, int x, int y) { return page[y * 320 + x]; }

// Pixels 1 to 6 and 50 to 57, so neither frame holds a 0. As a file they take 256 + (6 + 6) + (6 +
// 8) = 282 bytes.
const std::vector<KolRecord> kTwoFrames = {NumberedRecord(3, 2, 1), NumberedRecord(2, 4, 50)};

}  // namespace

TEST_F(SpriteTest, LoadsFramesAndHeaderFields) {
  // The title is arbitrary and 999 is not the real total of 14 image bytes; the load must succeed
  // all the same.
  WriteFile("sheet.kol", KolBytes(kTwoFrames, 210, kCountOfRecords, "anything at all", 999));
  Sprite s;
  EXPECT_EQ(s.id, 210);
  EXPECT_EQ(s.frameNum, 0);
  // Values a load has to leave alone, checked again below.
  s.x = 1, s.y = 2, s.cx = 3, s.cy = 4, s.frameCount = 5;
  int16_t result;
  EXPECT_EQ(Load(s, "sheet", result), "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(s.frameNum, 2);
  EXPECT_EQ(s.id, 210);
  EXPECT_EQ(s.allFrameSize, 999);  // carried from the header, not recounted
  EXPECT_EQ((std::vector<int>{s.x, s.y, s.cx, s.cy, s.frameCount}), (std::vector<int>{1, 2, 3, 4, 5}));
  ASSERT_EQ(s.frame.size(), 2u);
  EXPECT_EQ(s.frame[1].xLen, 2);
  EXPECT_EQ(s.frame[1].yLen, 4);
  EXPECT_EQ(s.frame[1].imageSize, 8);
  EXPECT_EQ(Pixels(s.frame[1]), kTwoFrames[1].image);
  EXPECT_STREQ(s.header.title, "anything at all");
  EXPECT_EQ(s.header.frameNum, 2);
  // KolBytes gives each reserved byte its own file offset, so the 216 of them run from 40 to 255.
  EXPECT_EQ(s.header.reserved[0], 40);
  EXPECT_EQ(s.header.reserved[215], 255);
}

TEST_F(SpriteTest, NamesGetTheExtensionKol) {
  WriteFile("sheet.kol", KolBytes(kTwoFrames));
  // Each name must open sheet.kol: a missing extension is added, another one is replaced, and
  // upper case still finds the file.
  for (const char* name : {"sheet", "sheet.pal", "SHEET.KOL", "sheet."}) {
    Sprite s;
    int16_t result;
    Load(s, name, result);
    EXPECT_EQ(result, 0) << name;
    EXPECT_EQ(s.frameNum, 2) << name;
  }
  Sprite fromFile("sheet.xyz");
  EXPECT_EQ(fromFile.frameNum, 2);
}

// The identifier is checked after the header is read but before the old frames are dropped. After
// this failure the header therefore describes the refused file, not the frames still held.
TEST_F(SpriteTest, WrongIdentifierKeepsTheFrames) {
  WriteFile("good.kol", KolBytes(kTwoFrames));
  WriteFile("other.kol", KolBytes({NumberedRecord(1, 1, 1)}, 209));
  Sprite s("good");
  int16_t result;
  EXPECT_EQ(Load(s, "other", result), "This file is not  K K O L file \n");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(s.frameNum, 2);
  EXPECT_EQ(Pixels(s.frame[0]), kTwoFrames[0].image);
  EXPECT_EQ(s.header.id, 209);  // the header holds the bytes read

  // The message shows the name with its extension already added.
  EXPECT_EQ(Load(s, "absent", result), "<absent.kol> open error ...!!");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(s.frameNum, 2);
}

// A file cut anywhere fails: inside the header with the frames kept, after it with none.
TEST_F(SpriteTest, EveryTruncationFails) {
  const auto whole = KolBytes(kTwoFrames);
  WriteFile("good.kol", whole);
  for (size_t length = 0; length < whole.size(); ++length) {
    WriteFile("cut.kol", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)));
    Sprite s("good");
    int16_t result;
    EXPECT_EQ(Load(s, "cut", result), "Reading Error...\n") << length;
    EXPECT_EQ(result, -1);
    // At 255 bytes the header is incomplete and the two old frames stay. At 256 it is complete,
    // the old frames are gone and the first record is missing, so none remain.
    EXPECT_EQ(s.frameNum, length < 256 ? 2 : 0) << length;
    EXPECT_EQ(s.frame.size(), static_cast<size_t>(s.frameNum));
  }
}

// Records that break the invariants of a usable frame are refused and leave no frames.
TEST_F(SpriteTest, BrokenRecordsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const KolRecord good = NumberedRecord(2, 2, 1);
  auto record = [&](int16_t size, int16_t w, int16_t h) {
    // A size of zero or less gets no image bytes; a negative one converted to a vector length
    // would be enormous.
    return KolRecord{size, w, h, std::vector<uint8_t>(size > 0 ? size : 0, 7)};
  };
  // A count or image size that is not positive gives the memory message; a bad rectangle, or a
  // file that ends early, gives the reading one. Cases that begin with `good` fail only at the
  // second record, so a frame already read must be dropped as well.
  const Case cases[] = {
      {"no frames", KolBytes({}, 210, 0), "Memory Allocation Error...\n"},
      {"negative count", KolBytes({good}, 210, -3), "Memory Allocation Error...\n"},
      {"image size 0", KolBytes({good, record(0, 1, 1)}), "Memory Allocation Error...\n"},
      {"negative image size", KolBytes({record(-4, 2, 2)}), "Memory Allocation Error...\n"},
      {"width 0", KolBytes({record(4, 0, 4)}), "Reading Error...\n"},
      {"negative height", KolBytes({good, record(4, 4, -1)}), "Reading Error...\n"},
      {"image smaller than its rectangle", KolBytes({record(5, 2, 3)}), "Reading Error...\n"},
      {"more frames than the file holds", KolBytes({good}, 210, 32767), "Reading Error...\n"},
  };
  WriteFile("good.kol", KolBytes(kTwoFrames));
  for (const Case& c : cases) {
    WriteFile("bad.kol", c.bytes);
    // Starting with two loaded frames proves that the failure removes them.
    Sprite s("good");
    int16_t result;
    EXPECT_EQ(Load(s, "bad", result), c.message) << c.what;
    EXPECT_EQ(result, -1) << c.what;
    EXPECT_EQ(s.frameNum, 0) << c.what;
    EXPECT_TRUE(s.frame.empty()) << c.what;
    // With an empty table even frame 0 is out of range, so all three blits must leave the page
    // untouched.
    auto page = NewPage(3);
    s.PutSpr(0, 0, 0, page.data());
    s.PutSprClip(0, 0, 0, page.data());
    s.PutImageClip(0, 0, 0, page.data());
    EXPECT_EQ(page, NewPage(3)) << c.what;
  }
}

TEST_F(SpriteTest, LargerImageThanItsRectangleLoads) {
  // Rows lie xLen apart whatever the image size: pixel (1, 1) is byte 1 * 2 + 1 = 3, which holds
  // 4. The six bytes after the rectangle are not drawn.
  KolRecord roomy{10, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  WriteFile("roomy.kol", KolBytes({roomy}));
  Sprite s("roomy");
  ASSERT_EQ(s.frameNum, 1);
  auto page = NewPage();
  s.PutSpr(0, 0, 0, page.data());
  EXPECT_EQ(At(page, 1, 1), 4);
  EXPECT_EQ(At(page, 2, 0), 0);
}

TEST_F(SpriteTest, TransparentBlits) {
  // A 4 x 4 frame with a one-pixel border of keyColor, and a frame of keyColor only.
  KolRecord bordered{16, 4, 4, {0, 0, 0, 0, 0, 5, 6, 0, 0, 7, 8, 0, 0, 0, 0, 0}};
  KolRecord empty{4, 2, 2, {0, 0, 0, 0}};
  WriteFile("t.kol", KolBytes({bordered, empty}));
  Sprite s("t");
  ASSERT_EQ(s.frameNum, 2);
  auto page = NewPage(9);
  s.PutSpr(10, 20, 1, page.data());
  s.PutSprClip(100, 100, 1, page.data());
  EXPECT_EQ(page, NewPage(9));
  s.PutSpr(10, 20, 0, page.data());
  // Goes one pixel beyond the frame on each side, to catch stray writes. Pixel (11, 21) is i = 1,
  // j = 1, image byte 5, value 5.
  for (int y = 19; y <= 24; ++y)
    for (int x = 9; x <= 14; ++x) {
      const int i = x - 10, j = y - 20;
      const bool inner = i >= 1 && i <= 2 && j >= 1 && j <= 2;
      EXPECT_EQ(At(page, x, y), inner ? bordered.image[j * 4 + i] : 9) << x << "," << y;
    }
  // The opaque frame form draws keyColor too.
  s.PutImageClip(50, 60, 0, page.data());
  EXPECT_EQ(At(page, 50, 60), 0);
  EXPECT_EQ(At(page, 51, 61), 5);
  // Frame numbers outside the table draw nothing.
  const auto before = page;
  // Frame 2 is one past the last, -1 one before the first.
  s.PutSpr(0, 0, 2, page.data());
  s.PutSprClip(0, 0, -1, page.data());
  s.PutImageClip(0, 0, 2, page.data());
  EXPECT_EQ(page, before);
}

TEST_F(SpriteTest, ClippedTransparentBlitAtEveryEdge) {
  // 16 x 16 with keyColor on its diagonal.
  std::vector<uint8_t> image(256);
  // % binds before +, so values off the diagonal run from 1 to 208 and can match neither the key 0
  // nor the background 222.
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) image[j * 16 + i] = i == j ? 0 : static_cast<uint8_t>(1 + i + 16 * j % 200);
  struct Case {
    int clip[4];
    int x, y;
  };
  // Clip bounds are inclusive. At x = 80 with a right edge of 90, 11 columns show; at -15 only the
  // last one does. The last two cases lie wholly outside: x = 91 starts past 90, and y = 24 ends
  // at 39, above 40.
  const Case cases[] = {{{0, 0, 319, 199}, -8, -8},   {{0, 0, 319, 199}, 312, 190}, {{0, 0, 319, 199}, 100, -15},
                        {{0, 0, 319, 199}, -15, 100}, {{30, 40, 90, 80}, 25, 35},   {{30, 40, 90, 80}, 80, 70},
                        {{30, 40, 90, 80}, 91, 50},   {{30, 40, 90, 80}, 50, 24}};
  for (const Case& c : cases) {
    Screen::SetClip(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
    auto page = NewPage(222);
    Sprite::PutSprClip(c.x, c.y, 16, 16, image.data(), page.data());
    // The whole page is compared, so a write outside the clip rectangle fails as well.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const int i = x - c.x, j = y - c.y;
        const bool inside = i >= 0 && i < 16 && j >= 0 && j < 16 && x >= clipXMin && x <= clipXMax &&
                            y >= clipYMin && y <= clipYMax;
        const uint8_t want = inside && image[j * 16 + i] != 0 ? image[j * 16 + i] : 222;
        ASSERT_EQ(At(page, x, y), want) << c.x << "," << c.y << " at " << x << "," << y;
      }
  }
}

// The blits go eight and sixteen pixels at a time, two rows at once for frames eight wide:
// every width around a multiple of eight, odd and even heights, every key colour (0, one with
// the top bit set, 255), source bytes that differ from the key in one bit only, and frames whose
// first columns the clip rectangle cuts off (their rows lie further apart in the image than
// they are wide), each pixel against a blit made a pixel at a time.
TEST_F(SpriteTest, TransparentBlitsOfEveryWidthAndKeyMatchAPixelAtATime) {
  const uint8_t saved_key = keyColor;
  enum class Blit { kUnclipped, kClipped, kLeftColumnsCut };
  constexpr int kCut = 4, kLeft = 3, kTop = 5;
  for (int key : {0, 0x80, 0x7F, 0xFF, 0x01}) {
    keyColor = static_cast<uint8_t>(key);
    for (int width : {1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 40}) {
      for (int height : {1, 2, 3, 8}) {
        for (Blit blit : {Blit::kUnclipped, Blit::kClipped, Blit::kLeftColumnsCut}) {
          const int cut = blit == Blit::kLeftColumnsCut ? kCut : 0;
          // `width` is what stays visible. With width 8 and a cut of 4, rows lie 12 bytes apart
          // while 8 pixels of each are drawn.
          const int stride = width + cut;
          std::vector<uint8_t> image(static_cast<size_t>(stride * height));
          for (size_t i = 0; i < image.size(); ++i) {
            // The key, the key with one bit flipped, and others, in a pattern that moves by row.
            const int kind = static_cast<int>((i * 7 + i / 5) % 4);
            // Bytes 1 to 5 are of kinds 3, 2, 1, 0, 0: the i / 5 term shifts the pattern every
            // five bytes. The last kind may equal the key by chance, which the check below allows
            // for by comparing the byte itself.
            image[i] = static_cast<uint8_t>(kind == 0   ? key
                                            : kind == 1 ? key ^ (1 << (i % 8))
                                            : kind == 2 ? key ^ 0x80
                                                        : i * 37);
          }
          // Without a cut the left bound is the frame's own edge, 3; with one it is 7, hiding the
          // first four columns.
          Screen::SetClip(static_cast<int16_t>(kLeft + cut), 0, 319, 199);
          auto page = NewPage(0x5A);
          const auto w = static_cast<int16_t>(stride), h = static_cast<int16_t>(height);
          if (blit == Blit::kUnclipped) {
            Sprite::PutSpr(kLeft, kTop, w, h, image.data(), page.data());
          } else {
            Sprite::PutSprClip(kLeft, kTop, w, h, image.data(), page.data());
          }
          // The border of one pixel shows whether a blit working in groups of eight writes past
          // the frame's edge.
          for (int y = kTop - 1; y <= kTop + height; ++y)
            for (int x = kLeft - 1; x <= kLeft + stride; ++x) {
              const int i = x - kLeft, j = y - kTop;
              const bool inside = i >= cut && i < stride && j >= 0 && j < height;
              const uint8_t source = inside ? image[static_cast<size_t>(j * stride + i)] : 0;
              const uint8_t want = inside && source != key ? source : 0x5A;
              ASSERT_EQ(At(page, x, y), want) << "key " << key << " width " << width << " height " << height
                                               << " cut " << cut << " at " << x << "," << y;
            }
        }
      }
    }
  }
  // The clip rectangle and the key are program-wide, so both are put back for whatever draws next.
  Screen::SetClip(0, 0, 319, 199);
  keyColor = saved_key;
}

TEST_F(SpriteTest, DefaultAndFailedConstruction) {
  Sprite fresh;
  EXPECT_EQ(fresh.id, 210);
  EXPECT_TRUE(fresh.frame.empty());
  EXPECT_EQ(fresh.header.id, 0);
  ::testing::internal::CaptureStdout();
  // A constructor whose load fails leaves id 0, where a default Sprite has 210, so the two can be
  // told apart.
  Sprite missing("nothing");
  EXPECT_EQ(Captured(), "<nothing.kol> open error ...!!");
  EXPECT_EQ(missing.frameNum, 0);
  EXPECT_EQ(missing.id, 0);
  // The failed load must not have changed the video mode.
  EXPECT_EQ(Screen::GetMode(), 0x13);
}
