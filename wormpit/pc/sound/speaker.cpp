#include "wormpit/pc/sound/speaker.h"

#include <algorithm>

namespace pc {

namespace {
constexpr uint8_t kSpeakerData = 0x02;
// Points at which a periodic output is looked at within one output sample.
constexpr int kSubsamples = 16;
}  // namespace

uint8_t Speaker::read(uint16_t, Time) { return 0xFF; }

void Speaker::write(uint16_t port, uint8_t value, Time) {
  if (port == kControlPort) data_on_ = value & kSpeakerData;
}

double Speaker::high_share(Time from, Time to) const {
  if (to <= from) return 0.0;
  if (pit_.mode(2) == 0) {
    // Mode 0: low from the load until the count runs out, then high.
    const Time edge = pit_.channel2_loaded_at() + static_cast<Time>(pit_.divisor(2)) * kPitTick;
    const Time high = to - std::max(from, edge);
    return high <= 0 ? 0.0 : static_cast<double>(high) / static_cast<double>(to - from);
  }
  int high = 0;
  for (int i = 0; i < kSubsamples; ++i) {
    if (pit_.channel2_output(from + (to - from) * i / kSubsamples)) ++high;
  }
  return static_cast<double>(high) / kSubsamples;
}

void Speaker::render(float* mix, size_t count, int64_t first) {
  if (!data_on_ && coupling_.at_rest()) return;
  for (size_t i = 0; i < count; ++i) {
    const int64_t sample = first + static_cast<int64_t>(i);
    float level = 0.0f;
    if (data_on_) {
      const double share = high_share(output_sample_time(sample), output_sample_time(sample + 1));
      level = static_cast<float>(2.0 * share - 1.0);
    }
    mix[i] += coupling_.step(level) * kGain;
  }
}

}  // namespace pc
