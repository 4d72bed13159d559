// Our FM core against the reference emulator: the same register writes at the same samples
// into both, through the chip's port device, and the outputs and operator states compared
// sample by sample — on the game's score, on a dense percussive score made here, and on
// sweeps of every register field.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "wormpit/music/ims_player.h"
#include "wormpit/runtime/session.h"
#include "wormpit/pc/sound/fm_comparison.h"
#include "wormpit/pc/sound/fm_core.h"
#include "wormpit/pc/sound/opl2.h"
#include "wormpit/pc/sound/reference_fm.h"
#include "tests/music/music_fixture.h"

using namespace wormpit;

namespace {

using pc::FmFigures;
using pc::FmWrite;

// Everything the comparison can tell, where it shows a difference.
void expect_identical(const FmFigures& f, const std::string& what) {
  EXPECT_TRUE(f.bit_exact()) << what << "\n" << pc::describe(f);
  EXPECT_EQ(f.phases_identical, f.operator_samples) << what;
  EXPECT_EQ(f.envelopes_identical, f.operator_samples) << what;
  EXPECT_EQ(f.stage_changes_matched, f.stage_changes) << what;
}

// A register stream written sample by sample.
struct Stream {
  std::vector<FmWrite> writes;
  int64_t at = 0;
  void set(uint8_t index, uint8_t value) { writes.push_back({at, index, value}); }
  void wait(int64_t samples) { at += samples; }
};

constexpr uint8_t kModulator = 0x00, kCarrier = 0x03;  // voice 0's slot offsets

// Voice 0 with both operators sounding, the modulator bending the carrier, and every field
// at a middle value; the waveforms enabled.
void base_voice(Stream& s) {
  s.set(0x01, 0x20);
  for (uint8_t op : {kModulator, kCarrier}) {
    s.set(static_cast<uint8_t>(0x20 + op), 0x21);
    s.set(static_cast<uint8_t>(0x40 + op), op == kModulator ? 0x18 : 0x00);
    s.set(static_cast<uint8_t>(0x60 + op), 0xC6);
    s.set(static_cast<uint8_t>(0x80 + op), 0x47);
    s.set(static_cast<uint8_t>(0xE0 + op), 0x00);
  }
  s.set(0xA0, 0x44);
  s.set(0xC0, 0x06);
}

void key_on_and_off(Stream& s, uint8_t b0, int64_t held, int64_t released) {
  s.set(0xB0, static_cast<uint8_t>(b0 | 0x20));
  s.wait(held);
  s.set(0xB0, b0);
  s.wait(released);
}

// Every value of a bit field, with the rest of the register as the base voice has it.
struct Field {
  const char* name;
  uint8_t index;
  uint8_t mask;
  uint8_t base;
};

FmFigures sweep(const Field& field, int64_t held, int64_t released) {
  Stream s;
  const int shift = __builtin_ctz(field.mask);
  for (int v = 0; v <= field.mask >> shift; ++v) {
    base_voice(s);
    const uint8_t value = static_cast<uint8_t>((field.base & ~field.mask) | (v << shift));
    uint8_t b0 = 0x12;  // block 4, F-number 244h
    if (field.index == 0xB0) {
      b0 = value & 0x1F;
    } else {
      s.set(field.index, value);
    }
    key_on_and_off(s, b0, held, released);
  }
  return pc::compare_fm_cores(s.writes, s.at);
}

TEST(FmCore, EveryOperatorFieldOfEitherOperatorSweptIsBitExact) {
  const struct {
    const char* name;
    uint8_t group;
    uint8_t mask;
    uint8_t base;
    int64_t held;
  } fields[] = {
      {"tremolo", 0x20, 0x80, 0x21, 20000},  {"vibrato", 0x20, 0x40, 0x21, 20000},
      {"sustaining", 0x20, 0x20, 0x21, 3000}, {"key scale rate", 0x20, 0x10, 0x21, 3000},
      {"multiple", 0x20, 0x0F, 0x21, 3000},   {"key scale level", 0x40, 0xC0, 0x18, 3000},
      {"total level", 0x40, 0x3F, 0x18, 1500}, {"attack", 0x60, 0xF0, 0xC6, 3000},
      {"decay", 0x60, 0x0F, 0xC6, 3000},      {"sustain level", 0x80, 0xF0, 0x47, 3000},
      {"release", 0x80, 0x0F, 0x47, 1500},    {"waveform", 0xE0, 0x03, 0x00, 3000},
  };
  for (const auto& f : fields) {
    for (uint8_t op : {kModulator, kCarrier}) {
      const std::string what = std::string(f.name) + (op == kModulator ? " of the modulator" : " of the carrier");
      expect_identical(sweep({f.name, static_cast<uint8_t>(f.group + op), f.mask, f.base}, f.held, 4000), what);
    }
  }
}

TEST(FmCore, EveryVoiceAndChipFieldSweptIsBitExact) {
  const struct {
    Field field;
    int64_t held;
  } fields[] = {
      {{"F-number low bits", 0xA0, 0xFF, 0x44}, 400},  {{"F-number high bits", 0xB0, 0x03, 0x12}, 3000},
      {{"block", 0xB0, 0x1C, 0x12}, 3000},             {{"feedback", 0xC0, 0x0E, 0x06}, 3000},
      {{"connection", 0xC0, 0x01, 0x06}, 3000},        {{"note select", 0x08, 0x40, 0x00}, 3000},
      {{"deep tremolo", 0xBD, 0x80, 0x00}, 30000},     {{"deep vibrato", 0xBD, 0x40, 0x00}, 30000},
  };
  for (const auto& f : fields) expect_identical(sweep(f.field, f.held, 3000), f.field.name);
}

// The tremolo and vibrato depths on an operator that uses both.
TEST(FmCore, TremoloAndVibratoAtBothDepthsAreBitExact) {
  Stream s;
  base_voice(s);
  s.set(0x20, 0xE1);
  s.set(0x23, 0xE2);
  for (uint8_t depth : {0x00, 0x40, 0x80, 0xC0}) {
    s.set(0xBD, depth);
    key_on_and_off(s, 0x16, 30000, 2000);
  }
  expect_identical(pc::compare_fm_cores(s.writes, s.at), "tremolo and vibrato");
}

// Every F-number at every block with every multiplier: the phase accumulators stay equal, so
// every pitch has the same period in both.
TEST(FmCore, EveryFnumberAndBlockSoundsAtTheSamePitch) {
  Stream s;
  base_voice(s);
  s.set(0x40, 0x3F);  // the modulator silent: the carrier's phase alone
  for (int block = 0; block < 8; ++block) {
    for (int fnumber = 0; fnumber < 1024; ++fnumber) {
      s.set(0x23, static_cast<uint8_t>(0x20 | (fnumber & 15)));
      s.set(0xA0, static_cast<uint8_t>(fnumber));
      s.set(0xB0, static_cast<uint8_t>(0x20 | (block << 2) | (fnumber >> 8)));
      s.wait(24);
    }
  }
  const FmFigures f = pc::compare_fm_cores(s.writes, s.at);
  EXPECT_EQ(f.phases_identical, f.operator_samples);
  EXPECT_TRUE(f.bit_exact()) << pc::describe(f);
}

// The percussion section: every combination of the five drum bits, keyed from the drum
// register, with voices 6 to 8 sounding noise-like and pitched; then with the drums' own voices
// keyed too and the section switched off and on.
TEST(FmCore, PercussionSectionInEveryCombinationIsBitExact) {
  Stream s;
  s.set(0x01, 0x20);
  const uint8_t offsets[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
  for (size_t i = 0; i < 6; ++i) {
    s.set(static_cast<uint8_t>(0x20 + offsets[i]), static_cast<uint8_t>(0x01 + i));
    s.set(static_cast<uint8_t>(0x40 + offsets[i]), static_cast<uint8_t>(4 * i));
    s.set(static_cast<uint8_t>(0x60 + offsets[i]), static_cast<uint8_t>(0xF3 + i));
    s.set(static_cast<uint8_t>(0x80 + offsets[i]), static_cast<uint8_t>(0x26 + i));
    s.set(static_cast<uint8_t>(0xE0 + offsets[i]), static_cast<uint8_t>(i & 3));
  }
  for (uint8_t v = 6; v < 9; ++v) {
    s.set(static_cast<uint8_t>(0xA0 + v), static_cast<uint8_t>(0x57 + 40 * v));
    s.set(static_cast<uint8_t>(0xB0 + v), static_cast<uint8_t>(0x09 + 4 * (v - 6)));
    s.set(static_cast<uint8_t>(0xC0 + v), static_cast<uint8_t>(0x0E - 2 * (v - 6)));
  }
  for (int drums = 0; drums < 32; ++drums) {
    s.set(0xBD, static_cast<uint8_t>(0x20 | drums));
    s.wait(1500);
    s.set(0xBD, 0x20);
    s.wait(700);
  }
  for (int step = 0; step < 16; ++step) {
    s.set(0xB7, static_cast<uint8_t>((step & 1) ? 0x29 : 0x09));
    s.set(0xC8, static_cast<uint8_t>(step & 1));
    s.set(0xBD, static_cast<uint8_t>(((step & 2) ? 0x20 : 0x00) | 0x1F));
    s.wait(1200);
  }
  expect_identical(pc::compare_fm_cores(s.writes, s.at), "percussion");
}

// Registers written at random with random values at random moments, melodic (odd seeds) and
// percussive (even), the writes sparse (seeds 1 and 2) or dense: the interplay of fields that
// no sweep sets up.
Stream random_stream(uint32_t seed) {
  const uint8_t groups[] = {0x20, 0x40, 0x60, 0x80, 0xE0};
  std::mt19937 random(seed);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  Stream s;
  s.set(0x01, 0x20);
  for (uint8_t offset = 0; offset < 0x16; ++offset) {
    if ((offset & 7) >= 6) continue;
    for (uint8_t g : groups) s.set(static_cast<uint8_t>(g + offset), static_cast<uint8_t>(random()));
  }
  for (uint8_t v = 0; v < 9; ++v) {
    for (uint8_t g : {0xA0, 0xC0, 0xB0}) s.set(static_cast<uint8_t>(g + v), static_cast<uint8_t>(random()));
  }
  const bool percussive = seed % 2 == 0;
  const int longest_gap = seed <= 2 ? 600 : 40;
  for (int i = 0; i < 2000; ++i) {
    s.wait(below(longest_gap));
    const int kind = below(20);
    if (kind < 6) {
      s.set(static_cast<uint8_t>(0xB0 + below(9)), static_cast<uint8_t>(random()));
    } else if (kind < 8) {
      s.set(static_cast<uint8_t>(0xA0 + below(9)), static_cast<uint8_t>(random()));
    } else if (kind < 9) {
      s.set(static_cast<uint8_t>(0xC0 + below(9)), static_cast<uint8_t>(random()));
    } else if (kind < 11) {
      s.set(0xBD, static_cast<uint8_t>(percussive ? random() : random() & 0xC0));
    } else if (kind < 12) {
      s.set(0x08, static_cast<uint8_t>(random() & 0x40));
    } else {
      const uint8_t offset = static_cast<uint8_t>(below(3) * 8 + below(6));
      s.set(static_cast<uint8_t>(groups[below(5)] + offset), static_cast<uint8_t>(random()));
    }
  }
  s.wait(5000);
  return s;
}

TEST(FmCore, RandomRegisterStreamsAreBitExact) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    const Stream s = random_stream(seed);
    expect_identical(pc::compare_fm_cores(s.writes, s.at), "random stream " + std::to_string(seed));
  }
}

