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

class HangulTest : public ::testing::Test {
 public:
  uint8_t At(int x, int y) const { return page_[static_cast<size_t>(y * wormpit::kScreenWidth + x)]; }

 protected:
  void SetUp() override {
    pc::Options o;
    o.headless = true;
    session_ = std::make_unique<pc::Session>(o);
    han_ = std::make_unique<wormpit::Hangul>();
    std::memcpy(saved_hangul_.data(), wormpit::hangul, sizeof wormpit::hangul);
    std::memcpy(saved_english_.data(), wormpit::english, sizeof wormpit::english);
    page_.assign(wormpit::kPageSize, 0);
    han_->Screen(page_.data());
  }
  void TearDown() override {
    std::memcpy(wormpit::hangul, saved_hangul_.data(), sizeof wormpit::hangul);
    std::memcpy(wormpit::english, saved_english_.data(), sizeof wormpit::english);
    wormpit::hanDx = 16, wormpit::hanDy = 0, wormpit::engDx = 8, wormpit::engDy = 0;
    wormpit::xHsize = 16, wormpit::yHsize = 16, wormpit::xEsize = 8, wormpit::yEsize = 8;
    wormpit::hangulScr = nullptr;
    han_.reset();
    session_.reset();
  }

  std::unique_ptr<pc::Session> session_;
  std::unique_ptr<wormpit::Hangul> han_;
  std::vector<uint8_t> page_;
  std::array<uint8_t, wormpit::kHangulFontSize> saved_hangul_{};
  std::array<uint8_t, wormpit::kLatinFontSize> saved_english_{};
};

// Pixel (x, y) of a 32-byte Hangul glyph or a 16-byte Latin glyph.
inline bool HangulPixel(const uint8_t* glyph, int x, int y) {
  return (glyph[2 * y + x / 8] & (0x80 >> (x % 8))) != 0;
}
inline bool LatinPixel(const uint8_t* glyph, int x, int y) { return (glyph[y] & (0x80 >> x)) != 0; }

// Glyph addresses in the three regions of the Hangul store.
inline const uint8_t* InitialGlyph(int set, int index) { return wormpit::first + set * 640 + index * 32; }
inline const uint8_t* VowelGlyph(int set, int index) { return wormpit::mid + set * 704 + index * 32; }
inline const uint8_t* FinalGlyph(int set, int index) { return wormpit::endtable + set * 896 + index * 32; }
