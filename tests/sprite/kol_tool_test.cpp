// wormpit-tool's sprite commands, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "wormpit/runtime/capture.h"
#include "wormpit/pc/devices.h"
#include "wormpit/sprite/sprite.h"
#include "tests/sprite/kol_bytes.h"
#include "tests/video/machine_fixture.h"

#include "tests/support/run_tool.h"

using namespace wormpit;

namespace {

using KolToolTest = MachineTest;

// Uses EXPECT because ASSERT macros need a function returning void. A failed read therefore
// returns to the test, whose own ASSERT on w and h, both started at 0, must come before any pixel
// is indexed.
std::vector<uint8_t> ReadPng(const std::string& path, int& w, int& h) {
  std::vector<uint8_t> rgba;
  std::string error;
  EXPECT_TRUE(pc::read_png(path, rgba, w, h, error)) << error;
  return rgba;
}

// Stretches a 6-bit palette level to 8 bits by repeating its top two bits at the bottom, so 0
// stays 0 and 63 becomes 252 | 3 = 255. The input has to lie in 0..63, as larger values lose their
// high bits in the cast.
uint8_t Widen(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// Frame 1: 3 x 2 with colour 0 at its corners.
const std::vector<KolRecord> kFrames = {NumberedRecord(2, 2, 9), KolRecord{6, 3, 2, {0, 1, 15, 40, 255, 0}}};

}  // namespace

// Frames are numbered from 0, so 1 picks the 3 x 2 record. Its mix of zero and non-zero pixels
// lets one picture check both alpha values.
TEST_F(KolToolTest, Kol2PngWritesOneFrameWithTransparency) {
  // A long name with several dots: the tool takes the path as it is.
  WriteFile("tiles.of.the.game.kol", KolBytes(kFrames));
  const auto run = test_support::RunTool("kol2png tiles.of.the.game.kol 1 out.png");
  ASSERT_EQ(run.status, 0) << run.output;
  int w = 0, h = 0;
  const auto rgba = ReadPng("out.png", w, h);
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h, 2);
  const auto& vga = pc::Vga::default_colours();
  const auto& image = kFrames[1].image;
  // RGBA holds four bytes a pixel and the palette three bytes an entry: pixel 3 has index 40, so
  // its bytes 12..14 come from palette bytes 120..122. The colour is checked under transparent
  // pixels too; index 0 changes just the alpha.
  for (int i = 0; i < 6; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rgba[i * 4 + c], Widen(vga[image[i] * 3 + c])) << i;
    EXPECT_EQ(rgba[i * 4 + 3], image[i] == 0 ? 0 : 255) << i;
  }
  // Pixel 2 holds index 15. A fixed number here catches a wrong default table, which the loop
  // above cannot, since it takes its expected values from that same table.
  EXPECT_EQ(rgba[2 * 4], 255);  // entry 15 of the default table is white
}

TEST_F(KolToolTest, Kol2PngAppliesAPalFile) {
  WriteFile("s.kol", KolBytes(kFrames));
  std::vector<uint8_t> pal(768);
  // The remainder keeps each level in 0..60, inside the 6-bit range Widen needs. Index 9 reads
  // levels 27, 28 and 29, which show as 109, 113 and 117.
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i % 61);
  WriteFile("colours.pal", pal);
  const auto run = test_support::RunTool("kol2png s.kol 0 out.png --pal colours.pal");
  ASSERT_EQ(run.status, 0) << run.output;
  int w = 0, h = 0;
  const auto rgba = ReadPng("out.png", w, h);
  ASSERT_EQ(w * h, 4);
  for (int i = 0; i < 4; ++i) {
    const int index = kFrames[0].image[i];
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rgba[i * 4 + c], Widen(pal[index * 3 + c]));
    // Frame 0 holds indices 9 to 12, so no pixel is transparent.
    EXPECT_EQ(rgba[i * 4 + 3], 255);
  }
}