// Our core makes the samples between two writes in one call, a chunk at a time: the chunks'
// ends (the vibrato's moves, the chunk's size) must not show. The random streams' gaps, each
// made in one block, against the reference made sample by sample; the operators compared at
// every write.
TEST(FmCore, SamplesMadeInBlocksAreTheReferencesSampleBySample) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    const Stream s = random_stream(seed);
    pc::ReferenceFm reference;
    pc::FmChipCore own;
    std::vector<int16_t> block;
    int64_t made = 0;
    size_t next = 0;
    int64_t differing = 0;
    while (made < s.at) {
      for (; next < s.writes.size() && s.writes[next].sample <= made; ++next) {
        reference.write(s.writes[next].index, s.writes[next].value);
        own.write(s.writes[next].index, s.writes[next].value);
      }
      const int64_t until = next < s.writes.size() ? s.writes[next].sample : s.at;
      block.resize(static_cast<size_t>(until - made));
      own.generate_block(block.data(), block.size());
      for (int16_t sample : block) differing += sample != reference.generate();
      made = until;
      for (int slot = 0; slot < 18; ++slot) {
        const pc::FmSynthesizer::OperatorState a = reference.operator_state(slot), b = own.operator_state(slot);
        ASSERT_TRUE(a.phase == b.phase && a.envelope == b.envelope && a.stage == b.stage && a.output == b.output)
            << "seed " << seed << ", operator " << slot << " after sample " << made;
      }
    }
    EXPECT_EQ(differing, 0) << "seed " << seed;
  }
}

