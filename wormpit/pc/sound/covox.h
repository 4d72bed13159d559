// The parallel-port DAC: a byte written to the data register of the first parallel port
// (378h) is the output level; the register reads back what was written.
#pragma once

#include <cstdint>

#include "wormpit/pc/bus.h"
#include "wormpit/pc/sound/dac.h"

namespace pc {

class Covox : public PortDevice {
 public:
  static constexpr uint16_t kDataPort = 0x378;

  uint8_t read(uint16_t port, Time t) override;
  void write(uint16_t port, uint8_t value, Time t) override;
  Dac& dac() { return dac_; }

 private:
  Dac dac_;
};

}  // namespace pc
