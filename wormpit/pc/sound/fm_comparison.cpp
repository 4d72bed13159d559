/*
 * Replays one recorded stream of FM register writes through two synthesizers in lockstep and
 * measures how closely they agree, both in output samples and in the state of their operators. The
 * recorder turns port writes into entries stamped with a sample number. The comparison feeds these
 * to two port devices, each driving its core through a tap, and empties both taps after every
 * rendered sample. Running sums and counters become the figures, which are finally formatted as
 * text. Entries must be in ascending sample order, because the replay walks them once, front to
 * back.
 */
#include "wormpit/pc/sound/fm_comparison.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "wormpit/pc/sound/fm_core.h"
#include "wormpit/pc/sound/opl2.h"
#include "wormpit/pc/sound/reference_fm.h"

namespace pc {

namespace {

// Passes everything to a synthesizer and keeps the samples it made, so the comparison sees
// exactly what the port device had it generate (nothing while it rests). One that never
// says it rests is clocked at every sample.
class Tap final : public FmSynthesizer {
 public:
  Tap(std::unique_ptr<FmSynthesizer> inner, bool rests) : inner_(std::move(inner)), rests_(rests) {}
  void reset() override { inner_->reset(); }
  void write(uint8_t index, uint8_t value) override { inner_->write(index, value); }
  int16_t generate() override {
    last_ = inner_->generate();
    generated_ = true;
    return last_;
  }
  bool at_rest() const override { return rests_ && inner_->at_rest(); }
  void rest(int64_t samples) override { inner_->rest(samples); }
  OperatorState operator_state(int slot) const override { return inner_->operator_state(slot); }

  // The sample made since the last call, nothing when none was.
  std::optional<int16_t> take() {
    // Clearing the flag here keeps a stale last_ from passing for a new sample when the core rests
    // through the next one.
    const bool made = generated_;
    generated_ = false;
    return made ? std::optional<int16_t>(last_) : std::nullopt;
  }

