// The machine's sound at a sound device's rate: a band-limited interpolation (a sinc windowed
// by a Kaiser window, its phases tabulated and interpolated between), so that what the score
// has above the device's Nyquist frequency is filtered out rather than folded back into the
// audible band. Every input sample's place in time is kept exactly (the step is the ratio of
// the two rates as whole numbers), so a long stream never drifts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pc {

class Resampler {
 public:
  // The band passed flat ends at this share of the lower rate's Nyquist frequency; the band
  // stopped begins at that Nyquist frequency.
  static constexpr double kPassShare = 0.8;
  // Taps of the filter for each output sample, half of them on each side of its instant, on
  // a device at least as fast as the machine; a slower device's narrower transition band takes
  // as many more as the machine is faster.
  static constexpr int kTaps = 64;

  Resampler(int input_rate, int output_rate);

  int input_rate() const { return input_rate_; }
  int output_rate() const { return output_rate_; }
  int taps() const { return taps_; }

  // Takes `input` (full scale ±32,768) and appends to `output` every sample (full scale ±1)
  // the input so far makes.
  void process(std::span<const int16_t> input, std::vector<float>& output);

  // The input samples still to give before `outputs` more output samples come out.
  int64_t inputs_needed(int64_t outputs) const;

  // The input samples taken that no output sample has passed yet, as a count of input samples
  // from the next output sample's instant to the end of the input (the filter's look-ahead).
  double pending_inputs() const;

  // Forgets the stream: the next input is the first of a fresh one.
  void reset();

 private:
  float output_sample() const;

  int input_rate_, output_rate_;
  int taps_, half_;
  std::vector<float> phases_;  // (kPhases + 1) rows of taps_ coefficients
  std::vector<float> history_;  // input samples from `history_start_` on
  int64_t history_start_ = 0;   // the stream's number of history_[0]
  int64_t taken_ = 0;           // input samples taken
  // The next output sample's instant in input samples: `whole_` + `part_` / output_rate_.
  int64_t whole_ = 0;
  int64_t part_ = 0;
};

}  // namespace pc
