// wormpit-tool's PCX commands, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "wormpit/runtime/capture.h"
#include "tests/video/machine_fixture.h"
#include "wormpit/video/pcx.h"
#include "wormpit/video/screen.h"

#include "tests/support/png_bytes.h"
#include "tests/support/run_tool.h"

using namespace wormpit;

namespace {

using Bytes = std::vector<uint8_t>;

// Spreads a 6-bit component over 8 bits by repeating its top two bits at the bottom, so 0 stays 0
// and 63 becomes 252 | 3 = 255. The tests use it to predict the colours pcx2png writes; the
// argument must not exceed 63.
uint8_t Widen(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// Returns four bytes a pixel, hence the * 4 in the callers' indexing. A failed read is only
// recorded here, so callers check the size before they index.
Bytes ReadPng(const std::string& path, int& w, int& h) {
  Bytes rgba;
  std::string error;
  EXPECT_TRUE(pc::read_png(path, rgba, w, h, error)) << error;
  return rgba;
}

// A w x h RGB picture using `count` distinct colours, every one of them at least once.
Bytes Picture(int w, int h, int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Bytes> colours;
  // Duplicates are drawn again, so the list ends with exactly `count` different colours and a
  // 257-colour picture is truly one over the limit.
  while (static_cast<int>(colours.size()) < count) {
    Bytes c{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
  }
  Bytes rgb;
  for (int i = 0; i < w * h; ++i) {
    // The first `count` pixels take the colours in order, the rest at random. Every colour
    // therefore appears only if w * h is at least `count`: 20 x 13 gives 260 pixels for 257
    // colours.
    const Bytes& c = colours[(i < count ? i : random()) % count];
    rgb.insert(rgb.end(), c.begin(), c.end());
  }
  return rgb;
}

// ASSERT_TRUE needs a void function, and its failure leaves only this helper: the calling test
// carries on.
void WritePng(const std::string& path, const Bytes& rgb, int w, int h) {
  std::string error;
  ASSERT_TRUE(pc::write_png(path, rgb.data(), w, h, 3, error)) << error;
}

// The tool runs as a process of its own, while pcx_ in the test process makes its input or loads
// its output; the two meet only through files in the current directory. pcx_ is created after the
// machine is set up and released before it is torn down.
class PcxToolTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    pcx_ = std::make_unique<Pcx256>();
  }
  void TearDown() override {
    pcx_.reset();
    MachineTest::TearDown();
  }
  std::unique_ptr<Pcx256> pcx_;
};

}  // namespace

TEST_F(PcxToolTest, Pcx2PngWritesTheImageWithItsPalette) {
  Bytes page = NewPage(0);
  // Neighbours differ by 13 along a row and by 65 (320 * 13 + 1, modulo 256) down a column, so a
  // shifted rectangle or a wrong line length shows.
  for (int i = 0; i < kPageSize; ++i) page[i] = static_cast<uint8_t>(i * 13 + i / 320);
  Bytes table(768);
  for (int i = 0; i < 768; ++i) table[i] = static_cast<uint8_t>((i * 7) % 64);
  Screen::SetPalette(table.data(), 0, 256);
  ASSERT_EQ(pcx_->Save("a picture.pcx", 33, 40, 69, 50, page.data()), 0);

  const auto run = test_support::RunTool("pcx2png 'a picture.pcx' out.png");
  ASSERT_EQ(run.status, 0) << run.output;
  int w = 0, h = 0;
  const Bytes rgba = ReadPng("out.png", w, h);
  // Both corners belong to the rectangle: 69 - 33 + 1 = 37 columns and 50 - 40 + 1 = 11 rows.
  ASSERT_EQ(w, 37);
  ASSERT_EQ(h, 11);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t index = page[(40 + y) * 320 + 33 + x];
      for (int c = 0; c < 3; ++c) ASSERT_EQ(rgba[(y * w + x) * 4 + c], Widen(table[index * 3 + c])) << x << "," << y;
    }
  }
}

