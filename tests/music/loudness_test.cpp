// The loudest the machine's sound gets: a dense score on all 11 voices at full volume, in
// percussive mode, with two effects mixed on the sample card at the same time. Nothing
// reaches the output's full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "wormpit/music/ims_player.h"
#include "wormpit/music/music_clock.h"
#include "tests/music/music_fixture.h"
#include "wormpit/voice/voice.h"

using namespace wormpit;

namespace {

using music_test::Bytes;

// Both operators heard (additive), neither attenuated, sustained: as loud as a voice gets.
music_test::Timbre loudest_timbre() {
  const Bytes op = {0, 1, 0, 15, 0, 1, 0, 5, 0, 0, 0, 0, 0};
  Bytes t = op;
  t.insert(t.end(), op.begin(), op.end());
  t.insert(t.end(), {0, 0});
  return t;
}

// Every voice keyed on together every beat, melodic voices in unison and octaves so their
// peaks line up, at volume 127; two seconds at 720 ticks a second, then the loop.
music_test::Score dense_score() {
  music_test::Score score;
  score.mode = 1;
  score.names = {"loud"};
  Bytes& s = score.stream;
  s = {0xF0, 0x7F, 0x00, 0x01, 0x40, 0xF7, 0x00};  // tempo factor 1.5: 720 ticks a second
  for (uint8_t voice = 0; voice < 11; ++voice) s.insert(s.end(), {static_cast<uint8_t>(0xC0 | voice), 0x00, 0x00});
  const uint8_t notes[11] = {57, 69, 57, 69, 81, 45, 36, 60, 48, 72, 72};
  for (int beat = 0; beat < 4; ++beat) {
    for (uint8_t voice = 0; voice < 11; ++voice) {
      s.insert(s.end(), {static_cast<uint8_t>(0x90 | voice), notes[voice], 127, 0x00});
    }
    s.back() = 0xF8;  // the beat: 240 + 120 ticks
    s.push_back(0x78);
  }
  s.push_back(0xFC);
  return score;
}

// A full-scale square wave of one second, `period` samples long, as a sample block.
Bytes square_block(int period) {
  constexpr size_t kSamples = 8192;
  Bytes b{static_cast<uint8_t>((kSamples + 1) >> 8), static_cast<uint8_t>(kSamples + 1)};
  for (size_t i = 0; i < kSamples; ++i) b.push_back(static_cast<int>(i) % period < period / 2 ? 0xFF : 0x01);
  b.push_back(0);
  return b;
}

struct Level {
  int peak = 0;
  double rms_db = 0;
  size_t clipped = 0;
};

Level level(const std::vector<int16_t>& s, int64_t from, int64_t to) {
  Level l;
  double sum = 0;
  for (int64_t i = from; i < to; ++i) {
    const int v = s[static_cast<size_t>(i)];
    l.peak = std::max(l.peak, std::abs(v));
    if (v >= 32767 || v <= -32767) ++l.clipped;
    sum += static_cast<double>(v) * v;
  }
  l.rms_db = 10 * std::log10(sum / static_cast<double>(to - from) / (32767.0 * 32767.0));
  return l;
}

TEST(LoudnessTest, DenseScoreAndTwoEffectsNeverReachFullScale) {
  pc::Session session(music_test::headless());
  pc::Machine& m = session.machine();
  m.mixer.set_silent(false);
  pc::SampleRecorder recorded(m.mixer);
  music_test::TempDir dir;
  Clk_install();
  set_machine(2);
  ASSERT_EQ(load_ims(dir.write("dense.ims", dense_score().file()).c_str()), 0);
  ASSERT_EQ(load_bnk(dir.write("loud.bnk", music_test::bank_file({{"LOUD", loudest_timbre()}})).c_str()), 0);
  play_ims();
  const auto run_ms = [](int ms) { pc::wait_until(pc::now() + pc::ms_to_time(ms)); };
  // The first event comes 10 ticks of 18.2 Hz after the start.
  run_ms(1000);
  const int64_t effects_start = m.mixer.rendered();
  Bytes first = square_block(8), second = square_block(6);
  voice_play(first.data());
  voice_play(second.data());  // mixed into the first
  run_ms(1000);
  const int64_t effects_end = m.mixer.rendered();
  end_ims();
  Clk_uninstall();

  const std::vector<int16_t>& s = recorded.samples;
  const int64_t music_start = 49716 * 10 / 18 + 2000;
  const Level music = level(s, music_start, effects_start);
  const Level both = level(s, effects_start, effects_end);
  std::printf("dense score, %lld samples: peak %d (%.2f dBFS), RMS %.2f dBFS, %zu clipped\n",
              static_cast<long long>(effects_start - music_start), music.peak, 20 * std::log10(music.peak / 32767.0),
              music.rms_db, music.clipped);
  std::printf("with two effects, %lld samples: peak %d (%.2f dBFS), RMS %.2f dBFS, %zu clipped\n",
              static_cast<long long>(effects_end - effects_start), both.peak, 20 * std::log10(both.peak / 32767.0),
              both.rms_db, both.clipped);
  EXPECT_EQ(music.clipped, 0u);
  EXPECT_EQ(both.clipped, 0u);
  // Loud enough that only the output stage keeps it from full scale.
  EXPECT_GT(music.peak, 32767 * 8 / 10);
  EXPECT_GT(both.peak, music.peak);
}

}  // namespace
