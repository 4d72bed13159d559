#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "wormpit/pc/devices.h"
#include "wormpit/pc/sound/covox.h"
#include "wormpit/pc/sound/dsp.h"
#include "wormpit/pc/sound/speaker.h"

namespace {

using pc::Dsp;

std::vector<float> render(pc::SoundSource& source, size_t count, int64_t first = 0) {
  std::vector<float> out(count, 0.0f);
  source.render(out.data(), count, first);
  return out;
}

TEST(DspTest, ResetAnswersAndLeavesTheSpeakerOff) {
  Dsp dsp;
  EXPECT_EQ(dsp.read(Dsp::kReadStatus, 0) & 0x80, 0);
  dsp.write(Dsp::kReset, 1, 0);
  EXPECT_EQ(dsp.read(Dsp::kReadStatus, 0) & 0x80, 0);  // nothing until the reset ends
  dsp.write(Dsp::kReset, 0, 0);
  EXPECT_EQ(dsp.read(Dsp::kReadStatus, 0) & 0x80, 0x80);
  EXPECT_EQ(dsp.read(Dsp::kReadData, 0), 0xAA);
  EXPECT_EQ(dsp.read(Dsp::kReadStatus, 0) & 0x80, 0);
  EXPECT_EQ(dsp.read(Dsp::kWrite, 0) & 0x80, 0);  // ready for commands
  EXPECT_FALSE(dsp.speaker_on());
}

TEST(DspTest, DirectOutputSoundsOnlyWithTheSpeakerOn) {
  Dsp dsp;
  dsp.write(Dsp::kReset, 1, 0);
  dsp.write(Dsp::kReset, 0, 0);
  dsp.write(Dsp::kWrite, 0x10, 0);
  dsp.write(Dsp::kWrite, 0xFF, 0);
  EXPECT_EQ(dsp.dac().value(), 0xFF);
  for (float v : render(dsp.dac(), 500)) ASSERT_EQ(v, 0.0f);
  dsp.write(Dsp::kWrite, 0xD1, 0);
  EXPECT_TRUE(dsp.speaker_on());
  // The output filter settles on the held level: 127/128 of the DAC's full scale.
  const std::vector<float> on = render(dsp.dac(), 500);
  EXPECT_NEAR(on.back(), pc::Dac::kGain * 127 / 128, 1e-3);
  EXPECT_LT(on.front(), on.back());  // the filter rounds the step off
  dsp.write(Dsp::kWrite, 0xD3, 0);
  EXPECT_NEAR(render(dsp.dac(), 500).back(), 0.0f, 1e-3);
  // The byte after 10h is a sample even if it looks like a command.
  dsp.write(Dsp::kWrite, 0x10, 0);
  dsp.write(Dsp::kWrite, 0xD1, 0);
  EXPECT_FALSE(dsp.speaker_on());
  EXPECT_EQ(dsp.dac().value(), 0xD1);
}

TEST(CovoxTest, ByteIsTheLevelAndReadsBack) {
  pc::Covox covox;
  EXPECT_EQ(render(covox.dac(), 100).back(), 0.0f);  // rest level 80h
  covox.write(pc::Covox::kDataPort, 0x00, 0);
  EXPECT_EQ(covox.read(pc::Covox::kDataPort, 0), 0x00);
  EXPECT_NEAR(render(covox.dac(), 500).back(), -pc::Dac::kGain, 1e-3);
}

TEST(CovoxTest, EightKilohertzHoldIsSmoothedByTheOutputFilter) {
  // Alternating bytes at 8,192 Hz: the hold makes a 4,096 Hz square wave, which the filter
  // rounds off, so its peaks stay below the held level.
  pc::Covox covox;
  std::vector<float> out;
  for (int64_t sample = 0; sample < 49716 / 10; ++sample) {
    const int64_t period = sample * 8192 / 49716;
    covox.write(pc::Covox::kDataPort, period % 2 ? 0xFF : 0x01, 0);
    const std::vector<float> one = render(covox.dac(), 1, sample);
    out.push_back(one[0]);
  }
  float peak = 0;
  for (size_t i = out.size() / 2; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
  EXPECT_GT(peak, 0.1f);
  EXPECT_LT(peak, pc::Dac::kGain * 127 / 128 * 0.95f);
}

TEST(SpeakerTest, PulseWidthSetsTheShareOfHighOutput) {
  pc::Pic pic;
  pc::Pit pit(pic);
  pc::Speaker speaker(pit);
  pit.write(0x43, 0x90, 0);  // channel 2, low byte only, mode 0
  const pc::Time period = pc::kSecond / 8192;
  struct Case {
    uint8_t count;
    double high;
  };
  // Low for `count` input clocks of the 145.65 in one period, then high.
  const Case cases[] = {{0, 0.0}, {1, 1 - 1 / 145.65}, {73, 1 - 73 / 145.65}, {145, 1 - 145 / 145.65}, {200, 0.0}};
  for (const Case& c : cases) {
    const pc::Time start = 100 * period;
    pit.write(0x42, 0, start);
    pit.write(0x42, c.count, start);
    EXPECT_NEAR(speaker.high_share(start, start + period), c.high, 1e-3) << int{c.count};
  }
}

TEST(SpeakerTest, SilentUntilPort61LetsChannel2Through) {
  pc::Pic pic;
  pc::Pit pit(pic);
  pc::Speaker speaker(pit);
  pit.write(0x43, 0xB6, 0);  // channel 2 square wave
  pit.write(0x42, 0xA9, 0);
  pit.write(0x42, 0x04, 0);  // 1,193,182 / 1,193 = 1 kHz
  for (float v : render(speaker, 1000)) ASSERT_EQ(v, 0.0f);
  speaker.write(0x61, 0x03, 0);
  const std::vector<float> on = render(speaker, 5000, 1000);
  float peak = 0;
  for (float v : on) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.2f);
}

}  // namespace
