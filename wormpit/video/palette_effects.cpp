// Palette effects (fades, colour cycling, the turn to grey) and colour tools (remapping to
// the loaded colours, counting and replacing pixel values).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wormpit/pc/pc.h"
#include "wormpit/dos/timer.h"
#include "wormpit/video/screen.h"

namespace wormpit {

namespace {

constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr int kColours = 256;
constexpr int kTableSize = 768;
// Components run from 0 to 63, so 64 steps of one take any colour anywhere.
constexpr int kSteps = 64;

void WriteDacEntry(int entry, const uint8_t* rgb) {
  pc::outp(kDacWriteIndex, static_cast<uint8_t>(entry));
  pc::outp(kDacData, rgb[0]);
  pc::outp(kDacData, rgb[1]);
  pc::outp(kDacData, rgb[2]);
}

uint8_t GreyLevel(const uint8_t* rgb) { return static_cast<uint8_t>((30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2]) / 100); }

uint8_t StepTowards(uint8_t value, uint8_t target) {
  if (value > target) return static_cast<uint8_t>(value - 1);
  if (value < target) return static_cast<uint8_t>(value + 1);
  return value;
}

// A rectangle given by two corners in any order, held to the page so that no pixel outside
// the 64,000 bytes is ever touched. Empty when it lies wholly off the page.
struct PageRect {
  int left, top, right, bottom;
  PageRect(int x1, int y1, int x2, int y2)
      : left(std::max(std::min(x1, x2), 0)),
        top(std::max(std::min(y1, y2), 0)),
        right(std::min(std::max(x1, x2), kScreenWidth - 1)),
        bottom(std::min(std::max(y1, y2), kScreenHeight - 1)) {}
  bool empty() const { return left > right || top > bottom; }
};

// The colour map of FitPal: for each entry of pal, the DAC entry nearest to it. Null when
// there is no memory for it.
uint8_t* NewColourMap(const uint8_t* pal) {
  auto* map = static_cast<uint8_t*>(std::calloc(kColours, 1));
  if (map == nullptr) {
    std::puts("Memory Alloc.. Error.");
    return nullptr;
  }
  for (int i = 0; i < kColours; ++i) map[i] = Screen::ColorSearch(pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]);
  return map;
}

void MapBytes(uint8_t* bytes, int32_t len, const uint8_t* map) {
  for (int32_t i = 0; i < len; ++i) bytes[i] = map[bytes[i]];
}

// The distinct non-zero values seen so far.
class ColourList {
 public:
  void Visit(uint8_t value) {
    if (value == 0 || seen_[value]) return;
    seen_[value] = true;
    ++count_;
  }
  int16_t count() const { return count_; }

 private:
  bool seen_[kColours] = {};
  int16_t count_ = 0;
};

}  // namespace

void Screen::FitPal(const uint8_t* pal, uint8_t* screen) { FitPal(screen, kPageSize, pal); }

void Screen::FitPal(uint8_t* image, int32_t len, const uint8_t* pal) {
  uint8_t* map = NewColourMap(pal);
  if (map == nullptr) return;
  MapBytes(image, len, map);
  std::free(map);
}

void Screen::FadeOut(int16_t speed, const uint8_t* pal) {
  if (speed == 0) {
    FillRGB(0, kColours, 0, 0, 0, 1);
    return;
  }
  uint8_t work[kTableSize];
  std::memcpy(work, pal, kTableSize);
  for (int step = 0; step < kSteps; ++step) {
    for (int i = 0; i < kColours; ++i) {
      uint8_t* rgb = work + i * 3;
      for (int c = 0; c < 3; ++c) rgb[c] = StepTowards(rgb[c], 0);
      WriteDacEntry(i, rgb);
    }
    Delay(speed);
  }
}

// A component with target t starts rising only once the level has fallen below t, so every
// component arrives at its target in the last step together.
void Screen::FadeIn(int16_t speed, const uint8_t* pal) {
  if (speed == 0) {
    SetPalette(pal, 0, kColours);
    return;
  }
  uint8_t work[kTableSize] = {};
  int level = 63;
  for (int step = 0; step < kSteps; ++step) {
    for (int i = 0; i < kColours; ++i) {
      uint8_t* rgb = work + i * 3;
      const uint8_t* target = pal + i * 3;
      for (int c = 0; c < 3; ++c) {
        if (rgb[c] < target[c] && target[c] > level) ++rgb[c];
      }
      WriteDacEntry(i, rgb);
    }
    Delay(speed);
    --level;
  }
}

void Screen::Rotate(int16_t start, int16_t end, uint8_t reverse) {
  if (start > end || end > 255 || start < 0) return;
  uint8_t* first = palette + start * 3;
  uint8_t* last = palette + end * 3 + 3;
  if (reverse == 0) {
    std::rotate(first, first + 3, last);
  } else {
    std::rotate(first, last - 3, last);
  }
  SetPalette(palette, start, static_cast<int16_t>(end - start + 1));
}

void Screen::Gray(int16_t speed, int16_t set) {
  uint8_t work[kTableSize];
  std::memcpy(work, palette, kTableSize);
  uint8_t grey[kColours];
  for (int i = 0; i < kColours; ++i) grey[i] = GreyLevel(work + i * 3);
  if (speed == 0) {
    for (int i = 0; i < kColours; ++i)
      SetRGB(static_cast<uint8_t>(i), grey[i], grey[i], grey[i], static_cast<uint8_t>(set));
    return;
  }
  for (int step = 0; step < kSteps; ++step) {
    pc::outp(kDacWriteIndex, 0);
    for (int i = 0; i < kColours; ++i) {
      uint8_t* rgb = work + i * 3;
      for (int c = 0; c < 3; ++c) rgb[c] = StepTowards(rgb[c], grey[i]);
      if (set & 1) {
        for (int c = 0; c < 3; ++c) pc::outp(kDacData, rgb[c]);
      }
      if (set & 2) std::memcpy(palette + i * 3, rgb, 3);
    }
    Delay(speed);
  }
}

int16_t Screen::ColorCount(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* screen) {
  const PageRect rect(x1, y1, x2, y2);
  ColourList list;
  if (rect.empty()) return 0;
  for (int y = rect.top; y <= rect.bottom; ++y) {
    for (int x = rect.left; x <= rect.right; ++x) list.Visit(screen[y * kScreenWidth + x]);
  }
  return list.count();
}

int16_t Screen::ColorCount(const uint8_t* image, int32_t len) {
  ColourList list;
  for (int32_t i = 0; i < len; ++i) list.Visit(image[i]);
  return list.count();
}

void Screen::ColorChange(uint8_t c1, uint8_t c2, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* screen) {
  const PageRect rect(x1, y1, x2, y2);
  if (rect.empty()) return;
  for (int y = rect.top; y <= rect.bottom; ++y) {
    uint8_t* row = screen + y * kScreenWidth;
    std::replace(row + rect.left, row + rect.right + 1, c1, c2);
  }
}

void Screen::ColorChange(uint8_t c1, uint8_t c2, uint8_t* image, int32_t len) {
  if (len > 0) std::replace(image, image + len, c1, c2);
}

}  // namespace wormpit
