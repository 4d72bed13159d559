// The mixer's output stage: the sum of the devices passes unchanged up to the knee at
// -2.5 dB; louder sums round off towards full scale and never reach it.
#include <gtest/gtest.h>

#include <vector>

#include "wormpit/pc/machine.h"

namespace {

// A device holding one level.
struct Level : pc::SoundSource {
  explicit Level(float v) : value(v) {}
  void render(float* mix, size_t count, int64_t) override {
    for (size_t i = 0; i < count; ++i) mix[i] += value;
  }
  float value;
};

int16_t mixed(std::vector<float> levels) {
  pc::Mixer mixer;
  std::vector<Level> sources(levels.begin(), levels.end());
  for (Level& s : sources) mixer.add(&s);
  mixer.render_to(1);
  return mixer.take().at(0);
}

TEST(MixerTest, LevelsPassUpToTheKneeAndRoundOffBelowFullScaleAbove) {
  EXPECT_EQ(mixed({0.25f, 0.25f}), 16384);  // 0.5 of 32,767, rounded
  EXPECT_EQ(mixed({-0.75f}), -24575);
  EXPECT_EQ(mixed({0.7f, 0.0f}), mixed({0.7f}));
  int16_t last = mixed({0.75f});
  for (float sum : {0.8f, 1.0f, 1.5f, 2.0f, 4.0f, 100.0f}) {
    const int16_t out = mixed({sum / 2, sum / 2});
    EXPECT_GT(out, last) << sum;
    EXPECT_LT(out, 32767) << sum;
    EXPECT_EQ(mixed({-sum}), -out) << sum;
    last = out;
  }
  EXPECT_GT(mixed({1.5f}), 32767 * 9 / 10);  // music at full level with an effect on top
}

// A silent mixer renders nothing but keeps its place in the stream: sound turned on goes on
// from the samples due then, not from where the silence began.
TEST(MixerTest, SilenceKeepsThePlaceInTheStreamForTheSoundAfterIt) {
  pc::Mixer mixer;
  Level level(0.5f);
  mixer.add(&level);
  mixer.set_silent(true);
  mixer.render_to_time(pc::output_sample_time(100));
  EXPECT_EQ(mixer.rendered(), 100);
  mixer.render_to_time(pc::output_sample_time(250));
  EXPECT_EQ(mixer.rendered(), 250);
  EXPECT_TRUE(mixer.take().empty());
  mixer.set_silent(false);
  mixer.render_to_time(pc::output_sample_time(260));
  EXPECT_EQ(mixer.rendered(), 260);
  EXPECT_EQ(mixer.take(), std::vector<int16_t>(10, 16384));
}

}  // namespace