 private:
  std::unique_ptr<FmSynthesizer> inner_;
  bool rests_;
  int16_t last_ = 0;
  bool generated_ = false;
};

// The chip owns the tap, and the raw pointer only borrows it to read samples and operator states.
// Members are initialized in declaration order, so tap must stay ahead of chip: get() has to run
// before the unique_ptr is moved away.
struct Side {
  Tap* tap;
  Opl2 chip;
  Side(std::unique_ptr<FmSynthesizer> synth, bool rests) : Side(std::make_unique<Tap>(std::move(synth), rests)) {}
  explicit Side(std::unique_ptr<Tap> tap_owned) : tap(tap_owned.get()), chip(std::move(tap_owned)) {}
};

// Pearson correlation from running sums.
struct Correlation {
  double n = 0, a = 0, b = 0, aa = 0, bb = 0, ab = 0;
  void add(double x, double y) {
    n += 1;
    a += x;
    b += y;
    aa += x * x;
    bb += y * y;
    ab += x * y;
  }
  // NaN when neither side varies, 0 when only one does, as there is nothing to divide by. For the
  // pairs (1,2), (2,4), (3,6): va = 14 - 12 = 2, vb = 56 - 48 = 8, covariance 28 - 24 = 4, so 4 /
  // sqrt(16) = 1.
  double value() const {
    const double va = aa - a * a / n, vb = bb - b * b / n;
    if (n == 0 || va <= 0 || vb <= 0) return va == 0 && vb == 0 ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    return (ab - a * b / n) / std::sqrt(va * vb);
  }
};

// Slots come in groups of six that hold three voices, a voice's two operators lying three slots
// apart: slots 13 and 16 both give 2 * 3 + 1 = voice 7.
int voice_of_slot(int slot) { return (slot / 6) * 3 + (slot % 6) % 3; }

}  // namespace

// An index write is only latched. Each data write makes one entry with the latched index, so
// several data writes in a row all go to the same register.
void FmWriteRecorder::write(uint16_t port, uint8_t value, Time t) {
  if (port == Opl2::kIndexPort) {
    index_ = value;
  } else if (port == Opl2::kDataPort) {
    writes_.push_back({output_sample_at(t), index_, value});
  }
}

// The early return avoids dividing by zero when the outputs never differed. A signal power of
// 10000 against an error power of 1 gives 40 dB.
double FmFigures::signal_to_error_db() const {
  if (error_power == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(signal_power / error_power);
}

FmFigures compare_fm_cores(const std::vector<FmWrite>& writes, int64_t samples, ReferenceClock clock) {
  Side reference(std::make_unique<ReferenceFm>(), clock == ReferenceClock::with_rests);
  Side own(std::make_unique<FmChipCore>(), true);
  FmFigures f;
  std::array<Correlation, 9> voices;
  std::array<FmSynthesizer::Stage, 18> last_stage{};
  // Starting from release makes an operator already in another stage at the first compared sample
  // count as a stage change.
  last_stage.fill(FmSynthesizer::Stage::release);
  double signal = 0, error = 0;
  size_t next = 0;
  for (int64_t s = 0; s < samples; ++s) {
    // Writes due at or before sample s take effect before it is rendered; those due at or after
    // the end of the run are never replayed.
    for (; next < writes.size() && writes[next].sample <= s; ++next) {
      const Time t = output_sample_time(s);
      for (Side* side : {&reference, &own}) {
        side->chip.write(Opl2::kIndexPort, writes[next].index, t);
        side->chip.write(Opl2::kDataPort, writes[next].value, t);
      }
    }
    // The mixed output is thrown away, since the taps hold the cores' raw samples. Rendering one
    // sample per call lets each take() belong to exactly sample s.
    float unused = 0;
    reference.chip.render(&unused, 1, s);
    own.chip.render(&unused, 1, s);
    const std::optional<int16_t> made = reference.tap->take(), own_made = own.tap->take();
    // A sample both rested through, or ours rested through beside a chip clocked all along,
    // has no output to compare.
    ++f.samples;
    if (!own_made && (clock == ReferenceClock::every_sample || !made)) {
      ++f.rested_samples;
      continue;
    }
    // When just one side rested, its silence is compared as 0 against what the other made.
    const int a = made.value_or(0), b = own_made.value_or(0);
    if (a == b) {
      ++f.identical_samples;
    } else if (f.first_difference < 0) {
      f.first_difference = s;
    }
    f.max_error = std::max(f.max_error, std::abs(a - b));
    signal += static_cast<double>(a) * a;
    error += static_cast<double>(a - b) * (a - b);
    std::array<double, 9> ra{}, rb{};
    for (int slot = 0; slot < 18; ++slot) {
      const FmSynthesizer::OperatorState x = reference.tap->operator_state(slot);
      const FmSynthesizer::OperatorState y = own.tap->operator_state(slot);
      ++f.operator_samples;
      f.phases_identical += x.phase == y.phase;
      f.envelopes_identical += x.envelope == y.envelope;
      // The reference alone defines the changes. The other core matches if it is in the new stage
      // at this sample, even if it got there earlier; changes that only it makes are not counted.
      if (x.stage != last_stage[slot]) {
        ++f.stage_changes;
        f.stage_changes_matched += y.stage == x.stage;
        last_stage[slot] = x.stage;
      }
      ra[voice_of_slot(slot)] += x.output;
      rb[voice_of_slot(slot)] += y.output;
    }
    // Each voice is correlated on the sum of its two operators' outputs, so a mismatch can be
    // traced to a voice even where the mixed output hides it.
    for (int v = 0; v < 9; ++v) voices[v].add(ra[v], rb[v]);
  }
  if (f.compared_samples() > 0) {
    f.signal_power = signal / static_cast<double>(f.compared_samples());
    f.error_power = error / static_cast<double>(f.compared_samples());
  }
  for (int v = 0; v < 9; ++v) f.voice_correlation[v] = voices[v].value();
  return f;
}

std::string describe(const FmFigures& f) {
  std::string out;
  char line[160];
  // An empty whole gives 100 rather than a division by zero, so a run with nothing to compare
  // reads as full agreement.
  auto percent = [](int64_t part, int64_t whole) {
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 100.0;
  };
  std::snprintf(line, sizeof line, "samples           %lld (%.2f s)\n", static_cast<long long>(f.samples),
                static_cast<double>(f.samples) / static_cast<double>(kOutputRate));
  out += line;
  std::snprintf(line, sizeof line, "rested through    %lld, not compared\n", static_cast<long long>(f.rested_samples));
  out += line;
  std::snprintf(line, sizeof line, "identical         %lld (%.4f %%)%s\n", static_cast<long long>(f.identical_samples),
                percent(f.identical_samples, f.compared_samples()), f.bit_exact() ? ", bit-exact" : "");
  out += line;
  if (f.first_difference >= 0) {
    std::snprintf(line, sizeof line, "first difference  sample %lld, largest %d\n",
                  static_cast<long long>(f.first_difference), f.max_error);
    out += line;
  }
  if (std::isinf(f.signal_to_error_db())) {
    out += "signal to error   infinite (no error)\n";
  } else {
    std::snprintf(line, sizeof line, "signal to error   %.2f dB\n", f.signal_to_error_db());
    out += line;
  }
  std::snprintf(line, sizeof line, "phase identical   %.4f %% of operator samples\n",
                percent(f.phases_identical, f.operator_samples));
  out += line;
  std::snprintf(line, sizeof line, "envelope equal    %.4f %% of operator samples\n",
                percent(f.envelopes_identical, f.operator_samples));
  out += line;
  std::snprintf(line, sizeof line, "envelope stages   %lld of %lld changes at the same sample\n",
                static_cast<long long>(f.stage_changes_matched), static_cast<long long>(f.stage_changes));
  out += line;
  out += "voice correlation";
  for (double c : f.voice_correlation) {
    // NaN marks a voice that varied on neither side, which has no correlation to print.
    if (std::isnan(c)) {
      out += "  silent";
    } else {
      std::snprintf(line, sizeof line, "  %.6f", c);
      out += line;
    }
  }
  out += "\n";
  return out;
}

}  // namespace pc
