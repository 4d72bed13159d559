#include "wormpit/host/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pc {

namespace {

// Rows of the table between two input samples; an output sample's coefficients are
// interpolated between the two rows around its instant.
constexpr int kPhases = 256;
// The Kaiser window's shape for about 90 dB in the stop band.
constexpr double kKaiserBeta = 9.0;

// The modified Bessel function of the first kind, order 0, by its series.
double bessel_i0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 50 && term > 1e-12 * sum; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// The filter's response `t` input samples from an output sample's instant, `half` taps each
// side; `cutoff` is a share of the input rate.
double windowed_sinc(double t, int half, double cutoff) {
  const double edge = t / half;
  if (std::abs(edge) >= 1) return 0;
  const double x = 2 * cutoff * t;
  const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
  return 2 * cutoff * sinc * bessel_i0(kKaiserBeta * std::sqrt(1 - edge * edge)) / bessel_i0(kKaiserBeta);
}

}  // namespace

Resampler::Resampler(int input_rate, int output_rate)
    : input_rate_(input_rate),
      output_rate_(output_rate),
      half_(static_cast<int>(std::ceil(kTaps / 2.0 * std::max(1.0, static_cast<double>(input_rate) / output_rate)))) {
  taps_ = 2 * half_;
  const double nyquist = std::min(input_rate, output_rate) / 2.0;
  const double cutoff = (1 + kPassShare) / 2 * nyquist / input_rate;
  phases_.resize(static_cast<size_t>((kPhases + 1) * taps_));
  for (int p = 0; p <= kPhases; ++p) {
    float* row = &phases_[static_cast<size_t>(p * taps_)];
    // Tap i weighs the input sample half_ - 1 - i before the output instant's whole part.
    double sum = 0;
    for (int i = 0; i < taps_; ++i) {
      const double c = windowed_sinc(static_cast<double>(p) / kPhases + half_ - 1 - i, half_, cutoff);
      row[i] = static_cast<float>(c);
      sum += c;
    }
    // Each row passes a constant unchanged.
    for (int i = 0; i < taps_; ++i) row[i] = static_cast<float>(row[i] / sum);
  }
  reset();
}

void Resampler::reset() {
  // The stream starts after silence, so its first output sample has all its taps.
  history_.assign(static_cast<size_t>(taps_), 0.0f);
  history_start_ = -taps_;
  taken_ = 0;
  whole_ = 0;
  part_ = 0;
}

void Resampler::process(std::span<const int16_t> input, std::vector<float>& output) {
  for (const int16_t s : input) history_.push_back(static_cast<float>(s) / 32768.0f);
  taken_ += static_cast<int64_t>(input.size());
  while (whole_ + half_ < taken_) {
    output.push_back(output_sample());
    part_ += input_rate_;
    whole_ += part_ / output_rate_;
    part_ %= output_rate_;
  }
  // What no output sample needs any more goes.
  const int64_t unused = whole_ - half_ + 1 - history_start_;
  if (unused > 4096) {
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(unused));
    history_start_ += unused;
  }
}

float Resampler::output_sample() const {
  const double place = static_cast<double>(part_) * kPhases / output_rate_;
  const int row = static_cast<int>(place);
  const float between = static_cast<float>(place - row);
  const float* before = &phases_[static_cast<size_t>(row * taps_)];
  const float* after = before + taps_;
  const float* x = &history_[static_cast<size_t>(whole_ - half_ + 1 - history_start_)];
  float near = 0, far = 0;
  for (int i = 0; i < taps_; ++i) {
    near += x[i] * before[i];
    far += x[i] * after[i];
  }
  return near + (far - near) * between;
}

int64_t Resampler::inputs_needed(int64_t outputs) const {
  if (outputs <= 0) return 0;
  // The instant of the last output sample asked for, and the input it needs.
  const int64_t steps = part_ + (outputs - 1) * input_rate_;
  const int64_t last_whole = whole_ + steps / output_rate_;
  return std::max<int64_t>(0, last_whole + half_ + 1 - taken_);
}

double Resampler::pending_inputs() const {
  return static_cast<double>(taken_ - whole_) - static_cast<double>(part_) / output_rate_;
}

}  // namespace pc
