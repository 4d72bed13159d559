// Text output: decomposition, set selection, composition, effects, advances and clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "wormpit/hangul/hangul.h"
#include "wormpit/hangul/johab.h"
#include "tests/hangul/hangul_fixture.h"

using namespace wormpit;

namespace {

// The Johab bytes of UTF-8 text.
std::string J(const std::string& utf8) {
  std::string johab, error;
  EXPECT_TRUE(Utf8ToJohab(utf8, johab, error)) << error;
  return johab;
}

// The glyph a syllable should be: the given glyphs ORed (set -1: not drawn).
struct Parts {
  int initial_set, initial, vowel_set, vowel, final_set, final;
};
std::array<uint8_t, 32> Composed(const Parts& p) {
  std::array<uint8_t, 32> glyph{};
  for (int i = 0; i < 32; ++i) {
    if (p.initial_set >= 0) glyph[i] |= InitialGlyph(p.initial_set, p.initial)[i];
    if (p.vowel_set >= 0) glyph[i] |= VowelGlyph(p.vowel_set, p.vowel)[i];
    if (p.final_set >= 0) glyph[i] |= FinalGlyph(p.final_set, p.final)[i];
  }
  return glyph;
}

using TextTest = HangulTest;

// Every pixel of the 16 x 16 cell at (x, y) is `color` where the glyph has ink and 0 elsewhere.
void ExpectCell(const TextTest& t, int x, int y, const uint8_t* glyph, uint8_t color, const std::string& what) {
  int wrong = 0;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c)
      if (t.At(x + c, y + r) != (HangulPixel(glyph, c, r) ? color : 0)) ++wrong;
  EXPECT_EQ(wrong, 0) << what;
}

}  // namespace

TEST_F(TextTest, SyllablesTakeTheirGlyphsFromTheSetsTheirLettersSelect) {
  struct Case {
    const char* syllable;
    Parts parts;
  };
  // Glyph indices: ㄱ 1, ㄴ 3, ㅂ 8, ㅇ 12, ㅎ 19; ㅏ 1, ㅗ 9, ㅘ 10, ㅜ 14, ㅝ 15, ㅞ 16,
  // ㅡ 19, ㅢ 20; finals ㄱ 1, ㄴ 4, ㄹ 8, ㄺ 9.
  const Case cases[] = {
      {"가", {0, 1, 0, 1, -1, 0}},  {"고", {1, 1, 0, 9, -1, 0}},   {"구", {2, 1, 0, 14, -1, 0}},
      {"과", {3, 1, 0, 10, -1, 0}}, {"궈", {4, 1, 0, 15, -1, 0}},  {"각", {5, 1, 2, 1, 0, 1}},
      {"곡", {6, 1, 2, 9, 3, 1}},   {"곽", {7, 1, 2, 10, 0, 1}},   {"의", {3, 12, 1, 20, -1, 0}},
      {"나", {0, 3, 1, 1, -1, 0}},  {"한", {5, 19, 3, 1, 0, 4}},   {"글", {6, 1, 2, 19, 3, 8}},
      {"뷁", {7, 8, 3, 16, 2, 9}},  {"ㅏ", {-1, 0, 0, 1, -1, 0}},
  };
  for (const Case& c : cases) {
    page_.assign(kPageSize, 0);
    han_->Out(J(c.syllable).c_str(), 40, 30, 9, 0);
    ExpectCell(*this, 40, 30, Composed(c.parts).data(), 9, c.syllable);
  }
  EXPECT_EQ(J("한"), "\xD0\x65");
  EXPECT_EQ(J("과"), "\x89\xC1");
  EXPECT_EQ(J("글"), "\x8B\x69");
}

