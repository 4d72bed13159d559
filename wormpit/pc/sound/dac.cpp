#include "wormpit/pc/sound/dac.h"

namespace pc {

namespace {
// The cards' output filters take off what lies above half the sample rate.
constexpr double kFilterCutoffHz = 3500.0;
}  // namespace

Dac::Dac() : filter_(kFilterCutoffHz) {}

void Dac::render(float* mix, size_t count, int64_t) {
  const float level = muted_ ? 0.0f : (static_cast<float>(value_) - kRestLevel) / 128.0f;
  if (level == 0.0f && filter_.at_rest()) return;
  for (size_t i = 0; i < count; ++i) mix[i] += filter_.step(level) * kGain;
}

}  // namespace pc
