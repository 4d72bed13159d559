// The resampler from the machine's 49,716 Hz to the rates sound devices run at: tones in the
// pass band come out at their level and nothing else with them; tones above the device's
// Nyquist frequency (which a linear interpolation folds back into the audible band) are
// stopped; a stream cut in blocks of any size comes out the same and keeps its length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "wormpit/host/resampler.h"

namespace {

constexpr int kMachineRate = 49716;
// What a good resampler of this length does: flat within 0.1 dB up to the pass band's edge,
// at least 80 dB down from the stop band's beginning (the device's Nyquist frequency), and no
// more than -80 dB of anything but the tone passed.
constexpr double kFlatDb = 0.1;
constexpr double kStopDb = -80;

std::vector<int16_t> tone(double hz, double seconds, double amplitude = 0.5) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds * kMachineRate));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double v = amplitude * 32767 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kMachineRate);
    samples[i] = static_cast<int16_t>(std::lround(v));
  }
  return samples;
}

std::vector<float> resampled(const std::vector<int16_t>& input, int output_rate) {
  pc::Resampler resampler(kMachineRate, output_rate);
  std::vector<float> output;
  resampler.process(input, output);
  return output;
}

double db(double ratio) { return 20 * std::log10(ratio); }

// The sine at `hz` nearest to `y` (least squares over the steady part), its amplitude and the
// RMS of what is left.
struct Fit {
  double amplitude, residual_rms;
};
Fit fit_tone(const std::vector<float>& y, double hz, int rate) {
  const size_t from = y.size() / 10, to = y.size() - y.size() / 10;
  double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
  for (size_t i = from; i < to; ++i) {
    const double w = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    const double c = std::cos(w), s = std::sin(w);
    cc += c * c, ss += s * s, cs += c * s, yc += y[i] * c, ys += y[i] * s;
  }
  const double det = cc * ss - cs * cs;
  const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
  double left = 0;
  for (size_t i = from; i < to; ++i) {
    const double w = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    const double e = y[i] - (a * std::cos(w) + b * std::sin(w));
    left += e * e;
  }
  return {std::hypot(a, b), std::sqrt(left / static_cast<double>(to - from))};
}

double rms(const std::vector<float>& y) {
  const size_t from = y.size() / 10, to = y.size() - y.size() / 10;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += y[i] * y[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Device rates below the machine's (the band above their Nyquist frequency must go) and above
// it (the images of the machine's own band must go).
const int kDeviceRates[] = {22050, 44100, 48000, 96000};

double pass_edge(int rate) { return pc::Resampler::kPassShare * std::min(rate, kMachineRate) / 2.0; }

TEST(ResamplerTest, PassBandTonesKeepTheirLevelWithNothingBesideThem) {
  for (const int rate : kDeviceRates) {
    for (const double share : {0.002, 0.05, 0.3, 0.6, 0.9, 1.0}) {
      const double hz = share * pass_edge(rate);
      const Fit fit = fit_tone(resampled(tone(hz, 0.5), rate), hz, rate);
      EXPECT_NEAR(db(fit.amplitude / 0.5), 0, kFlatDb) << rate << " Hz device, " << hz << " Hz tone";
      EXPECT_LT(db(fit.residual_rms / (0.5 / std::sqrt(2))), kStopDb) << rate << " Hz device, " << hz << " Hz tone";
    }
    // A constant comes out unchanged once the filter is past the stream's start.
    const std::vector<float> level = resampled(std::vector<int16_t>(kMachineRate / 10, -12345), rate);
    for (size_t i = static_cast<size_t>(pc::Resampler(kMachineRate, rate).taps()); i < level.size(); ++i) ASSERT_NEAR(level[i], -12345 / 32768.0, 1e-6) << rate;
  }
}

TEST(ResamplerTest, TonesAboveTheDevicesNyquistFrequencyAreStopped) {
  for (const int rate : {22050, 44100, 48000}) {
    // A sweep of tones from the stop band's beginning to the machine's Nyquist frequency.
    for (double hz = rate / 2.0; hz < kMachineRate / 2.0; hz += 701) {
      const double out = rms(resampled(tone(hz, 0.25), rate));
      EXPECT_LT(db(out / (0.5 / std::sqrt(2))), kStopDb) << rate << " Hz device, " << hz << " Hz tone";
    }
  }
}

TEST(ResamplerTest, BlocksOfAnySizeMakeTheSameStreamOfTheRightLength) {
  const std::vector<int16_t> input = tone(1234.5, 2.0, 0.9);
  for (const int rate : kDeviceRates) {
    const std::vector<float> whole = resampled(input, rate);
    pc::Resampler resampler(kMachineRate, rate);
    std::vector<float> blocks;
    size_t at = 0;
    for (size_t size = 1; at < input.size(); size = size * 7 % 1021 + 1) {
      const size_t n = std::min(size, input.size() - at);
      resampler.process(std::span(input).subspan(at, n), blocks);
      at += n;
    }
    EXPECT_EQ(blocks, whole) << rate;
    // Two seconds of input make two seconds of output, less the look-ahead still pending.
    const double pending = resampler.pending_inputs();
    EXPECT_GT(pending, 0) << rate;
    EXPECT_LE(pending, resampler.taps() / 2 + 1) << rate;
    EXPECT_NEAR(static_cast<double>(whole.size()), (2.0 * kMachineRate - pending) * rate / kMachineRate, 1) << rate;
  }
}

TEST(ResamplerTest, TheInputsNeededMakeExactlyTheOutputsAsked) {
  for (const int rate : kDeviceRates) {
    pc::Resampler resampler(kMachineRate, rate);
    std::vector<float> output;
    EXPECT_EQ(resampler.inputs_needed(0), 0);
    for (const int64_t asked : {1, 128, 511, 512, 3000, 1}) {
      const size_t before = output.size();
      const std::vector<int16_t> input(static_cast<size_t>(resampler.inputs_needed(asked)), 100);
      resampler.process(input, output);
      const int64_t made = static_cast<int64_t>(output.size() - before);
      // One input sample may make two output samples on a faster device: never fewer than asked.
      EXPECT_GE(made, asked) << rate;
      EXPECT_LE(made, asked + (rate > kMachineRate ? 1 : 0)) << rate;
      // Everything the input makes came out: the next output sample needs more.
      EXPECT_GT(resampler.inputs_needed(1), 0) << rate;
    }
    resampler.reset();
    EXPECT_EQ(resampler.pending_inputs(), 0);
  }
}

}  // namespace
