// PCX files: the packets written, the header and palette block, loading onto a page with
// the palette, damaged files, and files exchanged with ImageMagick.
#include "wormpit/video/pcx.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/video/machine_fixture.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace {

using Bytes = std::vector<uint8_t>;

class PcxTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    pcx_ = std::make_unique<Pcx256>();
  }
  void TearDown() override {
    pcx_.reset();
    MachineTest::TearDown();
  }

  // The encoded pixel data of a saved file: what lies between header and palette block.
  static Bytes Packets(const Bytes& file) { return Bytes(file.begin() + 128, file.end() - 769); }

  // A file of our own making: header for the rectangle, the given data, a palette block.
  static Bytes MakeFile(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Bytes& data, int16_t bpl = 0) {
    Bytes file(128, 0);
    file[0] = 0x0A;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    const int16_t fields[] = {x1, y1, x2, y2};
    std::memcpy(&file[4], fields, sizeof fields);
    file[65] = 1;
    std::memcpy(&file[66], &bpl, 2);
    file.insert(file.end(), data.begin(), data.end());
    file.push_back(0x0C);
    for (int i = 0; i < 768; ++i) file.push_back(static_cast<uint8_t>(i * 5));
    return file;
  }

  // Saves a page given only its interesting rows and returns the packets.
  Bytes SaveRect(const Bytes& page, int x1, int y1, int x2, int y2) {
    EXPECT_EQ(pcx_->Save("rect.pcx", x1, y1, x2, y2, page.data()), 0);
    return Packets(ReadFile("rect.pcx"));
  }

  static bool HaveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }
  // Runs a command with its output kept for the failure message.
  static int Shell(const std::string& command) { return std::system((command + " >convert.log 2>&1").c_str()); }
  static std::string ConvertLog() {
    const Bytes log = ReadFile("convert.log");
    return std::string(log.begin(), log.end());
  }

  std::unique_ptr<Pcx256> pcx_;
};

Bytes RandomPage(unsigned seed) {
  std::mt19937 random(seed);
  Bytes page(kPageSize);
  // Stretches of equal pixels among noise, so both kinds of packet and long runs occur.
  for (int i = 0; i < kPageSize;) {
    const int length = static_cast<int>(random() % 90) + 1;
    const uint8_t value = static_cast<uint8_t>(random());
    for (int k = 0; k < length && i < kPageSize; ++k, ++i) {
      page[i] = random() % 4 == 0 ? static_cast<uint8_t>(random()) : value;
    }
  }
  return page;
}

Bytes RandomTable(unsigned seed) {
  std::mt19937 random(seed);
  Bytes table(768);
  for (auto& c : table) c = static_cast<uint8_t>(random() % 64);
  return table;
}

}  // namespace

TEST_F(PcxTest, PacketsForRunsSingleBytesAndRowEnds) {
  struct Case {
    const char* what;
    Bytes row;
    Bytes packets;
  };
  const Case cases[] = {
      {"100 pixels of 7", Bytes(100, 7), {0xC0 + 63, 7, 0xC0 + 37, 7}},
      {"exactly 63", Bytes(63, 9), {0xC0 + 63, 9}},
      {"64", Bytes(64, 9), {0xC0 + 63, 9, 9}},
      {"single C5h", {0xC5}, {0xC1, 0xC5}},
      {"single C0h", {0xC0}, {0xC1, 0xC0}},
      {"single 3Fh", {0x3F}, {0x3F}},
      {"single BFh", {0xBF}, {0xBF}},
      {"two equal", {0x10, 0x10}, {0xC2, 0x10}},
      {"mixed", {1, 2, 2, 0xFF, 3}, {1, 0xC2, 2, 0xC1, 0xFF, 3}},
  };
  for (const Case& c : cases) {
    Bytes page = NewPage(0x55);
    std::copy(c.row.begin(), c.row.end(), page.begin() + 320 * 4 + 10);
    const int x2 = 10 + static_cast<int>(c.row.size()) - 1;
    EXPECT_EQ(SaveRect(page, 10, 4, x2, 4), c.packets) << c.what;
  }
}