TEST_F(TextTest, FieldsThatAreNoLettersDrawNothingForTheirComponent) {
  // Initial filler with ㅏ, alone and with final ㄱ: the vowel from sets 0 and 2.
  han_->Out("\x84\x61", 0, 0, 5, 0);
  ExpectCell(*this, 0, 0, Composed({-1, 0, 0, 1, -1, 0}).data(), 5, "filler + ㅏ");
  han_->Out("\x84\x62", 20, 0, 5, 0);
  ExpectCell(*this, 20, 0, Composed({-1, 0, 2, 1, 0, 1}).data(), 5, "filler + ㅏ + ㄱ");
  // Final code 18 is no letter: 가 as without a final.
  han_->Out("\x88\x72", 40, 0, 5, 0);
  ExpectCell(*this, 40, 0, Composed({0, 1, 0, 1, -1, 0}).data(), 5, "가 with final code 18");
  // No letter at all: nothing, and effect 1 paints the whole cell.
  han_->Out("\x84\x41", 60, 0, 5, 0);
  ExpectCell(*this, 60, 0, Composed({-1, 0, -1, 0, -1, 0}).data(), 5, "fillers only");
  han_->Out("\x84\x41", 80, 0, 5, 1);
  std::array<uint8_t, 32> full;
  full.fill(0xFF);
  ExpectCell(*this, 80, 0, full.data(), 5, "fillers only, inverse");
  // Out-of-range fields given to HanPutXy use their five bits.
  HanPutXy(static_cast<char>(2 + 32), static_cast<char>(3 + 64), static_cast<char>(1 + 128), 100, 0, 5, 0);
  ExpectCell(*this, 100, 0, Composed({0, 1, 0, 1, -1, 0}).data(), 5, "fields beyond five bits");
}

TEST_F(TextTest, ALeadByteAtTheEndIsPairedWithTheTerminator) {
  // 0xD0: initial ㅎ (code 20), vowel code 0, final 0; the loop ends after it.
  han_->Out("A\xD0", 10, 20, 3, 0);
  ExpectCell(*this, 18, 20, InitialGlyph(0, 19), 3, "ㅎ alone");
  EXPECT_EQ(crntX, 10 + 8 + 16);
  EXPECT_EQ(crntY, 20);
}

TEST_F(TextTest, EmptyStringDrawsNothingAndLeavesThePositionAtTheStart) {
  crntX = 1, crntY = 2;
  han_->Out("", 30, 40, 7, 0);
  EXPECT_EQ(crntX, 30);
  EXPECT_EQ(crntY, 40);
  EXPECT_EQ(std::count(page_.begin(), page_.end(), 0), kPageSize);
}

TEST_F(TextTest, AdvancesMoveEachCharacterAndThePosition) {
  han_->Out(J("A가B").c_str(), 10, 20, 4, 0);
  EXPECT_EQ(crntX, 10 + 8 + 16 + 8);
  EXPECT_EQ(crntY, 20);
  ExpectCell(*this, 18, 20, Composed({0, 1, 0, 1, -1, 0}).data(), 4, "가 after A");

  // A vertical advance runs syllables down a column.
  page_.assign(kPageSize, 0);
  han_->SetHMove(0, 16);
  han_->Out(J("가나").c_str(), 100, 50, 4, 0);
  ExpectCell(*this, 100, 50, Composed({0, 1, 0, 1, -1, 0}).data(), 4, "가");
  ExpectCell(*this, 100, 66, Composed({0, 3, 1, 1, -1, 0}).data(), 4, "나 below it");
  EXPECT_EQ(crntX, 100);
  EXPECT_EQ(crntY, 82);

  // One character: drawn where asked, the position only advanced.
  han_->SetEMove(6, 1);
  crntX = 5, crntY = 7;
  han_->Out('A', 200, 100, 4, 0);
  EXPECT_EQ(crntX, 11);
  EXPECT_EQ(crntY, 8);
  EXPECT_EQ(At(200 + 1, 100 + 4), 4);  // the bar of A
}

TEST_F(TextTest, LatinCharactersUseTheirCodeAsAnUnsignedByte) {
  EngPutXy(static_cast<char>(0xDB), 0, 0, 6, 0);  // full block
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, y), y < 8 ? 6 : 0) << x << "," << y;
}

TEST_F(TextTest, InverseLatinPaintsTheWholeCellButTheGlyph) {
  page_.assign(kPageSize, 7);
  han_->Out("A", 16, 16, 2, 1);
  const uint8_t* glyph = english + 'A' * 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(At(16 + x, 16 + y), LatinPixel(glyph, x, y) ? 7 : 2) << x << "," << y;
  EXPECT_EQ(At(24, 16), 7);
  EXPECT_EQ(At(16, 32), 7);
}

