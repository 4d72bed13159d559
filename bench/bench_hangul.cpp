// Text output: a line of 20 Hangul syllables and a line of 40 Latin characters drawn into an
// off-screen page with Hangul::Out (plain, as the game draws).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "wormpit/hangul/hangul.h"
#include "wormpit/hangul/johab.h"
#include "wormpit/runtime/session.h"

using namespace wormpit;

namespace {

void DrawLine(benchmark::State& state, const std::string& utf8) {
  pc::Options options;
  options.headless = true;
  pc::Session session(options);
  Hangul han;
  std::vector<uint8_t> page(kPageSize, 0);
  han.Screen(page.data());
  std::string johab, error;
  if (!Utf8ToJohab(utf8, johab, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    han.Out(johab.c_str(), 0, 90, 15, 0);
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
  }
}

void BM_Out20Syllables(benchmark::State& state) {
  DrawLine(state, "빨강지렁이점수는파랑지렁이혼자할래둘이서");
}
BENCHMARK(BM_Out20Syllables)->Unit(benchmark::kMicrosecond);

void BM_Out40LatinCharacters(benchmark::State& state) {
  DrawLine(state, "Score 0120 Life 5   Score 12345 Life 0  ");
}
BENCHMARK(BM_Out40LatinCharacters)->Unit(benchmark::kMicrosecond);

}  // namespace
