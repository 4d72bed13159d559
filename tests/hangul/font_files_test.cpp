// Font files over the built-in fonts: names that set the advance and size, short files,
// missing files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "wormpit/hangul/hangul.h"
#include "wormpit/pc/files.h"
#include "tests/hangul/hangul_fixture.h"

using namespace wormpit;

namespace {

// Runs each test inside its own temporary directory as the current one, so the bare names given to
// HanFont and EngFont find the files written by the test.
class FontFileTest : public HangulTest {
 protected:
  void SetUp() override {
    HangulTest::SetUp();
    start_dir_ = pc::current_dir();
    // The process id and the test name keep test runs side by side from sharing a directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("wormpit_fonts_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    ASSERT_TRUE(pc::change_dir(dir_.string()));
  }
  void TearDown() override {
    // The directory is left before it is removed, so the process does not go on in one that is
    // gone.
    pc::change_dir(start_dir_);
    std::filesystem::remove_all(dir_);
    HangulTest::TearDown();
  }

  // A file of `size` bytes, byte i being (i * 7 + salt) mod 251.
  static std::vector<uint8_t> Write(const std::string& name, size_t size, int salt) {
    std::vector<uint8_t> bytes(size);
    // The remainder by 251 makes the pattern repeat after 251 bytes, not 256, so data loaded at a
    // wrong power-of-two offset would show. With salt 1 the bytes run 1, 8, 15, and byte 36 is 253
    // % 251 = 2.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(salt)) % 251);
    std::FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return bytes;
  }

  std::string start_dir_;
  std::filesystem::path dir_;
};

}  // namespace

TEST_F(FontFileTest, HangulFontNamesSetTheAdvanceOnlyWhenExactlyKnown) {
  struct Case {
    const char* file_on_disk;
    const char* name_given;
    int16_t advance;
  };
  const Case cases[] = {
      {"han16x16.fnt", "han16x16.fnt", 16}, {"han12x12.fnt", "han12x12.fnt", 12},
      {"han16x16.fnt", "HAN16X16.FNT", 3},  // found without regard to case, but not the name
      {"han16x16.fnt", "./han16x16.fnt", 3}, {"other.fnt", "other.fnt", 3},
  };
  int salt = 0;
  for (const Case& c : cases) {
    // A new salt for each case changes the bytes, so the comparison below cannot pass on a font
    // left by the case before.
    const std::vector<uint8_t> bytes = Write(c.file_on_disk, kHangulFontSize, ++salt);
    // Marker values that differ from what a known name sets. A case that expects advance 3 is a
    // name not recognised, and then all four must survive although the glyphs are loaded.
    han_->SetHMove(3, 4);
    xHsize = 1, yHsize = 2;
    han_->HanFont(c.name_given);
    EXPECT_EQ(0, std::memcmp(hangul, bytes.data(), kHangulFontSize)) << c.name_given;
    EXPECT_EQ(hanDx, c.advance) << c.name_given;
    EXPECT_EQ(hanDy, c.advance == 3 ? 4 : 0) << c.name_given;
    EXPECT_EQ(xHsize, c.advance == 3 ? 1 : 16) << c.name_given;
    EXPECT_EQ(yHsize, c.advance == 3 ? 2 : 16) << c.name_given;
    std::remove(c.file_on_disk);
  }
}

TEST_F(FontFileTest, LatinFontNamesSetAdvanceAndCellSize) {
  struct Case {
    const char* name;
    int16_t advance, width, height;
  };
  // The advance and width come from the name, not simply from its digits: eng5x12 gives 6 and 6 by
  // 12. The last name is unknown, so its 2, 3 and 4 are the markers set in the loop.
  const Case cases[] = {{"eng8x16.fnt", 8, 8, 16}, {"eng5x12.fnt", 6, 6, 12}, {"eng4x5.fnt", 5, 5, 5},
                        {"eng8x8.fnt", 8, 8, 8},   {"eng8x14.fnt", 8, 8, 14}, {"eng9x9.fnt", 2, 3, 4}};
  int salt = 0;
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Write(c.name, kLatinFontSize, ++salt);
    han_->SetEMove(2, 1);
    xEsize = 3, yEsize = 4;
    han_->EngFont(c.name);
    EXPECT_EQ(0, std::memcmp(english, bytes.data(), kLatinFontSize)) << c.name;
    EXPECT_EQ(engDx, c.advance) << c.name;
    EXPECT_EQ(engDy, c.advance == 2 ? 1 : 0) << c.name;
    EXPECT_EQ(xEsize, c.width) << c.name;
    EXPECT_EQ(yEsize, c.height) << c.name;
  }
}

TEST_F(FontFileTest, AShortFileFillsWhatItHoldsRegionByRegion) {
  // 6,000 bytes: all initial sets, the first 880 bytes of the vowel sets, no final sets.
  const std::vector<uint8_t> bytes = Write("han16x16.fnt", 6000, 1);
  han_->HanFont("han16x16.fnt");
  EXPECT_EQ(0, std::memcmp(hangul, bytes.data(), 6000));
  // What lies beyond the end of the file keeps the built-in bytes that the fixture copied in
  // SetUp.
  EXPECT_EQ(0, std::memcmp(hangul + 6000, saved_hangul_.data() + 6000, kHangulFontSize - 6000));
  EXPECT_EQ(hanDx, 16);

  // 100 bytes are six whole glyphs of 16 bytes and the first four rows of the seventh.
  const std::vector<uint8_t> latin = Write("eng8x8.fnt", 100, 2);
  han_->EngFont("eng8x8.fnt");
  EXPECT_EQ(0, std::memcmp(english, latin.data(), 100));
  EXPECT_EQ(0, std::memcmp(english + 100, saved_english_.data() + 100, kLatinFontSize - 100));
}

TEST_F(FontFileTest, AMissingFileIsReportedAndChangesNothing) {
  // Advances other than the 16 and 8 these names would set, so a change made before the file is
  // found missing would show.
  han_->SetHMove(3, 0);
  han_->SetEMove(5, 0);
  ::testing::internal::CaptureStdout();
  han_->HanFont("han16x16.fnt");
  han_->EngFont("eng8x16.fnt");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Font file not found\nFont file not found\n");
  EXPECT_EQ(0, std::memcmp(hangul, saved_hangul_.data(), kHangulFontSize));
  EXPECT_EQ(0, std::memcmp(english, saved_english_.data(), kLatinFontSize));
  EXPECT_EQ(hanDx, 3);
  EXPECT_EQ(engDx, 5);
  EXPECT_EQ(xEsize, 8);
  EXPECT_EQ(yEsize, 8);
}

TEST_F(FontFileTest, LoadedGlyphsAreTheOnesDrawn) {
  std::vector<uint8_t> bytes(kLatinFontSize, 0);
  // Row 3 of A, byte 65 * 16 + 3 = 1043. The bits of 0x81 are the leftmost and the rightmost
  // pixel, which the loop below expects at x = 0 and x = 7.
  bytes['A' * 16 + 3] = 0x81;
  std::FILE* f = std::fopen("eng8x16.fnt", "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  han_->EngFont("eng8x16.fnt");
  han_->Out("A", 0, 0, 9, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, y), y == 3 && (x == 0 || x == 7) ? 9 : 0) << x << "," << y;
}