TEST_F(PcxToolTest, Png2PcxKeepsThePicturesOwnColours) {
  const int w = 99, h = 23;
  const Bytes rgb = Picture(w, h, 256, 4);
  WritePng("in.png", rgb, w, h);
  const auto run = test_support::RunTool("png2pcx in.png out.pcx");
  ASSERT_EQ(run.status, 0) << run.output;

  Bytes page = NewPage(0);
  ASSERT_EQ(pcx_->Load("out.pcx", page.data(), 1), 0);
  EXPECT_EQ(pcx_->header.x2 - pcx_->header.x1 + 1, w);
  EXPECT_EQ(pcx_->header.y2 - pcx_->header.y1 + 1, h);
  const Bytes dac = Dac();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t index = page[y * 320 + x];
      // Colours are compared through the index, because the order of the palette entries does not
      // matter here. The registers hold six bits, so a 130 in the picture must arrive as 130 >> 2
      // = 32.
      for (int c = 0; c < 3; ++c) ASSERT_EQ(dac[index * 3 + c], rgb[(y * w + x) * 3 + c] >> 2) << x << "," << y;
    }
  }

  // And back: the colours in the registers' precision.
  const auto back = test_support::RunTool("pcx2png out.pcx back.png");
  ASSERT_EQ(back.status, 0) << back.output;
  int bw = 0, bh = 0;
  const Bytes rgba = ReadPng("back.png", bw, bh);
  ASSERT_EQ(bw * bh, w * h);
  for (int i = 0; i < w * h; ++i) {
    // The two low bits are lost on the way: 131 becomes 32 in the registers and Widen(32) = 130 in
    // the PNG.
    for (int c = 0; c < 3; ++c) ASSERT_EQ(rgba[i * 4 + c], Widen(rgb[i * 3 + c] >> 2)) << i;
  }
}

TEST_F(PcxToolTest, Png2PcxMapsToTheNearestEntryOfAPalFile) {
  Bytes pal(768, 0);
  const Bytes entries[] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 0}, {10, 20, 30}, {63, 63, 63}};
  // Entry 10 * i starts at byte 10 * i * 3, which puts the colours at entries 0, 10, 20, 30 and
  // 40; all the others stay black.
  for (int i = 0; i < 5; ++i) std::copy(entries[i].begin(), entries[i].end(), pal.begin() + 10 * i * 3);
  WriteFile("colours.pal", pal);
  // Exact colours of entries 10, 20, 30, 40, then near ones; black is entry 0, not 50.
  const Bytes rgb = {255, 0, 0, 0, 255, 0, Widen(10), Widen(20), Widen(30), 255, 255, 255,
                     230, 20, 10, 44, 80, 118, 1, 2, 3, 0, 0, 0};
  WritePng("in.png", rgb, 8, 1);
  const auto run = test_support::RunTool("png2pcx in.png out.pcx --pal colours.pal");
  ASSERT_EQ(run.status, 0) << run.output;
  Bytes page = NewPage(0xEE);
  // Flag 3 sets both the registers and `palette`, which the last check reads.
  ASSERT_EQ(pcx_->Load("out.pcx", page.data(), 3), 0);
  // The near colour (44, 80, 118) goes to entry 30, which widens to (40, 81, 121). The ninth byte
  // keeps 0xEE because the picture is only eight pixels wide.
  EXPECT_EQ(Bytes(page.begin(), page.begin() + 9), (Bytes{10, 20, 30, 40, 10, 30, 0, 0, 0xEE}));
  EXPECT_EQ(Bytes(palette, palette + 768), pal);
}

TEST_F(PcxToolTest, BadInputIsNamedAndRefused) {
  WritePng("many.png", Picture(20, 13, 257, 9), 20, 13);
  WritePng("large.png", Bytes(321 * 10 * 3, 5), 321, 10);
  WriteFile("text.pcx", Bytes{'h', 'e', 'l', 'l', 'o'});
  // A bare header, marker and palette block. The size comes out as 0 - 10 + 1 = -9 by 0 - 0 + 1 =
  // 1, the numbers the message must show.
  Bytes empty(128, 0);
  empty[0] = 0x0A;
  empty[3] = 8;
  empty[4] = 10;  // x1 10, x2 0: no width
  empty[65] = 1;
  empty.push_back(0x0C);
  empty.insert(empty.end(), 768, 0);
  WriteFile("empty.pcx", empty);
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  // Status 1 means refused input, 2 a wrong command line. The many.png rows with --pal must name
  // the palette file, although the picture has too many colours as well.
  for (const Case& c : {Case{"png2pcx many.png out.pcx", 1, "'many.png' has more than 256 colours"},
                        Case{"png2pcx large.png out.pcx", 1, "'large.png' is 321 x 10 pixels"},
                        Case{"png2pcx missing.png out.pcx", 1, "cannot open 'missing.png'"},
                        Case{"png2pcx many.png out.pcx --pal missing.pal", 1, "cannot open 'missing.pal'"},
                        Case{"png2pcx many.png out.pcx --pal text.pcx", 1,
                             "'text.pcx' is 5 bytes long; a palette file holds 768"},
                        Case{"png2pcx many.png", 2, "expected two files"},
                        Case{"pcx2png text.pcx out.png", 1, "'text.pcx' is not a PCX file"},
                        Case{"pcx2png empty.pcx out.png", 1, "'empty.pcx' holds an image of -9 x 1 pixels"},
                        Case{"pcx2png missing.pcx out.png", 1, "cannot open 'missing.pcx'"},
                        Case{"pcx2png a.pcx b.png --pal x.pal", 2, "unknown option '--pal'"}}) {
    const auto run = test_support::RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
  }
  EXPECT_NE(test_support::RunTool("pcx2png text.pcx out.png").output.find("Not PCX file ( header error )"), std::string::npos);
  EXPECT_TRUE(ReadFile("out.pcx").empty());
  EXPECT_TRUE(ReadFile("out.png").empty());
}