TEST_F(KolToolTest, Kol2PngRefusesBadInput) {
  WriteFile("s.kol", KolBytes(kFrames));
  WriteFile("ten.pal", {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  // Identical to s.kol except for the id field, 209 in place of 210, so the id alone has to cause
  // the refusal.
  WriteFile("bad.kol", KolBytes(kFrames, 209));
  // One command line, its exit status and a piece of text that must occur somewhere in its output.
  // Status 2 goes with a malformed command line, 1 with a well-formed command whose files or frame
  // number cannot be used.
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"kol2png s.kol 2 out.png", 1, "has 2 frames, no frame 2"},
      {"kol2png missing.kol 0 out.png", 1, "cannot open 'missing.kol'"},
      {"kol2png bad.kol 0 out.png", 1, "This file is not  K K O L file"},
      {"kol2png s.kol x out.png", 2, "FRAME must be a frame number"},
      {"kol2png s.kol -1 out.png", 2, "FRAME must be a frame number"},
      {"kol2png s.kol 0", 2, "expected FILE.kol FRAME OUT.png"},
      {"kol2png s.kol 0 out.png --pal", 2, "--pal needs a file"},
      {"kol2png s.kol 0 out.png --pal none.pal", 1, "cannot open 'none.pal'"},
      // A palette file is its 768 bytes: a sprite file or a short text is refused.
      {"kol2png s.kol 0 out.png --pal s.kol", 1, "bytes long; a palette file holds 768"},
      {"kol2png s.kol 0 out.png --pal ten.pal", 1, "'ten.pal' is 10 bytes long; a palette file holds 768"},
      {"kol2png s.kol 0 nodir/out.png", 1, "nodir/out.png"},
  };
  for (const Case& c : cases) {
    const auto run = test_support::RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.args << "\n" << run.output;
  }
  // All cases but the last name out.png as their output, so one look after the loop shows that
  // none of them left a picture there.
  EXPECT_TRUE(ReadFile("out.png").empty());
}

namespace {

// Every entry a different colour: (i & 63, (i >> 6) * 21, 5); entry 0 black-ish.
std::vector<uint8_t> DistinctPalette() {
  std::vector<uint8_t> pal(768);
  // Red repeats every 64 entries and green tells the four blocks apart (0, 21, 42, 63), so the
  // pair identifies the index: entry 77 is (13, 21, 5). Blue is constant and never decides between
  // two entries.
  for (int i = 0; i < 256; ++i) {
    pal[i * 3] = static_cast<uint8_t>(i & 63);
    pal[i * 3 + 1] = static_cast<uint8_t>((i >> 6) * 21);
    pal[i * 3 + 2] = 5;
  }
  return pal;
}

// The ASSERT leaves this helper only; the calling test goes on after a failed write.
void WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
  std::string error;
  ASSERT_TRUE(pc::write_png(path, rgba.data(), w, h, 4, error)) << error;
}

}  // namespace

// Indices survive the trip through colours only because every palette entry is different; with two
// equal entries the way back could not tell which was meant. Index 0 returns by its alpha instead.
TEST_F(KolToolTest, Png2KolAndBackGiveTheSameFrames) {
  const auto pal = DistinctPalette();
  WriteFile("colours.pal", pal);
  const std::vector<KolRecord> frames = {KolRecord{6, 3, 2, {0, 1, 200, 64, 255, 0}}, NumberedRecord(5, 4, 100)};
  WriteFile("start.kol", KolBytes(frames));
  for (int n = 0; n < 2; ++n) {
    const auto run = test_support::RunTool("kol2png start.kol " + std::to_string(n) + " f" + std::to_string(n) +
                             ".png --pal colours.pal");
    ASSERT_EQ(run.status, 0) << run.output;
  }
  // The order of the PNG arguments becomes the order of the frames, which the comparison with
  // frames[n] relies on.
  const auto run = test_support::RunTool("png2kol again.kol f0.png f1.png --pal colours.pal");
  ASSERT_EQ(run.status, 0) << run.output;
  Sprite back;
  ASSERT_EQ(back.LoadSprFile("again.kol"), 0);
  ASSERT_EQ(back.frameNum, 2);
  // The total counts pixels alone, 3 x 2 plus 5 x 4, without the 6-byte header each record has in
  // the file.
  EXPECT_EQ(back.allFrameSize, 6 + 20);
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(back.frame[n].xLen, frames[n].xLen);
    EXPECT_EQ(back.frame[n].yLen, frames[n].yLen);
    EXPECT_EQ(std::vector<uint8_t>(back.frame[n].image.get(), back.frame[n].image.get() + back.frame[n].imageSize),
              frames[n].image);
  }
  const auto bytes = ReadFile("again.kol");
  // The length 23 is spelled out because the expected text ends in a zero byte, where a string
  // built from the bare literal would stop.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 23), std::string("K K O L Image File...\x1a\0", 23));
}

