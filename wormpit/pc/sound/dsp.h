// The sample card's digital sound processor at base port 220h: reset (226h) answered by 0AAh
// on the read-data port (22Ah) with data-available at 22Eh, the write status and commands at
// 22Ch, direct 8-bit output (command 10h and its byte) and the speaker switch (D1h on, D3h off).
#pragma once

#include <cstdint>

#include "wormpit/pc/bus.h"
#include "wormpit/pc/sound/dac.h"

namespace pc {

class Dsp : public PortDevice {
 public:
  static constexpr uint16_t kBase = 0x220;
  static constexpr uint16_t kReset = kBase + 0x6;
  static constexpr uint16_t kReadData = kBase + 0xA;
  static constexpr uint16_t kWrite = kBase + 0xC;
  static constexpr uint16_t kReadStatus = kBase + 0xE;
  static constexpr uint8_t kResetAnswer = 0xAA;

  Dsp() { dac_.set_muted(true); }  // the speaker is off at power-up
  uint8_t read(uint16_t port, Time t) override;
  void write(uint16_t port, uint8_t value, Time t) override;

  Dac& dac() { return dac_; }
  bool speaker_on() const { return !dac_.muted(); }

 private:
  void command(uint8_t value);

  Dac dac_;
  bool in_reset_ = false;
  bool data_available_ = false;
  uint8_t read_data_ = 0xFF;
  bool awaiting_sample_ = false;
};

}  // namespace pc
