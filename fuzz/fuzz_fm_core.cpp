// Register streams of any content into our FM core: every three bytes are a wait of up to 255
// samples, a register index and a value. The core must stay within its tables and state; where
// the reference emulator is built in, both must make the same output, sample for sample.
//
// A run holds at most kMostSamples of emulated sound, writes past it left out: what the core
// does over longer times its states already show, and short runs let the fuzzer try far more
// register streams in its time.
#include <cstdint>
#include <cstdlib>
#include <vector>

#ifdef WORMPIT_WITH_ADPLUG
#include "wormpit/pc/sound/fm_comparison.h"
#else
#include "wormpit/pc/sound/fm_core.h"
#endif

namespace {
constexpr int64_t kMostSamples = 256;
constexpr int64_t kAfterLastWrite = 64;  // the sound a last write starts
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef WORMPIT_WITH_ADPLUG
  std::vector<pc::FmWrite> writes;
  int64_t at = 0;
  for (size_t i = 0; i + 2 < size && at + data[i] < kMostSamples; i += 3) {
    at += data[i];
    writes.push_back({at, data[i + 1], data[i + 2]});
  }
  const pc::FmFigures f = pc::compare_fm_cores(writes, at + kAfterLastWrite);
  // Samples both cores rested through have nothing to compare: every other must agree.
  if (f.identical_samples != f.compared_samples() || f.phases_identical != f.operator_samples) std::abort();
#else
  pc::FmChipCore core;
  int64_t at = 0;
  for (size_t i = 0; i + 2 < size && at + data[i] < kMostSamples; i += 3) {
    at += data[i];
    for (int s = 0; s < data[i]; ++s) core.generate();
    core.write(data[i + 1], data[i + 2]);
  }
  for (int64_t s = 0; s < kAfterLastWrite; ++s) core.generate();
#endif
  return 0;
}