// After a rest of every voice our core, which stops generating, must sound as a chip clocked
// all along: the envelope counter, the vibrato and tremolo positions, the noise and the phases
// have run on. Each case rests from power-on, sounds, rests for the gap and sounds again.
TEST(FmCore, AfterARestEveryVoiceSoundsAsAChipClockedAtEverySample) {
  const struct {
    const char* name;
    uint8_t effects;  // register 20h's tremolo and vibrato bits on both operators
    uint8_t depth;    // register BDh's deep tremolo and vibrato bits
    bool rhythm;
    int64_t gap;
  } cases[] = {
      {"melodic, no effects, gap shorter than the tail", 0x00, 0x00, false, 1},
      {"melodic, no effects, gap of a few samples", 0x00, 0x00, false, 7},
      {"melodic, no effects, gap of 1,000 samples", 0x00, 0x00, false, 1000},
      {"melodic, vibrato, gap of 1,023 samples", 0x40, 0x40, false, 1023},
      {"melodic, vibrato, gap of 1,025 samples", 0x40, 0x00, false, 1025},
      {"melodic, tremolo, gap of 20,000 samples", 0x80, 0x80, false, 20000},
      {"melodic, both, gap of 65,537 samples (past the counter's wrap)", 0xC0, 0xC0, false, 65537},
      {"melodic, both, gap of two minutes", 0xC0, 0x40, false, 120 * 49716},
      {"rhythm, no effects, gap of 3 samples", 0x00, 0x00, true, 3},
      {"rhythm, no effects, gap of 5,000 samples", 0x00, 0x00, true, 5000},
      {"rhythm, both, gap of 300,001 samples", 0xC0, 0xC0, true, 300001},
  };
  for (const auto& c : cases) {
    Stream s;
    s.set(0x01, 0x20);
    s.set(0xBD, c.depth);
    s.wait(3000);  // from power-on, at rest
    // Voice 0 and, for the rhythm cases, the percussion voices: a quick release so the chip
    // comes to rest; a feedback modulator on a sine whose phase moves.
    for (uint8_t op : {0x00, 0x03, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15}) {
      s.set(static_cast<uint8_t>(0x20 + op), static_cast<uint8_t>(c.effects | 0x01));
      s.set(static_cast<uint8_t>(0x40 + op), 0x08);
      s.set(static_cast<uint8_t>(0x60 + op), 0xE6);
      s.set(static_cast<uint8_t>(0x80 + op), 0x2C);
    }
    s.set(0xC0, 0x0E);
    for (uint8_t v : {6, 7, 8}) {
      s.set(static_cast<uint8_t>(0xA0 + v), static_cast<uint8_t>(0x41 + 31 * v));
      s.set(static_cast<uint8_t>(0xB0 + v), static_cast<uint8_t>(0x09 + 4 * (v - 6)));
      s.set(static_cast<uint8_t>(0xC0 + v), 0x0C);
    }
    s.set(0xA0, 0x44);
    for (int note = 0; note < 2; ++note) {
      if (c.rhythm) {
        s.set(0xBD, static_cast<uint8_t>(c.depth | 0x3F));
        s.wait(2500);
        s.set(0xBD, static_cast<uint8_t>(c.depth | 0x20));
      } else {
        s.set(0xB0, 0x32);
        s.wait(2500);
        s.set(0xB0, 0x12);
      }
      s.wait(12000 + (note == 0 ? c.gap : 0));
    }
    const FmFigures f = pc::compare_fm_cores(s.writes, s.at, pc::ReferenceClock::every_sample);
    expect_identical(f, c.name);
    EXPECT_GE(f.rested_samples, c.gap) << c.name << ": the chip never came to rest";
  }
}

