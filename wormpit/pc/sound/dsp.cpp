#include "wormpit/pc/sound/dsp.h"

namespace pc {

namespace {
constexpr uint8_t kCommandDirectOutput = 0x10;
constexpr uint8_t kCommandSpeakerOn = 0xD1;
constexpr uint8_t kCommandSpeakerOff = 0xD3;
constexpr uint8_t kReady = 0x7F;  // bit 7 clear: ready for a command
constexpr uint8_t kDataAvailable = 0x80;
}  // namespace

uint8_t Dsp::read(uint16_t port, Time) {
  switch (port) {
    case kReadData:
      data_available_ = false;
      return read_data_;
    case kWrite:
      return kReady;
    case kReadStatus:
      return static_cast<uint8_t>(kReady | (data_available_ ? kDataAvailable : 0));
    default:
      return 0xFF;
  }
}

void Dsp::write(uint16_t port, uint8_t value, Time) {
  if (port == kReset) {
    const bool high = value & 1;
    if (in_reset_ && !high) {
      // The falling edge ends the reset: the processor starts afresh with its speaker off
      // and announces itself.
      awaiting_sample_ = false;
      dac_.set(Dac::kRestLevel);
      dac_.set_muted(true);
      read_data_ = kResetAnswer;
      data_available_ = true;
    }
    in_reset_ = high;
    return;
  }
  if (port == kWrite && !in_reset_) command(value);
}

void Dsp::command(uint8_t value) {
  if (awaiting_sample_) {
    awaiting_sample_ = false;
    dac_.set(value);
    return;
  }
  switch (value) {
    case kCommandDirectOutput:
      awaiting_sample_ = true;
      break;
    case kCommandSpeakerOn:
      dac_.set_muted(false);
      break;
    case kCommandSpeakerOff:
      dac_.set_muted(true);
      break;
    default:
      break;  // other commands are not modelled
  }
}

}  // namespace pc
