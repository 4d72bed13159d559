#include "wormpit/music/fm_driver.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/music/music_fixture.h"

using namespace wormpit;

namespace {

using music_test::pairs;
using Pairs = std::vector<std::pair<uint8_t, uint8_t>>;
using sound_test::PortLog;

class FmDriverTest : public ::testing::Test {
 protected:
  FmDriverTest() : session_(music_test::headless()) {
    detected_ = SoundColdInit(0x388);
    log_ = &PortLog::attach(session_.machine(), {0x388, 0x389});
  }
  Pairs written() {
    Pairs p = pairs(*log_);
    log_->clear();
    return p;
  }

  pc::Session session_;
  int16_t detected_ = 0;
  PortLog* log_ = nullptr;
};

TEST_F(FmDriverTest, BoardDetectionAnswersOneOnTheChipAndZeroWhereThereIsNone) {
  EXPECT_EQ(detected_, 1);
  genAddr = 0x300;
  EXPECT_EQ(BoardInstalled(), 0);
}

TEST_F(FmDriverTest, ColdInitClearsTheChipAndLeavesItMelodicWithWaveSelect) {
  log_->clear();
  SoundColdInit(0x388);
  const Pairs p = written();
  // Detection first (04h, 04h, 02h, 04h, 04h, 04h), then every register from 01h to F5h.
  ASSERT_GT(p.size(), 6u + 245u);
  for (int i = 0; i < 245; ++i) {
    ASSERT_EQ(p[6 + i], std::make_pair(static_cast<uint8_t>(0x01 + i), uint8_t{0})) << i;
  }
  EXPECT_EQ(p[6 + 245], std::make_pair(uint8_t{0x04}, uint8_t{0x06}));
  EXPECT_EQ(p.back(), std::make_pair(uint8_t{0x01}, uint8_t{0x20}));
  EXPECT_EQ(modeVoices, 9);
  EXPECT_EQ(pitchRange, 1);
  EXPECT_EQ(modeWaveSel, 0x20);
  for (int v = 0; v < 11; ++v) EXPECT_EQ(lVoiceVolume[v], 127);
  for (int v = 0; v < 9; ++v) EXPECT_EQ(vPitchBend[v], 8192);
}

TEST_F(FmDriverTest, NoteNumbersBecomeFNumberAndBlock) {
  struct Case {
    int16_t pitch;
    uint8_t a0, b0;
  };
  const Case cases[] = {
      {60, 0xB2, 0x2E},  // F-number 690 (2B2h), block 3, key on
      {72, 0xB2, 0x32},  // an octave up: block 4
      {12, 0x59, 0x21},  // C at 16.35 Hz: block 0, F-number 345
      {0, 0x59, 0x21},
      {-40, 0x59, 0x21},
      {69, 0x44, 0x32},  // A at 440 Hz: F-number 580 (244h), block 4
      {108, 0xAF, 0x3E},  // 15/16 semitone above the highest B: F-number 687, block 7
      {127, 0xAF, 0x3E},
  };
  for (const Case& c : cases) {
    NoteOn(0, c.pitch);
    EXPECT_EQ(written(), (Pairs{{0xA0, c.a0}, {0xB0, c.b0}})) << c.pitch;
  }
  NoteOn(5, 60);
  EXPECT_EQ(written(), (Pairs{{0xA5, 0xB2}, {0xB5, 0x2E}}));
}

TEST_F(FmDriverTest, PitchBendReachesThePitchRange) {
  struct Case {
    uint16_t range, bend;
    int16_t pitch;  // the unbent note that sounds the same
  };
  const Case cases[] = {
      {1, 0, 59},         // one semitone down exactly
      {1, 0x3FFF, 61},    // 255/256 up, rounded to a whole semitone
      {1, 50000, 61},     // larger bends count as 3FFFh
      {12, 0, 48},        // an octave down
      {1, 8192, 60},
  };
  for (const Case& c : cases) {
    SetPitchRange(c.range);
    NoteOn(1, 60);
    written();
    SetVoicePitch(1, c.bend);
    const Pairs bent = written();
    SetVoicePitch(1, 8192);
    NoteOn(1, c.pitch);
    const Pairs plain = written();
    EXPECT_EQ(bent, Pairs(plain.end() - 2, plain.end())) << c.range << " " << c.bend;
  }
  // Range 12, full bend up: 11 15/16 semitones, between the tables' rows.
  SetPitchRange(12);
  NoteOn(1, 60);
  written();
  SetVoicePitch(1, 0x3FFF);
  EXPECT_EQ(written(), (Pairs{{0xA1, 0xAF}, {0xB1, 0x32}}));
  SetPitchRange(40);
  EXPECT_EQ(pitchRange, 12);
  SetPitchRange(0);
  EXPECT_EQ(pitchRange, 1);
}

TEST_F(FmDriverTest, NoteOffRewritesOnlyTheKeyRegister) {
  NoteOn(3, 60);
  written();
  NoteOff(3);
  EXPECT_EQ(written(), (Pairs{{0xB3, 0x0E}}));
}

TEST_F(FmDriverTest, PercussionVoicesKeyRegisterBD) {
  SetMode(1);
  EXPECT_EQ(modeVoices, 11);
  written();
  NoteOn(8, 50);  // tom-tom at a new pitch: channels 8 and 7 (a fifth above), then the key
  EXPECT_EQ(written(), (Pairs{{0xA8, 0x06}, {0xB8, 0x0B}, {0xA7, 0x44}, {0xB7, 0x0E}, {0xBD, 0x24}}));
  NoteOn(8, 50);
  EXPECT_EQ(written(), (Pairs{{0xBD, 0x24}}));
  NoteOn(7, 90);  // the snare drum keeps the pitch of channel 7
  EXPECT_EQ(written(), (Pairs{{0xBD, 0x2C}}));
  NoteOn(6, 60);  // the bass drum has a channel of its own
  EXPECT_EQ(written(), (Pairs{{0xA6, 0xB2}, {0xB6, 0x0E}, {0xBD, 0x3C}}));
  NoteOn(9, 60);
  NoteOn(10, 60);
  EXPECT_EQ(written(), (Pairs{{0xBD, 0x3E}, {0xBD, 0x3F}}));
  NoteOff(7);
  EXPECT_EQ(written(), (Pairs{{0xBD, 0x37}}));
  NoteOff(6);
  EXPECT_EQ(written(), (Pairs{{0xBD, 0x27}}));
  EXPECT_EQ(percBits, 0x07);
}

TEST_F(FmDriverTest, VolumeScalesCarriersAdditiveModulatorsAndDrumsButNotModulatorsInFm) {
  struct Case {
    const char* name;
    int16_t mode;
    uint16_t voice, volume;
    int8_t modulator_fm;  // parameter 12 of the voice's first slot
    Pairs expected;
  };
  // Defaults: modulators level 15 with key scale 1 (40h), carriers level 0.
  const Case cases[] = {
      {"FM, volume 0: the carrier goes silent", 0, 0, 0, 1, {{0x40, 0x4F}, {0x43, 0x3F}}},
      {"FM, volume 64", 0, 0, 64, 1, {{0x40, 0x4F}, {0x43, 0x1F}}},
      {"FM, volume 127", 0, 0, 127, 1, {{0x40, 0x4F}, {0x43, 0x00}}},
      {"FM, above 127 counts as 127", 0, 0, 300, 1, {{0x40, 0x4F}, {0x43, 0x00}}},
      {"additive: both operators", 0, 4, 64, 0, {{0x49, 0x67}, {0x4C, 0x1F}}},
      {"one-operator snare drum", 1, 7, 64, -1, {{0x54, 0x1F}}},
      {"bass drum modulator in FM keeps its level", 1, 6, 0, -1, {{0x50, 0x0B}, {0x53, 0x3F}}},
      {"voice 9 in melodic mode is ignored", 0, 9, 10, -1, {}},
  };
  for (const Case& c : cases) {
    SetMode(c.mode);
    if (c.modulator_fm >= 0) {
      const uint8_t slot = slotMVoice[c.voice][0];
      paramSlot[slot][prmFm] = c.modulator_fm;
    }
    written();
    SetVoiceVolume(c.voice, c.volume);
    EXPECT_EQ(written(), c.expected) << c.name;
  }
}

TEST_F(FmDriverTest, TimbreRewritesEveryRegisterOfBothSlots) {
  uint16_t timbre[28] = {2, 3, 5, 9, 4, 1, 6, 7, 20, 1, 0, 1, 0,   // modulator, additive
                         1, 7, 0, 12, 3, 0, 2, 8, 5, 0, 1, 0, 1,   // carrier
                         0x102, 3};                                 // waves: low bits only
  SetVoiceTimbre(2, timbre);
  EXPECT_EQ(written(), (Pairs{{0xBD, 0x00}, {0x08, 0x00}, {0x42, 0x80 | 20}, {0xC2, 0x0B}, {0x62, 0x96},
                              {0x82, 0x47}, {0x22, 0xB3}, {0xE2, 0x02},
                              {0xBD, 0x00}, {0x08, 0x00}, {0x45, 0x40 | 5}, {0x65, 0xC2},
                              {0x85, 0x38}, {0x25, 0x47}, {0xE5, 0x03}}));
  EXPECT_EQ(paramSlot[2][prmWave], 2);
  SetWaveSel(0);
  written();
  SetVoiceTimbre(2, timbre);
  const Pairs again = written();
  EXPECT_EQ(again[7], std::make_pair(uint8_t{0xE2}, uint8_t{0}));  // wave select off: 0
}

TEST_F(FmDriverTest, VoicesNineAndTenDoNothingInMelodicMode) {
  const uint16_t timbre[28] = {};
  for (uint16_t voice : {uint16_t{9}, uint16_t{10}, uint16_t{11}}) {
    SetVoiceTimbre(voice, timbre);
    SetVoiceVolume(voice, 50);
    NoteOn(voice, 60);
    NoteOff(voice);
    SetVoicePitch(voice, 0);
  }
  EXPECT_TRUE(written().empty());
  SetMode(1);
  written();
  SetVoicePitch(7, 0);  // percussive mode bends voices 0 to 6 only
  EXPECT_TRUE(written().empty());
}

TEST_F(FmDriverTest, GlobalParametersGoToBDAnd08) {
  SetGParam(1, 0, 5);
  EXPECT_EQ(written(), (Pairs{{0xBD, 0x80}, {0x08, 0x40}}));
  SetASlotParam(0, 15, 1);
  EXPECT_EQ(written(), (Pairs{{0xBD, 0xC0}}));
  SetASlotParam(3, prmLevel, 10);
  EXPECT_EQ(written(), (Pairs{{0x43, 0x0A}}));  // a carrier at volume 127 keeps its attenuation
  SetASlotParam(3, 18, 1);
  SetASlotParam(18, prmLevel, 1);
  SetASlotParam(255, 14, 1);
  EXPECT_TRUE(written().empty());
  EXPECT_EQ(amDepth, 1);
}

// A sustained note rendered by the chip, its pitch measured from the samples.
TEST_F(FmDriverTest, SustainedNoteSoundsAtItsPitch) {
  pc::Machine& m = session_.machine();
  m.mixer.set_silent(false);
  pc::SampleRecorder recorded(m.mixer);
  const std::vector<uint8_t> sine = music_test::sine_timbre();
  uint16_t timbre[28];
  for (int i = 0; i < 28; ++i) timbre[i] = sine[i];
  SetVoiceTimbre(0, timbre);
  NoteOn(0, 69);
  pc::wait_until(pc::now() + pc::kSecond * 3 / 2);
  std::vector<int16_t> s(recorded.samples.end() - 49716, recorded.samples.end());
  int first = -1, last = -1, crossings = 0;
  int peak = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
      ++crossings;
    }
  }
  ASSERT_GT(crossings, 100);
  const double hz = (crossings - 1) * 49716.0 / (last - first);
  EXPECT_NEAR(hz, 440.0, 0.5);  // F-number 580 at block 4: 439.97 Hz
  EXPECT_GT(peak, 3000);
  EXPECT_LT(peak, 32767);
}

}  // namespace
