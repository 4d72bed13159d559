// A headless machine with the program's text object drawing into an off-screen page; the
// text module's program-wide state and fonts are put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "wormpit/hangul/hangul.h"
#include "wormpit/runtime/session.h"

using namespace wormpit;

class HangulTest : public ::testing::Test {
 public:
  uint8_t At(int x, int y) const { return page_[static_cast<size_t>(y * kScreenWidth + x)]; }

 protected:
  void SetUp() override {
    pc::Options o;
    o.headless = true;
    session_ = std::make_unique<pc::Session>(o);
    han_ = std::make_unique<Hangul>();
    std::memcpy(saved_hangul_.data(), hangul, sizeof hangul);
    std::memcpy(saved_english_.data(), english, sizeof english);
    page_.assign(kPageSize, 0);
    han_->Screen(page_.data());
  }
  void TearDown() override {
    std::memcpy(hangul, saved_hangul_.data(), sizeof hangul);
    std::memcpy(english, saved_english_.data(), sizeof english);
    hanDx = 16, hanDy = 0, engDx = 8, engDy = 0;
    xHsize = 16, yHsize = 16, xEsize = 8, yEsize = 8;
    hangulScr = nullptr;
    han_.reset();
    session_.reset();
  }

  std::unique_ptr<pc::Session> session_;
  std::unique_ptr<Hangul> han_;
  std::vector<uint8_t> page_;
  std::array<uint8_t, kHangulFontSize> saved_hangul_{};
  std::array<uint8_t, kLatinFontSize> saved_english_{};
};

// Pixel (x, y) of a 32-byte Hangul glyph or a 16-byte Latin glyph.
inline bool HangulPixel(const uint8_t* glyph, int x, int y) {
  return (glyph[2 * y + x / 8] & (0x80 >> (x % 8))) != 0;
}
inline bool LatinPixel(const uint8_t* glyph, int x, int y) { return (glyph[y] & (0x80 >> x)) != 0; }

// Glyph addresses in the three regions of the Hangul store.
inline const uint8_t* InitialGlyph(int set, int index) { return first + set * 640 + index * 32; }
inline const uint8_t* VowelGlyph(int set, int index) { return mid + set * 704 + index * 32; }
inline const uint8_t* FinalGlyph(int set, int index) { return endtable + set * 896 + index * 32; }
