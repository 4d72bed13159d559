// Holds our FM chip core against the reference emulator: both are driven through the chip's
// port device with the same register writes at the same samples, and their outputs and
// operator states are compared sample by sample.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "wormpit/pc/bus.h"

namespace pc {

// A data write to an FM chip register, landing just before an output sample.
struct FmWrite {
  int64_t sample;
  uint8_t index;
  uint8_t value;
};

// Records the chip's register writes as the machine makes them (observing 388h/389h).
class FmWriteRecorder : public PortDevice {
 public:
  uint8_t read(uint16_t, Time) override { return 0xFF; }
  void write(uint16_t port, uint8_t value, Time t) override;
  const std::vector<FmWrite>& writes() const { return writes_; }

 private:
  uint8_t index_ = 0;
  std::vector<FmWrite> writes_;
};

struct FmFigures {
  int64_t samples = 0;             // output samples run
  int64_t rested_samples = 0;      // of those, rested through: not compared
  int64_t identical_samples = 0;
  int64_t first_difference = -1;   // the first sample that differs; -1 when none does
  int max_error = 0;               // the largest difference, in 16-bit steps
  double signal_power = 0;         // mean square of the reference output
  double error_power = 0;          // mean square of the difference
  int64_t operator_samples = 0;    // operators times samples
  int64_t phases_identical = 0;    // of those, with the same phase accumulator
  int64_t envelopes_identical = 0; // of those, with the same envelope attenuation
  int64_t stage_changes = 0;       // envelope stage changes of the reference
  int64_t stage_changes_matched = 0;  // of those, at the same sample and to the same stage in ours
  std::array<double, 9> voice_correlation{};  // per voice; NaN where the voice stays silent
  int64_t compared_samples() const { return samples - rested_samples; }
  bool bit_exact() const { return compared_samples() > 0 && identical_samples == compared_samples(); }
  // Signal-to-error ratio of the whole mix in dB; infinite when bit-exact.
  double signal_to_error_db() const;
};

// How the reference runs: resting as ours does while every envelope is at rest (clocked
// through the rest at the next write), or clocked at every sample like a chip.
enum class ReferenceClock { with_rests, every_sample };

// Runs both synthesizers for `samples` output samples with the writes applied in order.
FmFigures compare_fm_cores(const std::vector<FmWrite>& writes, int64_t samples,
                           ReferenceClock clock = ReferenceClock::with_rests);

// The figures as lines of text.
std::string describe(const FmFigures& figures);

}  // namespace pc