TEST_F(PcxTest, RunsNeverCrossIntoTheNextRow) {
  Bytes page = NewPage(0);
  // Rows 0 and 1 of a 2 x 2 rectangle: [1, 9] and [9, 2].
  page[0] = 1;
  page[1] = 9;
  page[320] = 9;
  page[321] = 2;
  EXPECT_EQ(SaveRect(page, 0, 0, 1, 1), (Bytes{1, 9, 9, 2}));
  // A rectangle of one colour: one run per row.
  EXPECT_EQ(SaveRect(NewPage(0xC7), 5, 5, 7, 7), (Bytes{0xC3, 0xC7, 0xC3, 0xC7, 0xC3, 0xC7}));
}

TEST_F(PcxTest, HeaderAndPaletteBlockOfASavedFile) {
  Screen::SetRGB(0, 63, 0, 31, 1);
  Screen::SetRGB(255, 1, 2, 3, 1);
  palette[3] = 40;  // not what the DAC holds: saving takes the registers
  // Corners in the wrong order; an odd width.
  ASSERT_EQ(pcx_->Save("odd.pcx", 298, 199, 200, 151, NewPage(4).data()), 0);
  const Bytes file = ReadFile("odd.pcx");
  ASSERT_GT(file.size(), 128u + 769u);
  auto word = [&](int offset) { return static_cast<int>(file[offset] | (file[offset + 1] << 8)); };
  EXPECT_EQ(file[0], 0x0A);
  EXPECT_EQ(file[1], 5);
  EXPECT_EQ(file[2], 1);
  EXPECT_EQ(file[3], 8);
  EXPECT_EQ(word(4), 200);
  EXPECT_EQ(word(6), 151);
  EXPECT_EQ(word(8), 298);
  EXPECT_EQ(word(10), 199);
  EXPECT_EQ(word(12), 99);  // width
  EXPECT_EQ(word(14), 49);  // height
  EXPECT_EQ(file[64], 0x13);
  EXPECT_EQ(file[65], 1);
  EXPECT_EQ(word(66), 99);  // bytes a line: the width, odd as it is
  EXPECT_EQ(word(68), 1);
  for (int offset : {16, 40, 63, 70, 72, 74, 100, 127}) EXPECT_EQ(file[offset], 0) << offset;

  const size_t footer = file.size() - 769;
  EXPECT_EQ(file[footer], 0x0C);
  EXPECT_EQ((Bytes(file.begin() + footer + 1, file.begin() + footer + 4)), (Bytes{252, 0, 124}));
  EXPECT_EQ((Bytes(file.end() - 3, file.end())), (Bytes{4, 8, 12}));
  // MakeFooter leaves the registers' colours in `palette`.
  EXPECT_EQ((Bytes(palette, palette + 768)), Dac());
}

TEST_F(PcxTest, FullPageRoundTripGivesBackPixelsAndColours) {
  const Bytes saved = RandomPage(7);
  const Bytes table = RandomTable(8);
  Screen::SetPalette(table.data(), 0, 256);
  ASSERT_EQ(pcx_->Save("page.pcx", 0, 0, 319, 199, saved.data()), 0);
  // Far more data than one 5,000-byte block, so packets straddle block ends.
  ASSERT_GT(ReadFile("page.pcx").size(), 4 * 5000u);

  Screen::FillRGB(0, 256, 0, 0, 0, 1);
  Bytes loaded = NewPage(0);
  ASSERT_EQ(pcx_->Load("page.pcx", loaded.data(), 1), 0);
  EXPECT_EQ(loaded, saved);
  EXPECT_EQ(Dac(), table);
}

TEST_F(PcxTest, ARunSplitAcrossTheReadBlocksIsDecodedWhole) {
  // 4,999 single bytes, then a run of 3 whose value is the first byte of the next block.
  Bytes data(4999, 0x01);
  data.push_back(0xC3);
  data.push_back(0x05);
  data.insert(data.end(), 64000 - 4999 - 3, 0x02);
  WriteFile("split.pcx", MakeFile(0, 0, 319, 199, data));
  Bytes page = NewPage(0);
  ASSERT_EQ(pcx_->Load("split.pcx", page.data(), 1), 0);
  EXPECT_EQ(page[4998], 0x01);
  EXPECT_EQ((Bytes(page.begin() + 4999, page.begin() + 5002)), (Bytes{5, 5, 5}));
  EXPECT_EQ(page[5002], 0x02);
  EXPECT_EQ(page[63999], 0x02);
}

