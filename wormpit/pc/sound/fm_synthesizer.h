// What sounds behind the FM chip's ports: a synthesizer that takes register writes and makes
// one 16-bit sample per chip sample (3.579545 MHz / 72 = 49,716 Hz). Two stand behind it: the
// reference emulator from the FM emulator library, and the chip core of our own.
#pragma once

#include <cstddef>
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
  // The next `count` chip samples.
  virtual void generate_block(int16_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = generate();
  }
  // No key is down and every envelope is at its bottom: the output stays silent until the
  // next write.
  virtual bool at_rest() const = 0;
  // The chip runs on through `samples` samples while at rest, their output unused: its
  // envelope counter, vibrato, tremolo, noise and phases come out as if each had been made.
  virtual void rest(int64_t samples) = 0;

  // Where an operator (0-17, in the order of the register offsets) stands after the last
  // sample, for comparisons.
  // `rest`: stopped at the bottom after a release (or since the reset).
  enum class Stage : uint8_t { attack, decay, sustain, release, rest };
  struct OperatorState {
    uint32_t phase;     // the phase accumulator (its top ten bits index the waveform)
    uint16_t envelope;  // the envelope generator's attenuation, 0 (loudest) to 511 and a step past
    Stage stage;
    int16_t output;     // the operator's last output
  };
  virtual OperatorState operator_state(int slot) const = 0;
};

// Whether this build has the reference emulator.
bool has_reference_fm();
// The synthesizer of an engine; our own core when the reference is not built in.
std::unique_ptr<FmSynthesizer> make_fm_synthesizer(FmEngine engine);

// The engine used where none is chosen: our own core, in every build (it sounds as the
// reference does, at a fraction of its cost).
FmEngine preferred_fm_engine();
// "own" or "reference"; nothing for another text, and for "reference" in a build without it.
std::optional<FmEngine> parse_fm_engine(const std::string& text);
// Why a --fm value names no engine of this build.
std::string fm_engine_error(const std::string& text);

}  // namespace pc
