#include "wormpit/pc/sound/reference_fm.h"

extern "C" {
#include <adplug/nukedopl.h>
}

#include "wormpit/pc/bus.h"

namespace pc {

ReferenceFm::ReferenceFm() : chip_(std::make_unique<opl3_chip>()) { reset(); }

ReferenceFm::~ReferenceFm() = default;

// The rate serves the library's resampling calls; generate() uses the plain one and gets one chip
// sample per call.
void ReferenceFm::reset() { OPL3_Reset(chip_.get(), static_cast<Bit32u>(kOutputRate)); }

void ReferenceFm::write(uint8_t index, uint8_t value) { OPL3_WriteReg(chip_.get(), index, value); }

int16_t ReferenceFm::generate() {
  Bit16s frame[2];
  OPL3_Generate(chip_.get(), frame);
  // The core makes a stereo pair; the left sample stands for the mono output.
  return frame[0];
}

bool ReferenceFm::at_rest() const {
  for (const opl3_slot& slot : chip_->slot) {
    if (slot.key != 0 || slot.eg_rout < 0x1FF) return false;
  }
  return true;
}

// The emulator has no shortcut: it is clocked through the rest.
void ReferenceFm::rest(int64_t samples) {
  for (int64_t i = 0; i < samples; ++i) generate();
}

FmSynthesizer::OperatorState ReferenceFm::operator_state(int slot) const {
  const opl3_slot& s = chip_->slot[slot];
  // The emulator's envelope states: 0 at rest, then attack, decay, sustain, release.
  static constexpr Stage kStages[] = {Stage::rest, Stage::attack, Stage::decay, Stage::sustain, Stage::release};
  return {s.pg_phase, static_cast<uint16_t>(s.eg_rout), kStages[s.eg_gen < 5 ? s.eg_gen : 0], s.out};
}

}  // namespace pc