TEST_F(PcxTest, ARectangleLoadsAtTheTopLeftCorner) {
  Bytes page = NewPage(0);
  for (int y = 150; y < 200; ++y)
    for (int x = 200; x < 300; ++x) page[y * 320 + x] = static_cast<uint8_t>(x + y);
  ASSERT_EQ(pcx_->Save("corner.pcx", 200, 150, 299, 199, page.data()), 0);
  Bytes loaded = NewPage(0xEE);
  ASSERT_EQ(pcx_->Load("corner.pcx", loaded.data(), 1), 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t expected = x < 100 && y < 50 ? static_cast<uint8_t>(x + 200 + y + 150) : 0xEE;
      ASSERT_EQ(loaded[y * 320 + x], expected) << x << "," << y;
    }
  }
}

TEST_F(PcxTest, SetFlagsChooseTheRegistersOrTheTable) {
  const Bytes table = RandomTable(3);
  Screen::SetPalette(table.data(), 0, 256);
  ASSERT_EQ(pcx_->Save("colours.pcx", 0, 0, 9, 9, NewPage(1).data()), 0);
  const Bytes black(768, 0);
  Bytes page = NewPage(0);

  Screen::SetPalette(black.data(), 0, 256);
  std::fill(palette, palette + 768, 0);
  ASSERT_EQ(pcx_->Load("colours.pcx", page.data(), 2), 0);
  EXPECT_EQ(Dac(), black);
  EXPECT_EQ((Bytes(palette, palette + 768)), table);

  std::fill(palette, palette + 768, 0);
  ASSERT_EQ(pcx_->Load("colours.pcx", page.data(), 1), 0);
  EXPECT_EQ(Dac(), table);
  EXPECT_EQ((Bytes(palette, palette + 768)), black);
}

TEST_F(PcxTest, LoadingDividesTheFileColoursByFour) {
  Bytes file = MakeFile(0, 0, 0, 0, {0});
  const size_t footer = file.size() - 769;
  file[footer + 1] = 255;
  file[footer + 2] = 3;
  file[footer + 3] = 130;
  WriteFile("colour.pcx", file);
  ASSERT_EQ(pcx_->ReadFooter("colour.pcx", 1), 0);
  const Bytes dac = Dac();
  EXPECT_EQ((Bytes(dac.begin(), dac.begin() + 3)), (Bytes{63, 0, 32}));
}