// A feedback modulator's last outputs carry on through a rest when its phase stands still on
// a half-wave boundary, or keeps coming back to one; the carrier beside it, on the same phase,
// shows them in the output.
TEST(FmCore, FeedbackWhosePhaseStandsStillCarriesThroughARest) {
  const struct {
    const char* name;
    uint8_t multiple;
    bool stop;  // F-number 0 once the phase has reached 2^18
  } cases[] = {
      {"a step of 2^16, then F-number 0: the phase stands on the boundary", 0x02, true},
      {"a step of 2^18: the phase alternates between two boundaries", 0x08, false},
      {"a step of 2^17", 0x04, false},
      {"a step of 2^16", 0x02, false},
  };
  for (const auto& c : cases) {
    for (int64_t gap : {INT64_C(900), INT64_C(1030), INT64_C(40000), INT64_C(40001), INT64_C(40002)}) {
      Stream s;
      for (uint8_t op : {0x00, 0x03}) {
        s.set(static_cast<uint8_t>(0x20 + op), c.multiple);
        s.set(static_cast<uint8_t>(0x60 + op), 0xF0);
        s.set(static_cast<uint8_t>(0x80 + op), 0x0F);
      }
      s.set(0xC0, 0x0E);  // feedback 7
      s.set(0xA0, 0x00);
      s.set(0xB0, 0x3E);  // F-number 200h, block 7, key on
      s.wait(4);
      s.set(0xB0, c.stop ? 0x00 : 0x1E);
      s.wait(gap);
      // A voice of its own, keyed after the rest.
      s.set(0x21, 0x01);
      s.set(0x24, 0x01);
      s.set(0x61, 0xF4);
      s.set(0x64, 0xF4);
      s.set(0xA1, 0x80);
      s.set(0xB1, 0x31);
      s.wait(3000);
      const std::string what = std::string(c.name) + ", gap " + std::to_string(gap);
      const FmFigures f = pc::compare_fm_cores(s.writes, s.at, pc::ReferenceClock::every_sample);
      expect_identical(f, what);
      EXPECT_GT(f.rested_samples, gap / 2) << what;
    }
  }
}

