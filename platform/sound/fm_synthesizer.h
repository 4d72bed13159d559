// What sounds behind the FM chip's ports: a synthesizer that takes register writes and makes
// one 16-bit sample per chip sample (3.579545 MHz / 72 = 49,716 Hz). Two stand behind it: the
// reference emulator from the FM emulator library, and the chip core of our own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pc {

enum class FmEngine { reference, own };

class FmSynthesizer {
 public:
  virtual ~FmSynthesizer() = default;
  // The state after power-on: every register 0, every envelope at rest.
  virtual void reset() = 0;
  // A data write to a register of the chip's first bank.
  virtual void write(uint8_t index, uint8_t value) = 0;
  // The next chip sample.
  virtual int16_t generate() = 0;
  // No key is down and every envelope is at its bottom: the output stays silent until the
  // next write.
  virtual bool at_rest() const = 0;
};

// Whether this build has the reference emulator.
bool has_reference_fm();
// The synthesizer of an engine; our own core when the reference is not built in.
std::unique_ptr<FmSynthesizer> make_fm_synthesizer(FmEngine engine);

// The engine the FM chip of a new machine uses (the reference where it is built in).
FmEngine default_fm_engine();
void set_default_fm_engine(FmEngine engine);
// "own" or "reference"; nothing for another text.
std::optional<FmEngine> parse_fm_engine(const std::string& text);

}  // namespace pc