// A picture claiming a million pixels square is refused from its header (nothing allocated
// for it); a FIFO or a directory handed as an input is refused at once, never waited on.
TEST_F(PcxToolTest, PictureBombsAndFilesThatAreNotFilesAreRefused) {
  WriteFile("bomb.png", test_support::PngClaiming(1000000, 1000000));
  ASSERT_EQ(::mkfifo("pipe.pcx", 0644), 0);
  ASSERT_EQ(::mkfifo("pipe.png", 0644), 0);
  ASSERT_EQ(::mkfifo("pipe.pal", 0644), 0);
  ASSERT_EQ(::mkfifo("pipe.kol", 0644), 0);
  std::filesystem::create_directory("dir.png");
  WriteFile("zero.pal", Bytes(768, 0));
  struct Case {
    std::string args;
    std::string message;
  };
  for (const Case& c : {Case{"png2pcx bomb.png out.pcx", "'bomb.png' is 1000000 x 1000000 pixels; at most 320 x 200"},
                        Case{"png2kol out.kol bomb.png --pal zero.pal", "'bomb.png' is 1000000 x 1000000 pixels"},
                        Case{"png2kol out.kol bomb.png --pal pipe.pal", "'pipe.pal' is not a regular file"},
                        Case{"pcx2png pipe.pcx out.png", "'pipe.pcx' is not a regular file"},
                        Case{"png2pcx pipe.png out.pcx", "'pipe.png' is not a regular file"},
                        Case{"png2pcx dir.png out.pcx", "'dir.png' is a directory"},
                        Case{"kol2png pipe.kol 0 out.png", "'pipe.kol' is not a regular file"}}) {
    // Opening a FIFO that has no writer blocks. If the tool did so, timeout would end it with
    // status 124 and the check for 1 would fail instead of the test hanging.
    const auto run = test_support::RunCommand("timeout 20 " + std::string(WORMPIT_TOOL), c.args);
    EXPECT_EQ(run.status, 1) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
  }
}

// Under the file-size limit a converter's write fails with the reason, not a silent signal,
// and leaves neither the target nor its temporary.
TEST_F(PcxToolTest, WritesPastTheFileSizeLimitAreReported) {
  std::string error;
  const Bytes rgb = Picture(8, 8, 4, 3);
  ASSERT_TRUE(pc::write_png("small.png", rgb.data(), 8, 8, 3, error)) << error;
  ASSERT_EQ(test_support::RunTool("png2pcx small.png small.pcx").status, 0);
  for (const char* args : {"png2pcx small.png out.pcx", "pcx2png small.pcx out.png", "font h.fnt l.fnt"}) {
    // The limit is set in the command's own shell, so the test process can still write. Exceeding
    // it raises SIGXFSZ, which kills a process by default; the "File too large" text appears only
    // if the write call itself gets to fail.
    const auto run = test_support::RunCommand("ulimit -f 0; " + std::string(WORMPIT_TOOL), args);
    EXPECT_EQ(run.status, 1) << args << "\n" << run.output;
    EXPECT_NE(run.output.find("File too large"), std::string::npos) << args << "\n" << run.output;
  }
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    // Only the two files made before the limit may remain, so a leftover temporary fails here
    // under whatever name it has.
    EXPECT_TRUE(name == "small.png" || name == "small.pcx") << name;
  }
}