// The ring and shadow effects against their definition pixel by pixel: neighbours across a
// byte boundary do not count, since the shifts stay within a byte.
TEST_F(TextTest, OutlineAndShadowAreTheRingAndTheShadowOfTheGlyph) {
  auto check = [](const uint8_t* glyph, int bytes_per_row, const std::string& what) {
    const int width = 8 * bytes_per_row, chars = 16 * bytes_per_row;
    auto ink = [&](int x, int y) {
      return x >= 0 && x < width && y >= 0 && y < 16 && (glyph[y * bytes_per_row + x / 8] & (0x80 >> (x % 8))) != 0;
    };
    auto same_byte = [](int x, int nx) { return nx >= 0 && x / 8 == nx / 8; };
    uint8_t ring[32], shadow[32];
    std::memcpy(ring, glyph, static_cast<size_t>(chars));
    std::memcpy(shadow, glyph, static_cast<size_t>(chars));
    OutLine(ring, static_cast<int16_t>(chars));
    Shadow(shadow, static_cast<int16_t>(chars));
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < width; ++x) {
        const bool left = same_byte(x, x - 1) && ink(x - 1, y), right = same_byte(x, x + 1) && ink(x + 1, y);
        const bool near = left || right || ink(x, y - 1) || ink(x, y + 1);
        const bool want_ring = !ink(x, y) && near;
        const bool want_shadow = !ink(x, y) && (left || ink(x, y - 1));
        const bool got_ring = (ring[y * bytes_per_row + x / 8] & (0x80 >> (x % 8))) != 0;
        const bool got_shadow = (shadow[y * bytes_per_row + x / 8] & (0x80 >> (x % 8))) != 0;
        if (got_ring != want_ring || got_shadow != want_shadow) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << what;
  };
  for (int code = 0; code < 256; ++code) check(english + code * 16, 1, "Latin " + std::to_string(code));
  for (const char* s : {"한", "글", "뷁", "쌓", "ㅃ"}) {
    const std::string j = J(s);
    const int code = static_cast<uint8_t>(j[0]) * 256 + static_cast<uint8_t>(j[1]);
    HanPutXy(static_cast<char>(code >> 10 & 31), static_cast<char>(code >> 5 & 31), static_cast<char>(code & 31), 0,
             0, 1, 0);
    check(han_mem, 2, s);
  }
  // A full glyph has no ring, and nothing outside the bitmap changes.
  uint8_t guarded[34];
  std::memset(guarded, 0xA5, sizeof guarded);
  std::memset(guarded + 1, 0xFF, 32);
  OutLine(guarded + 1, 32);
  EXPECT_EQ(guarded[0], 0xA5);
  EXPECT_EQ(guarded[33], 0xA5);
  for (int i = 1; i <= 32; ++i) EXPECT_EQ(guarded[i], 0) << i;
}

TEST_F(TextTest, EffectsApplyToHangulBeforeDrawing) {
  han_->Out(J("한").c_str(), 0, 0, 8, 2);
  uint8_t ring[32];
  const std::array<uint8_t, 32> glyph = Composed({5, 19, 3, 1, 0, 4});
  std::memcpy(ring, glyph.data(), 32);
  OutLine(ring, 32);
  ExpectCell(*this, 0, 0, ring, 8, "outlined 한");
}

TEST_F(TextTest, PutFontUsesTheLowByteOfTheColourAndLeavesClearBitsAlone) {
  page_.assign(kPageSize, 3);
  uint8_t glyph[32] = {0x80, 0x01};
  PutFont16(glyph, 10, 10, 0x1234);
  EXPECT_EQ(At(10, 10), 0x34);
  EXPECT_EQ(At(25, 10), 0x34);
  EXPECT_EQ(At(11, 10), 3);
  EXPECT_EQ(At(10, 11), 3);
  uint8_t latin[16] = {};
  latin[15] = 0x01;
  PutFont8(latin, 0, 0, 0x2A);
  EXPECT_EQ(At(7, 15), 0x2A);  // the sixteenth row is drawn whatever the font's height
  EXPECT_EQ(crntX, 16 + 8);
}

