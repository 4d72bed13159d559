/*
 * Passes data port bytes to the DAC; other ports read FFh.
 */
#include "wormpit/pc/sound/covox.h"

namespace pc {

uint8_t Covox::read(uint16_t port, Time) { return port == kDataPort ? dac_.value() : 0xFF; }

void Covox::write(uint16_t port, uint8_t value, Time) {
  if (port == kDataPort) dac_.set(value);
}

}  // namespace pc
