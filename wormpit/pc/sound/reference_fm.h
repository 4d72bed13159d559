// The FM emulator library's core behind the synthesizer interface: the accuracy reference.
#pragma once

#include <memory>

#include "wormpit/pc/sound/fm_synthesizer.h"

struct _opl3_chip;

namespace pc {

class ReferenceFm final : public FmSynthesizer {
 public:
  ReferenceFm();
  ~ReferenceFm() override;
  void reset() override;
  void write(uint8_t index, uint8_t value) override;
  int16_t generate() override;
  bool at_rest() const override;
  void rest(int64_t samples) override;
  OperatorState operator_state(int slot) const override;

 private:
  std::unique_ptr<_opl3_chip> chip_;
};

}  // namespace pc