// A score played through the game's player on a headless machine, its register writes
// recorded as they land.
std::vector<FmWrite> record_score(const std::string& score, const std::string& bank, double longest_seconds,
                                  int64_t& samples) {
  pc::Options o;
  o.headless = true;
  o.time_limit_ms = INT64_C(1) << 40;
  pc::Session session(o);
  auto owned = std::make_unique<pc::FmWriteRecorder>();
  pc::FmWriteRecorder& recorder = *owned;
  session.machine().observe(pc::Opl2::kIndexPort, &recorder);
  session.machine().observe(pc::Opl2::kDataPort, &recorder);
  session.machine().adopt(std::move(owned));
  Clk_install();
  EXPECT_EQ(load_ims(score.c_str()), 0) << score;
  EXPECT_EQ(load_bnk(bank.c_str()), 0) << bank;
  play_ims();
  const pc::Time end = pc::now() + static_cast<pc::Time>(longest_seconds * pc::kSecond);
  const uint32_t loops = ims_loops.load();
  while (pc::now() < end && ims_loops.load() == loops) pc::wait_until(pc::now() + pc::kSecond / 100);
  end_ims();
  Clk_uninstall();
  samples = pc::output_sample_at(pc::now());
  return recorder.writes();
}

TEST(FmCore, GameScoreIsBitExactOverItsWholePass) {
  const std::filesystem::path data = std::filesystem::path(WORMPIT_BINARY_DIR) / "data";
  int64_t samples = 0;
  const std::vector<FmWrite> writes =
      record_score((data / "gunis.ims").string(), (data / "standard.bnk").string(), 600, samples);
  ASSERT_GT(samples, 60 * pc::kOutputRate);  // the pass lasts over a minute
  ASSERT_GT(writes.size(), 1000u);
  const FmFigures f = pc::compare_fm_cores(writes, samples);
  expect_identical(f, "the game's score");
  for (double c : f.voice_correlation) {
    if (!std::isnan(c)) {
      EXPECT_EQ(c, 1.0);
    }
  }
}