TEST_F(KolToolTest, Png2KolMapsToTheNearestOpaqueEntry) {
  const auto pal = DistinctPalette();
  WriteFile("colours.pal", pal);
  // Gives the RGBA pixel an exact palette colour would have in a PNG, so for these inputs the
  // distance to entry i is zero.
  auto rgb = [&](int i, int alpha) {
    return std::vector<uint8_t>{Widen(pal[i * 3]), Widen(pal[i * 3 + 1]), Widen(pal[i * 3 + 2]),
                                static_cast<uint8_t>(alpha)};
  };
  std::vector<uint8_t> rgba;
  for (const auto& px : {rgb(0, 255),  // the colour of entry 0, opaque: the nearest other entry
                         rgb(7, 0),    // fully transparent: colour 0 whatever its colour
                         rgb(77, 128), std::vector<uint8_t>{250, 0, 20, 255}})
    rgba.insert(rgba.end(), px.begin(), px.end());
  WritePng("in.png", rgba, 4, 1);
  const auto run = test_support::RunTool("png2kol out.kol in.png --pal colours.pal");
  ASSERT_EQ(run.status, 0) << run.output;
  Sprite s;
  ASSERT_EQ(s.LoadSprFile("out.kol"), 0);
  ASSERT_EQ(s.frameNum, 1);
  const uint8_t* image = s.frame[0].image.get();
  EXPECT_EQ(image[0], 1);  // (1, 0, 5) is next to (0, 0, 5)
  EXPECT_EQ(image[1], 0);
  // Half-transparent alpha still counts as opaque here: the pixel gets its colour's entry, not
  // index 0.
  EXPECT_EQ(image[2], 77);
  // Green 0 limits the near entries to the first block, and blue 20 equals the widened 5, so red
  // alone decides: 62 is 1 away, 61 (247) is 3 away and 63 is 5 away.
  EXPECT_EQ(image[3], 62);  // red 62 shows as 251, nearer to 250 than 63 (255)
}

TEST_F(KolToolTest, Png2KolRefusesBadInput) {
  WriteFile("colours.pal", DistinctPalette());
  WritePng("small.png", std::vector<uint8_t>(4 * 4, 255), 2, 2);
  WritePng("wide.png", std::vector<uint8_t>(321 * 4, 255), 321, 1);
  // 200 x 200 passes as a picture no wider than 320, but its 40,000 pixels exceed what a signed
  // 16-bit size can state, so it reaches the pixel limit and not the width limit.
  WritePng("many.png", std::vector<uint8_t>(200 * 200 * 4, 255), 200, 200);
  WriteFile("not.png", {1, 2, 3});
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  // In the wide.png case a good picture comes first, so one bad input must refuse the whole set.
  // The --pal=small.png case also covers the form with an equals sign.
  const Case cases[] = {
      {"png2kol out.kol small.png", 2, "--pal FILE.pal is required"},
      {"png2kol out.kol --pal colours.pal", 2, "expected OUT.kol and at least one IN.png"},
      {"png2kol out.kol small.png --pal missing.pal", 1, "cannot open 'missing.pal'"},
      {"png2kol out.kol small.png --pal=small.png", 1, "bytes long; a palette file holds 768"},
      {"png2kol out.kol small.png wide.png --pal colours.pal", 1, "'wide.png' is 321 x 1"},
      {"png2kol out.kol many.png --pal colours.pal", 1, "at most 32767 pixels"},
      {"png2kol out.kol not.png --pal colours.pal", 1, "not.png"},
      {"png2kol out.kol absent.png --pal colours.pal", 1, "absent.png"},
      // The library's message ends its line before the tool's begins.
      {"png2kol nodir/out.kol small.png --pal colours.pal", 1,
       "<nodir/out.kol> open error ..!!\nwormpit-tool png2kol: cannot write 'nodir/out.kol'"},
  };
  for (const Case& c : cases) {
    const auto run = test_support::RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.args << "\n" << run.output;
  }
  // Covers the case with a good first picture too: no sprite file with only the frames before the
  // bad one may remain.
  EXPECT_TRUE(ReadFile("out.kol").empty());
}
