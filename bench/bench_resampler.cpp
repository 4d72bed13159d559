// The page's resampler: one second of the machine's sound (49,716 samples) to a device's rate,
// in blocks of the size the page queues.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <span>
#include <vector>

#include "wormpit/host/resampler.h"

namespace {

void BM_ResampleOneSecond(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  std::vector<int16_t> second(49716);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
  pc::Resampler resampler(49716, rate);
  std::vector<float> output;
  output.reserve(static_cast<size_t>(rate) + 1024);
  for (auto _ : state) {
    output.clear();
    for (size_t at = 0; at < second.size(); at += 512) {
      resampler.process(std::span(second).subspan(at, std::min<size_t>(512, second.size() - at)), output);
    }
    benchmark::DoNotOptimize(output.data());
  }
}
BENCHMARK(BM_ResampleOneSecond)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

}  // namespace
