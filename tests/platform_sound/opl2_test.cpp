#include "wormpit/pc/sound/opl2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using pc::Opl2;

// A chip driven at a fixed emulated time, rendered from sample 0 on.
struct Chip {
  void set(uint8_t index, uint8_t value) {
    chip_.write(Opl2::kIndexPort, index, t_);
    chip_.write(Opl2::kDataPort, value, t_);
  }
  uint8_t status() { return chip_.read(Opl2::kIndexPort, t_); }
  void reads(int n) {
    for (int i = 0; i < n; ++i) status();
  }
  std::vector<float> render(size_t count) {
    std::vector<float> out(count, 0.0f);
    chip_.render(out.data(), count, rendered_);
    rendered_ += static_cast<int64_t>(count);
    return out;
  }
  // Channel 0 as a plain sine tone at the given F-number and block, keyed on.
  void tone(uint16_t fnum, uint8_t block) {
    set(0x20, 0x21);  // modulator: sustained, multiple 1
    set(0x23, 0x21);  // carrier
    set(0x40, 0x3F);  // modulator silent
    set(0x43, 0x00);  // carrier loud
    set(0x60, 0xF0);
    set(0x63, 0xF0);
    set(0x80, 0x00);
    set(0x83, 0x00);
    set(0xC0, 0x01);  // additive: the silent modulator does not bend the carrier
    set(0xA0, static_cast<uint8_t>(fnum));
    set(0xB0, static_cast<uint8_t>(0x20 | (block << 2) | (fnum >> 8)));
  }

  Opl2 chip_;
  pc::Time t_ = pc::kSecond;
  int64_t rendered_ = 0;
};

class Opl2Test : public ::testing::Test, protected Chip {};

TEST_F(Opl2Test, Timer1FlagsAfterOneStepOf80Microseconds) {
  set(0x04, 0x60);
  set(0x04, 0x80);
  EXPECT_EQ(status() & 0xE0, 0x00);
  set(0x02, 0xFF);
  set(0x04, 0x21);
  reads(70);  // each read is a bus cycle of about a microsecond
  EXPECT_EQ(status() & 0xE0, 0x00);
  reads(20);
  EXPECT_EQ(status() & 0xE0, 0xC0);
  set(0x04, 0x60);
  set(0x04, 0x80);
  EXPECT_EQ(status() & 0xE0, 0x00);
}

TEST_F(Opl2Test, TimersFollowEmulatedTimeStepsMasksAndStartBits) {
  struct Case {
    const char* name;
    uint8_t preset1, preset2, control;
    pc::Time wait;
    uint8_t expected;
  };
  const pc::Time us = pc::kSecond / 1000000;
  const Case cases[] = {
      {"timer 1 before its count runs out", 0xF6, 0, 0x01, 799 * us, 0x00},
      {"timer 1 at ten steps", 0xF6, 0, 0x01, 801 * us, 0xC0},
      {"timer 2 before its count runs out", 0, 0xFE, 0x02, 639 * us, 0x00},
      {"timer 2 at two steps of 320", 0, 0xFE, 0x02, 641 * us, 0xA0},
      {"both", 0xFF, 0xFF, 0x03, 400 * us, 0xE0},
      {"timer 1 masked", 0xFF, 0xFF, 0x43, 400 * us, 0xA0},
      {"timer 2 masked", 0xFF, 0xFF, 0x23, 400 * us, 0xC0},
      {"not started", 0xFF, 0xFF, 0x00, 4000 * us, 0x00},
  };
  for (const Case& c : cases) {
    Opl2 chip;
    auto put = [&chip](uint8_t index, uint8_t value, pc::Time t) {
      chip.write(Opl2::kIndexPort, index, t);
      chip.write(Opl2::kDataPort, value, t);
    };
    put(0x02, c.preset1, 0);
    put(0x03, c.preset2, 0);
    put(0x04, c.control, 0);
    EXPECT_EQ(chip.read(Opl2::kIndexPort, c.wait) & 0xE0, c.expected) << c.name;
  }
}

// The driver's waits read the status port tens of times in a row: answered at once, they
// must leave the chip as the single reads do, whether a timer runs out before, among or after
// them, and on the data port too.
TEST_F(Opl2Test, ReadsInARowAnsweredAtOnceAreTheSingleReads) {
  const struct {
    uint16_t port;
    uint8_t preset1, preset2, control;
  } setups[] = {{Opl2::kIndexPort, 0xFF, 0xFF, 0x03}, {Opl2::kIndexPort, 0xFE, 0xFF, 0x23},
                {Opl2::kIndexPort, 0x00, 0xFF, 0x41}, {Opl2::kDataPort, 0xFF, 0xFF, 0x01}};
  for (const auto& setup : setups) {
    for (int count : {1, 2, 79, 80, 81, 160, 201, 1000}) {
      Chip single, repeated;
      for (Chip* chip : {&single, &repeated}) {
        chip->set(0x02, setup.preset1);
        chip->set(0x03, setup.preset2);
        chip->set(0x04, setup.control);
      }
      for (int i = 1; i < count; ++i) single.chip_.read(setup.port, single.t_);
      const uint8_t last = single.chip_.read(setup.port, single.t_);
      EXPECT_EQ(repeated.chip_.read_repeated(setup.port, repeated.t_, count), last) << count << " reads";
      // The same bus cycles have passed: the timers run out at the same read afterwards.
      for (int i = 0; i < 400; ++i) ASSERT_EQ(repeated.status(), single.status()) << count << " reads, then " << i;
    }
  }
}

