// Speed of the page copy, the frame blits and the nearest-colour search.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "wormpit/runtime/session.h"
#include "wormpit/sprite/sprite.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace {

// Repeat calls return at once. The session is made before the Screen, and the reverse destruction
// of statics releases the Screen first.
void StartMachine() {
  static std::unique_ptr<pc::Session> session;
  static std::unique_ptr<Screen> screen;
  if (session) return;
  pc::Options options;
  options.headless = true;
  session = std::make_unique<pc::Session>(options);
  screen = std::make_unique<Screen>(0x13);
}

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // As 7 and 5 share no factor, the test holds for each multiple of 5; other bytes keep the low
  // byte of their index, so 6 stays 6 while 256 also becomes 0.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 % 5 == 0 ? 0 : i);
  return bytes;
}

// The baseline for BM_CopyPage: the same source bytes and size, with no session needed.
void BM_MemcpyPage(benchmark::State& state) {
  const auto src = Pattern(kPageSize);
  std::vector<uint8_t> dest(kPageSize);
  for (auto _ : state) {
    std::memcpy(dest.data(), src.data(), kPageSize);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPageSize);
}
BENCHMARK(BM_MemcpyPage);

void BM_CopyPage(benchmark::State& state) {
  StartMachine();
  const auto src = Pattern(kPageSize);
  std::vector<uint8_t> dest(kPageSize);
  for (auto _ : state) {
    Screen::Copy(src.data(), dest.data());
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPageSize);
}
BENCHMARK(BM_CopyPage);

// A frame blit at a place that changes every call, partly clipped at times.
void BlitAtMovingPlaces(benchmark::State& state, int16_t size, bool transparent) {
  StartMachine();
  const auto image = Pattern(static_cast<size_t>(size * size));
  std::vector<uint8_t> page(kPageSize);
  int16_t x = -4, y = -4;
  for (auto _ : state) {
    if (transparent) {
      Sprite::PutSprClip(x, y, size, size, image.data(), page.data());
    } else {
      Screen::PutImageClip(x, y, size, size, image.data(), page.data());
    }
    benchmark::ClobberMemory();
    // x takes 41 values from -4 to 316 and y takes 67 from -4 to 194, so the pair repeats only
    // after 2,747 calls. An 8 x 8 frame loses four columns at x = -4 or 316, and two rows at y =
    // 194.
    x = static_cast<int16_t>(x + 8 > 316 ? -4 : x + 8);
    y = static_cast<int16_t>(y + 3 > 196 ? -4 : y + 3);
  }
}

void BM_PutSprClip8x8(benchmark::State& state) { BlitAtMovingPlaces(state, 8, true); }
BENCHMARK(BM_PutSprClip8x8);

void BM_PutImageClip16x16(benchmark::State& state) { BlitAtMovingPlaces(state, 16, false); }
BENCHMARK(BM_PutImageClip16x16);

void BM_ColorSearch(benchmark::State& state) {
  StartMachine();
  uint8_t r = 0;
  for (auto _ : state) {
    // The components stay within 0 to 63, the range of the VGA palette; r wraps after 63, giving
    // 64 different colours to search for.
    benchmark::DoNotOptimize(Screen::ColorSearch(r, static_cast<uint8_t>(63 - r), 31));
    r = static_cast<uint8_t>((r + 1) & 63);
  }
}
BENCHMARK(BM_ColorSearch);

}  // namespace