TEST_F(PcxTest, RejectedFilesLeaveThePageAndColoursAlone) {
  Bytes notPcx = MakeFile(0, 0, 9, 9, Bytes(100, 3));
  notPcx[0] = 0x0B;
  WriteFile("header.pcx", notPcx);
  Bytes noMarker = MakeFile(0, 0, 9, 9, Bytes(100, 3));
  noMarker[noMarker.size() - 769] = 0x0D;
  WriteFile("footer.pcx", noMarker);
  WriteFile("tiny.pcx", {0x0A, 5});
  // A header, then the file ends before there is room for the palette block.
  Bytes shortFile = MakeFile(0, 0, 9, 9, {});
  shortFile.resize(500);
  WriteFile("short.pcx", shortFile);

  struct Case {
    const char* file;
    const char* message;
  };
  for (const Case& c : {Case{"header.pcx", "Not PCX file ( header error )\n"},
                        Case{"tiny.pcx", "Not PCX file ( header error )\n"},
                        Case{"footer.pcx", "Not PCX file ( footer error ) \n"},
                        Case{"short.pcx", "Not PCX file ( footer error ) \n"}, Case{"missing.pcx", ""}}) {
    const Bytes dac = Dac();
    Bytes page = NewPage(0x77);
    testing::internal::CaptureStdout();
    EXPECT_EQ(pcx_->Load(c.file, page.data(), 3), -1) << c.file;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.file;
    EXPECT_EQ(page, NewPage(0x77)) << c.file;
    EXPECT_EQ(Dac(), dac) << c.file;
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(pcx_->ReadHeader("missing.pcx"), -1);
  EXPECT_EQ(pcx_->ReadFooter("missing.pcx", 3), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Sizes from damaged or foreign headers: every write stays inside the page.
TEST_F(PcxTest, NoHeaderSizeWritesOutsideThePage) {
  std::vector<uint8_t> runs;
  for (int i = 0; i < 6000; ++i) runs.insert(runs.end(), {0xC0 + 63, 0x11});
  struct Case {
    const char* what;
    int16_t x1, y1, x2, y2;
    bool writes;
  };
  for (const Case& c : {Case{"zero width", 10, 0, 9, 199, false}, Case{"negative width", 10, 0, 0, 199, false},
                        Case{"zero height", 0, 5, 319, 4, false}, Case{"negative height", 0, 5, 319, -40, false},
                        Case{"wider than a page", 0, 0, 999, 199, true},
                        Case{"taller than a page", 0, 0, 319, 999, true},
                        Case{"widest there is", -32768, 0, 32767, 1, true},
                        Case{"both too large", -32768, -32768, 32767, 32767, true}}) {
    WriteFile("size.pcx", MakeFile(c.x1, c.y1, c.x2, c.y2, runs));
    // The page between two guard areas, as pages lie among other memory.
    constexpr size_t kGuard = 4096;
    Bytes arena(kGuard + kPageSize + kGuard, 0xAB);
    uint8_t* page = arena.data() + kGuard;
    EXPECT_EQ(pcx_->Load("size.pcx", page, 1), 0) << c.what;
    EXPECT_EQ(Bytes(arena.begin(), arena.begin() + kGuard), Bytes(kGuard, 0xAB)) << c.what;
    EXPECT_EQ(Bytes(arena.end() - kGuard, arena.end()), Bytes(kGuard, 0xAB)) << c.what;
    EXPECT_EQ(page[0], c.writes ? 0x11 : 0xAB) << c.what;
  }

  // A run over the page's last byte stops there.
  Bytes data(63999, 0x01);
  data.insert(data.end(), {0xC0 + 63, 0x09});
  WriteFile("end.pcx", MakeFile(0, 0, 319, 199, data));
  Bytes arena(kPageSize + 64, 0xAB);
  EXPECT_EQ(pcx_->Load("end.pcx", arena.data(), 1), 0);
  EXPECT_EQ(arena[63998], 0x01);
  EXPECT_EQ(arena[63999], 0x09);
  EXPECT_EQ(Bytes(arena.begin() + kPageSize, arena.end()), Bytes(64, 0xAB));
}

TEST_F(PcxTest, ARunPastItsLineRunsOnAndTheNextLineStartsAtColumnZero) {
  // Width 3: the first line is one run of 5, the second three single pixels.
  WriteFile("long.pcx", MakeFile(0, 0, 2, 1, {0xC5, 7, 1, 2, 3}));
  Bytes page = NewPage(0);
  ASSERT_EQ(pcx_->Load("long.pcx", page.data(), 1), 0);
  EXPECT_EQ(Bytes(page.begin(), page.begin() + 6), (Bytes{7, 7, 7, 7, 7, 0}));
  EXPECT_EQ(Bytes(page.begin() + 320, page.begin() + 324), (Bytes{1, 2, 3, 0}));
}

TEST_F(PcxTest, LinesPaddedBeyondTheWidthKeepOnlyTheImage) {
  // Width 5, lines of 6 bytes: the sixth is padding, also inside a run.
  WriteFile("padded.pcx", MakeFile(0, 0, 4, 2, {1, 2, 3, 4, 5, 0x33, 0xC6, 4, 6, 7, 8, 9, 10, 0x33}, 6));
  Bytes page = NewPage(0);
  ASSERT_EQ(pcx_->Load("padded.pcx", page.data(), 1), 0);
  EXPECT_EQ(Bytes(page.begin(), page.begin() + 6), (Bytes{1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(Bytes(page.begin() + 320, page.begin() + 326), (Bytes{4, 4, 4, 4, 4, 0}));
  EXPECT_EQ(Bytes(page.begin() + 640, page.begin() + 646), (Bytes{6, 7, 8, 9, 10, 0}));
}

TEST_F(PcxTest, DecodingEndsWhereTheFileEnds) {
  // Too little data for the image: the palette block is decoded as pixels too, then the
  // file ends and so does the image.
  WriteFile("cut.pcx", MakeFile(0, 0, 319, 199, Bytes(15, 3)));
  Bytes page = NewPage(0xEE);
  ASSERT_EQ(pcx_->Load("cut.pcx", page.data(), 1), 0);
  EXPECT_EQ(Bytes(page.begin(), page.begin() + 15), Bytes(15, 3));
  EXPECT_EQ(Bytes(page.begin() + 15, page.begin() + 18), (Bytes{0x0C, 0, 5}));
  EXPECT_EQ(Bytes(page.end() - 320, page.end()), Bytes(320, 0xEE));
}

TEST_F(PcxTest, SaveReplacesTheFileOnlyWhenComplete) {
  const Bytes old(3000, 0x42);
  WriteFile("keep.pcx", old);
  const Bytes page = RandomPage(11);

  // Rectangles off the page are refused; nothing is written.
  for (const auto& r : {std::vector<int16_t>{0, 0, 320, 10}, {-1, 0, 10, 10}, {0, 0, 10, 200}, {5, -3, 6, 7}}) {
    EXPECT_EQ(pcx_->Save("keep.pcx", r[0], r[1], r[2], r[3], page.data()), -1);
  }
  EXPECT_EQ(ReadFile("keep.pcx"), old);
  EXPECT_EQ(pcx_->Save("no-such-dir/x.pcx", 0, 0, 9, 9, page.data()), -1);

  // A write that fails part-way keeps the old file, and no temporary is left.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 8000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int16_t result = pcx_->Save("keep.pcx", 0, 0, 319, 199, page.data());
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(ReadFile("keep.pcx"), old);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++entries;
  EXPECT_EQ(entries, 1);

  // A complete save replaces it whole, under the name the file already had.
  ASSERT_EQ(pcx_->Save("KEEP.PCX", 0, 0, 9, 0, NewPage(5).data()), 0);
  EXPECT_EQ(ReadFile("keep.pcx").size(), 128u + 2u + 769u);
}

// ---- files exchanged with ImageMagick ----------------------------------------------------------


TEST_F(PcxTest, ImageMagickReadsOurFilesWithEveryPixelAndColour) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const Bytes page = RandomPage(21);
  const Bytes table = RandomTable(22);
  Screen::SetPalette(table.data(), 0, 256);
  struct Rect {
    int x1, y1, x2, y2;
  };
  for (const Rect& r : {Rect{0, 0, 319, 199}, Rect{101, 17, 137, 39}, Rect{319, 199, 319, 199}, Rect{0, 5, 2, 5}}) {
    ASSERT_EQ(pcx_->Save("ours.pcx", r.x1, r.y1, r.x2, r.y2, page.data()), 0);
    ASSERT_EQ(Shell("convert ours.pcx -depth 8 rgb:ours.rgb"), 0) << ConvertLog();
    const Bytes rgb = ReadFile("ours.rgb");
    const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w * h * 3)) << w << "x" << h;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint8_t index = page[(r.y1 + y) * 320 + r.x1 + x];
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(rgb[(y * w + x) * 3 + c], table[index * 3 + c] * 4) << w << "x" << h << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(PcxTest, PaletteFilesFromImageMagickLoadWithEveryPixelRight) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  std::mt19937 random(5);
  struct Case {
    int colours, w, h;
  };
  for (const Case& c : {Case{3, 1, 7}, Case{5, 37, 11}, Case{40, 99, 23}, Case{256, 320, 200}, Case{200, 63, 41}}) {
    // Distinct colours, spread over the image in a pattern that is not a plain repeat.
    std::vector<Bytes> colours;
    while (static_cast<int>(colours.size()) < c.colours) {
      Bytes colour{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
      if (std::find(colours.begin(), colours.end(), colour) == colours.end()) colours.push_back(colour);
    }
    Bytes rgb;
    for (int i = 0; i < c.w * c.h; ++i) {
      const Bytes& colour = colours[(i < c.colours ? i : random()) % c.colours];
      rgb.insert(rgb.end(), colour.begin(), colour.end());
    }
    WriteFile("theirs.rgb", rgb);
    const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
    ASSERT_EQ(Shell("convert -size " + size + " -depth 8 rgb:theirs.rgb -type Palette theirs.pcx"), 0)
        << ConvertLog();

    Bytes page = NewPage(0);
    ASSERT_EQ(pcx_->Load("theirs.pcx", page.data(), 1), 0) << size;
    const Bytes dac = Dac();
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const uint8_t index = page[y * 320 + x];
        if (x >= c.w || y >= c.h) {
          ASSERT_EQ(index, 0) << size << " outside at " << x << "," << y;
          continue;
        }
        for (int k = 0; k < 3; ++k) {
          ASSERT_EQ(dac[index * 3 + k], rgb[(y * c.w + x) * 3 + k] >> 2) << size << " at " << x << "," << y;
        }
      }
    }
  }
}