// Each of the 256 values a glyph row can take sets exactly its ink pixels over a background of
// every colour, leftmost pixel from bit 7, whether the cell lies inside the page, against its
// right edge or across it; nothing else on the page changes.
TEST_F(TextTest, EveryGlyphRowSetsExactlyItsInkPixels) {
  const int lefts[] = {0, 100, 312, 316};
  for (const int left : lefts) {
    for (const int half : {0, 128}) {
      for (size_t i = 0; i < page_.size(); ++i) page_[i] = static_cast<uint8_t>(i * 7 + 1);
      std::vector<uint8_t> want = page_;
      // Eight glyphs down the page, the row at y holding the value half + y.
      for (int glyph = 0; glyph < 8; ++glyph) {
        uint8_t rows[16];
        for (int r = 0; r < 16; ++r) rows[r] = static_cast<uint8_t>(half + 16 * glyph + r);
        PutFont8(rows, static_cast<int16_t>(left), static_cast<int16_t>(16 * glyph), 0xC5);
      }
      for (int y = 0; y < 128; ++y)
        for (int c = 0; c < 8 && left + c < kScreenWidth; ++c)
          if (((half + y) & (0x80 >> c)) != 0) want[static_cast<size_t>(y * kScreenWidth + left + c)] = 0xC5;
      int wrong = 0;
      for (size_t i = 0; i < page_.size(); ++i) wrong += page_[i] != want[i] ? 1 : 0;
      EXPECT_EQ(wrong, 0) << "cell at x " << left << ", rows from " << half;
    }
  }
}

// Cells partly or wholly off the page draw exactly their pixels on it and nothing else.
TEST_F(TextTest, DrawingIsClippedToThePage) {
  std::vector<uint8_t> guarded(kPageSize + 2 * 4096, 0xEE);
  uint8_t* page = guarded.data() + 4096;
  std::fill(page, page + kPageSize, 0);
  han_->Screen(page);
  const std::string text = J("한A");
  // The same text drawn well inside a reference page.
  std::vector<uint8_t> reference(kPageSize, 0);
  hangulScr = reference.data();
  han_->Out(text.c_str(), 100, 100, 9, 1);
  hangulScr = page;
  const int places[][2] = {{-10, -7}, {310, 190}, {-20, 100}, {100, 195}, {-24, -16}, {320, 0}, {0, 200},
                           {-32768, -32768}, {32760, 32760}};
  for (const auto& p : places) {
    std::fill(page, page + kPageSize, 0);
    han_->Out(text.c_str(), static_cast<int16_t>(p[0]), static_cast<int16_t>(p[1]), 9, 1);
    int wrong = 0;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        const int rx = x - p[0] + 100, ry = y - p[1] + 100;
        const bool inside = rx >= 100 && rx < 124 && ry >= 100 && ry < 116;
        const uint8_t want = inside ? reference[static_cast<size_t>(ry * kScreenWidth + rx)] : 0;
        if (page[y * kScreenWidth + x] != want) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << p[0] << "," << p[1];
  }
  EXPECT_EQ(std::count(guarded.begin(), guarded.begin() + 4096, 0xEE), 4096);
  EXPECT_EQ(std::count(guarded.end() - 4096, guarded.end(), 0xEE), 4096);
}

// Every modern syllable's Johab fields name its own three letters.
TEST(Decomposition, EveryModernSyllableGivesItsLetters) {
  for (uint32_t s = 0; s < 11172; ++s) {
    const int32_t code = JohabCode(0xAC00 + s);
    ASSERT_GE(code, 0x8000);
    EXPECT_EQ(hantable[0][code >> 10 & 31], static_cast<int>(s / 588 + 1)) << s;
    EXPECT_EQ(hantable[1][code >> 5 & 31], static_cast<int>(s % 588 / 28 + 1)) << s;
    EXPECT_EQ(hantable[2][code & 31], static_cast<int>(s % 28)) << s;
  }
}
