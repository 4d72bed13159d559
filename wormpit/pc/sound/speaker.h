// The PC speaker: driven by the output of timer channel 2 while port 61h bit 1 lets it
// through. The cone follows the share of each output sample that the line is high, so a
// pulse train of varying width sounds as the level it averages to.
#pragma once

#include <cstdint>

#include "wormpit/pc/bus.h"
#include "wormpit/pc/devices.h"
#include "wormpit/pc/sound/output_filter.h"

namespace pc {

class Speaker : public PortDevice, public SoundSource {
 public:
  static constexpr uint16_t kControlPort = 0x61;
  static constexpr float kGain = 0.25f;

  explicit Speaker(const Pit& pit) : pit_(pit) {}
  // Sees the writes to port 61h (the interval timer owns the port).
  uint8_t read(uint16_t port, Time t) override;
  void write(uint16_t port, uint8_t value, Time t) override;
  void render(float* mix, size_t count, int64_t first) override;

  // The share of [from, to) during which channel 2's output is high.
  double high_share(Time from, Time to) const;

 private:
  const Pit& pit_;
  bool data_on_ = false;  // port 61h bit 1
  DcBlock coupling_;
};

}  // namespace pc