TEST_F(Opl2Test, ResetClearsFlagsWhileTimersRunOnAndLowBitsReadAsOnTheChip) {
  set(0x02, 0xFF);
  set(0x04, 0x01);
  t_ += pc::kSecond / 10000;  // 100 us
  EXPECT_EQ(status(), 0xC6);
  set(0x04, 0x80);
  EXPECT_EQ(status(), 0x06);
  t_ += pc::kSecond / 10000;
  EXPECT_EQ(status(), 0xC6);  // still running: it ran out again
  EXPECT_EQ(chip_.read(Opl2::kDataPort, t_), 0xFF);
}

// The frequency of a tone from its rising zero crossings.
double measured_hz(const std::vector<float>& s) {
  int first = -1, last = -1, crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * static_cast<double>(pc::kOutputRate) / (last - first);
}

TEST_F(Opl2Test, SustainedToneSoundsAtItsFrequency) {
  // f = F-number x 49,716 / 2^(20 - block): 580 at block 4 is 440.0 Hz.
  tone(580, 4);
  render(2000);  // past the attack
  const std::vector<float> s = render(49716);
  EXPECT_NEAR(measured_hz(s), 580.0 * 49716 / (1 << 16), 0.5);
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.1f);
  EXPECT_LT(peak, 0.5f);
}

TEST_F(Opl2Test, WaveSelectReachesTheSynthesizerOnlyWhileEnabled) {
  auto rendering = [](uint8_t test_register, bool set_wave) {
    Chip run;
    run.set(0x01, test_register);
    if (set_wave) run.set(0xE3, 0x01);  // carrier: half sine
    run.tone(580, 4);
    run.render(1000);
    return run.render(2000);
  };
  const std::vector<float> sine = rendering(0x00, false);
  const std::vector<float> gated = rendering(0x00, true);
  const std::vector<float> half = rendering(0x20, true);
  EXPECT_EQ(gated, sine);
  EXPECT_NE(half, sine);
  // A half sine holds still for half of each period (at its own zero, which the output
  // capacitor moves below the middle); a sine never does.
  const auto still = [](const std::vector<float>& s) {
    long n = 0;
    for (size_t i = 1; i < s.size(); ++i) n += std::fabs(s[i] - s[i - 1]) < 2e-4f;
    return n;
  };
  EXPECT_GT(still(half), static_cast<long>(half.size() * 4 / 10));
  EXPECT_LT(still(sine), static_cast<long>(sine.size() / 10));

  // Enabling later hands the kept value over; the register reads back as written.
  Chip late;
  late.set(0xE3, 0x01);
  late.set(0x01, 0x20);
  late.tone(580, 4);
  late.render(1000);
  EXPECT_EQ(late.render(2000), half);
  EXPECT_EQ(late.chip_.reg(0xE3), 0x01);
}

TEST_F(Opl2Test, OutputCarriesNoSteadyLevelAndSettlesToNothing) {
  // A half sine alone averages a third of its peak above zero; the output capacitor takes
  // that steady level off, and once the note has died away the output comes to rest.
  set(0x01, 0x20);
  set(0xE3, 0x01);
  tone(580, 4);
  render(49716);  // a second for the capacitor to settle
  const std::vector<float> s = render(49716);
  double sum = 0;
  float peak = 0;
  for (float v : s) {
    sum += v;
    peak = std::max(peak, std::fabs(v));
  }
  EXPECT_GT(peak, 0.05f);
  EXPECT_LT(std::fabs(sum / static_cast<double>(s.size())), peak / 100);
  set(0x80, 0x0F);  // a fast release for both operators (rate 0 would never release)
  set(0x83, 0x0F);
  set(0xB0, 0x00);  // key off
  render(49716);    // the note dies away
  render(49716);    // the chip at rest, the capacitor settles
  for (float v : render(1000)) ASSERT_EQ(v, 0.0f);
}

TEST_F(Opl2Test, NeverKeyedChipRendersNothing) {
  set(0x20, 0x01);
  set(0xA0, 0x44);
  const std::vector<float> s = render(5000);
  for (float v : s) ASSERT_EQ(v, 0.0f);
}

TEST_F(Opl2Test, KnowsWhichRegistersExist) {
  int count = 0;
  for (int r = 0; r < 256; ++r) count += Opl2::has_register(static_cast<uint8_t>(r));
  EXPECT_EQ(count, 123);
  EXPECT_TRUE(Opl2::has_register(0xBD));
  EXPECT_TRUE(Opl2::has_register(0xF5));
  EXPECT_FALSE(Opl2::has_register(0x26));
  EXPECT_FALSE(Opl2::has_register(0xA9));
  EXPECT_FALSE(Opl2::has_register(0x05));
  EXPECT_FALSE(Opl2::has_register(0xF6));
}

}  // namespace
