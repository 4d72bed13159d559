// Speed of PCX saving and loading of a whole page, and of one mouse event with the cursor
// shown (three clipped 16 x 16 copies).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "wormpit/input/mouse.h"
#include "wormpit/runtime/session.h"
#include "wormpit/video/pcx.h"

using namespace wormpit;

namespace {

// One machine serves all the benchmarks here: later calls return at once. The statics are
// destroyed in reverse order, so the Pcx256 goes before the session it was made under.
Pcx256& StartMachine() {
  static std::unique_ptr<pc::Session> session;
  static std::unique_ptr<Pcx256> pcx;
  if (pcx) return *pcx;
  // mkdtemp overwrites the X's, so this must be a writable array; static storage lets the exit
  // handler read it after this function has returned. Changing into the directory puts the
  // relative names bench.pcx and load.pcx there.
  static char dir[] = "/tmp/wormpit-bench-pcx-XXXXXX";
  if (::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) std::abort();
  std::atexit([] { std::filesystem::remove_all(dir); });
  pc::Options options;
  options.headless = true;
  session = std::make_unique<pc::Session>(options);
  pcx = std::make_unique<Pcx256>();
  return *pcx;
}

// Runs of up to 40 equal pixels among noise, like a drawn picture.
std::vector<uint8_t> PicturePage() {
  std::vector<uint8_t> page(kPageSize);
  uint32_t state = 1;
  for (int i = 0; i < kPageSize;) {
    // The fixed seed gives the same page on each call. From state 1 the first step gives 22695478:
    // shifted down 16 bits that is 346, so the run is 346 % 40 + 1 = 27 pixels long, and the top
    // byte makes its value 1.
    state = state * 22695477u + 1;
    const int length = static_cast<int>((state >> 16) % 40) + 1;
    const uint8_t value = static_cast<uint8_t>(state >> 24);
    for (int k = 0; k < length && i < kPageSize; ++k) page[static_cast<size_t>(i++)] = value;
  }
  return page;
}

void BM_PcxSavePage(benchmark::State& state) {
  Pcx256& pcx = StartMachine();
  const auto page = PicturePage();
  for (auto _ : state) {
    if (pcx.Save("bench.pcx", 0, 0, 319, 199, page.data()) != 0) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() * kPageSize);
}
BENCHMARK(BM_PcxSavePage)->Unit(benchmark::kMicrosecond);

void BM_PcxLoadPage(benchmark::State& state) {
  Pcx256& pcx = StartMachine();
  const auto page = PicturePage();
  // Saved once outside the timed loop, so only loading is measured.
  if (pcx.Save("load.pcx", 0, 0, 319, 199, page.data()) != 0) state.SkipWithError("save failed");
  std::vector<uint8_t> loaded(kPageSize);
  for (auto _ : state) {
    if (pcx.Load("load.pcx", loaded.data(), 1) != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded.data());
  }
  state.SetBytesProcessed(state.iterations() * kPageSize);
}
BENCHMARK(BM_PcxLoadPage)->Unit(benchmark::kMicrosecond);

void BM_MouseEventWithCursorShown(benchmark::State& state) {
  StartMachine();
  Mouse mouse;
  std::vector<uint8_t> page = PicturePage();
  mouseScr = page.data();
  mouse.Show();
  int16_t x = 0;
  for (auto _ : state) {
    // As 7 and 640 share no factor, x takes all 640 values before it repeats; from 637 it wraps to
    // 4.
    x = static_cast<int16_t>((x + 7) % 640);
    MouseHandler(0x01, 0, x, 100);
  }
  mouse.Hide();
}
BENCHMARK(BM_MouseEventWithCursorShown);

}  // namespace