// Percussive mode, eleven instruments that differ in every parameter (feedback, both
// connections, all waveforms, tremolo, vibrato, key scaling, short and sustained envelopes),
// a note or a drum hit on every voice 36 times a second.
TEST(FmCore, DensePercussiveScoreIsBitExact) {
  music_test::Score score;
  score.mode = 1;
  std::vector<std::pair<std::string, music_test::Timbre>> instruments;
  for (int i = 0; i < 11; ++i) {
    const auto u = [](int v) { return static_cast<uint8_t>(v); };
    music_test::Timbre t = {u(i % 4),       u((i * 3) % 16),     u(i % 8),        u(10 + i % 6),     u(i % 16),
                            u(i % 2),       u(2 + i % 12),       u(3 + i % 13),   u((10 + 3 * i) % 40), u(i % 3 == 0),
                            u(i % 2),       u(i % 2),            u(i % 2),        u((i + 1) % 4),    u(1 + i % 4),
                            0,              u(12 + i % 4),       u((5 * i) % 16), u((i + 1) % 2),    u(4 + i % 10),
                            u(5 + i % 10),  u(i % 8),            u(i % 2),        u(i % 3 == 0),     u((i + 1) % 2),
                            0,              u(i % 4),            u((i + 1) % 4)};
    const std::string name = std::string("DRUM") + static_cast<char>('A' + i);
    instruments.emplace_back(name, t);
    score.names.push_back(name);
  }
  music_test::Bytes& st = score.stream;
  st = {0xF0, 0, 0, 1, 0x40, 0, 0x00};
  for (uint8_t v = 0; v < 11; ++v) st.insert(st.end(), {static_cast<uint8_t>(0xC0 | v), v, 0x00});
  for (int step = 0; step < 36 * 20; ++step) {
    for (uint8_t v = 0; v < 11; ++v) {
      const uint8_t note = static_cast<uint8_t>(30 + (step * 7 + v * 5) % 60);
      const uint8_t velocity = static_cast<uint8_t>((step + v) % 5 == 0 ? 0 : 60 + (step * 3 + v * 11) % 68);
      st.insert(st.end(), {static_cast<uint8_t>(0x90 | v), note, velocity, 0x00});
    }
    st.back() = 20;
  }
  st.push_back(0xFC);
  music_test::TempDir dir;
  const std::string score_file = dir.write("dense.ims", score.file());
  const std::string bank_file = dir.write("dense.bnk", music_test::bank_file(instruments));
  int64_t samples = 0;
  const std::vector<FmWrite> writes = record_score(score_file, bank_file, 30, samples);
  ASSERT_GT(samples, 15 * pc::kOutputRate);
  ASSERT_GT(writes.size(), 10000u);
  expect_identical(pc::compare_fm_cores(writes, samples), "the dense percussive score");
}

}  // namespace
