// An 8-bit sample DAC as the sample cards have it: the last byte written is held until the
// next (at 8,192 bytes a second that is a zero-order hold), then the card's output filter.
#pragma once

#include <cstdint>

#include "wormpit/pc/bus.h"
#include "wormpit/pc/sound/output_filter.h"

namespace pc {

class Dac : public SoundSource {
 public:
  static constexpr uint8_t kRestLevel = 0x80;
  // Full scale of the DAC against the output's full scale.
  static constexpr float kGain = 0.5f;

  Dac();
  void set(uint8_t value) { value_ = value; }
  uint8_t value() const { return value_; }
  void set_muted(bool muted) { muted_ = muted; }
  bool muted() const { return muted_; }
  void render(float* mix, size_t count, int64_t first) override;

 private:
  uint8_t value_ = kRestLevel;
  bool muted_ = false;
  LowPass filter_;
};

}  // namespace pc
