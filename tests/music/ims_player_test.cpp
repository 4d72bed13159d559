#include "wormpit/music/ims_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "wormpit/music/fm_driver.h"
#include "tests/music/music_fixture.h"

using namespace wormpit;

namespace {

using music_test::Bytes;
using music_test::RegisterWrite;
using music_test::Score;
using sound_test::PortLog;

// Tempo factor 1 + 64/128 at basic tempo 120: T = 180, divisor 1,657, 720 ticks a second.
const Bytes kTempo180{0xF0, 0x00, 0x00, 0x01, 0x40, 0x00};
constexpr pc::Time kTick180 = 1657 * pc::kPitTick;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class ImsPlayerTest : public ::testing::Test {
 protected:
  ImsPlayerTest() : session_(music_test::headless()) {
    ims_loops.store(0);
    idcode_st = 0;
    Clk_install();
    log_ = &PortLog::attach(session_.machine(), {0x388, 0x389});
  }
  ~ImsPlayerTest() override {
    end_ims();
    Clk_uninstall();
  }

  int16_t load(const Score& score, const std::string& name = "t.ims") {
    return load_ims(dir_.write(name, score.file()).c_str());
  }
  void play(const Score& score) {
    ASSERT_EQ(load(score), 0);
    play_ims();
    log_->clear();
  }
  void run_ms(int ms) { pc::wait_until(pc::now() + pc::ms_to_time(ms)); }
  // Key-on writes to channel `channel` (values with bit 20h), in order.
  std::vector<RegisterWrite> key_ons(uint8_t channel) const {
    std::vector<RegisterWrite> out;
    for (const RegisterWrite& w : music_test::registers(*log_)) {
      if (w.reg == 0xB0 + channel && (w.value & 0x20)) out.push_back(w);
    }
    return out;
  }
  std::vector<RegisterWrite> writes_between(pc::Time from, pc::Time to) const {
    std::vector<RegisterWrite> out;
    for (const RegisterWrite& w : music_test::registers(*log_)) {
      if (w.time >= from && w.time < to) out.push_back(w);
    }
    return out;
  }

  pc::Session session_;
  music_test::TempDir dir_;
  PortLog* log_ = nullptr;
};

TEST_F(ImsPlayerTest, StreamWithRunningStatusLongDelaysAndTheLoop) {
  Score score;
  score.stream = cat({kTempo180, {0x00},
                      {0x90, 60, 64}, {0x05},
                      {62, 64}, {0xF8, 0xF8, 0x05},  // running status; 240 + 240 + 5 ticks
                      {0x80, 60, 0}, {0x00},
                      {0xFC}});
  play(score);
  run_ms(2500);
  EXPECT_EQ(clkRate.load(), 1657u);
  EXPECT_EQ(session_.machine().pit.divisor(0), 1657u);
  const std::vector<RegisterWrite> on = key_ons(0);
  ASSERT_GE(on.size(), 5u);
  const pc::Time start = on[0].time;
  const std::vector<std::pair<uint8_t, pc::Time>> expected{
      {0x2E, 0}, {0x2F, 5 * kTick180}, {0x2E, 490 * kTick180},  // 80h with volume 0 still sounds
      {0x2E, 490 * kTick180},                                   // looped: the first note again
      {0x2F, 495 * kTick180}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(on[i].value, expected[i].first) << i;
    EXPECT_EQ(on[i].time - start, expected[i].second) << i;
  }
  EXPECT_GE(ims_loops.load(), 1u);
}

TEST_F(ImsPlayerTest, RunningStatusFromTheEndAppliesAfterTheLoop) {
  Score score;
  // Starts with a data byte: on the first pass there is no status yet; after the loop the
  // status of the last event (91h) applies to it.
  // (There its bytes are read as delays: 48 and 5 ticks at 18.2 Hz.)
  score.stream = cat({{0x30, 0x05}, kTempo180, {0x00}, {0x91, 62, 64}, {0x01}, {0xFC}});
  play(score);
  run_ms(3300);
  EXPECT_EQ(ims_loops.load(), 0u);
  EXPECT_EQ(voiceNote[1], 0);
  run_ms(1000);
  EXPECT_GE(ims_loops.load(), 1u);
  EXPECT_EQ(voiceNote[1], 0x30 - 12);
  EXPECT_EQ(cur_vol[1], 5);
}

TEST_F(ImsPlayerTest, VolumeAndNoteEventsCallTheDriverOnlyAsNeeded) {
  Score score;
  score.stream = cat({kTempo180, {0x00},
                      {0x92, 60, 64}, {0x02},   // tick 0: volume 64, note on
                      {0x92, 62, 64}, {0x02},   // tick 2: same volume, no volume call
                      {0x92, 64, 0}, {0x02},    // tick 4: a plain note off
                      {0x82, 65, 0}, {0x02},    // tick 6: volume 0 and the note restarted
                      {0xA2, 99}, {0x02},       // tick 8: volume only
                      {0xE2, 0x00, 0x40}, {0x02},  // tick 10: no bend
                      {0xE2, 0x00, 0x7F}, {0x02},  // tick 12
                      {0xE2, 0xFF, 0xFF}, {0x70}, {0xFC}});
  play(score);
  run_ms(700);
  const std::vector<RegisterWrite> first = key_ons(2);
  ASSERT_FALSE(first.empty());
  const pc::Time t0 = first[0].time;
  auto at_tick = [&](int n) { return writes_between(t0 + n * kTick180, t0 + (n + 1) * kTick180); };
  auto regs = [](const std::vector<RegisterWrite>& ws) {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (const RegisterWrite& w : ws) out.emplace_back(w.reg, w.value);
    return out;
  };
  using P = std::vector<std::pair<uint8_t, uint8_t>>;
  // Voice 2: modulator slot 2 (register offset 2), carrier slot 5; piano defaults.
  EXPECT_EQ(regs(at_tick(2)), (P{{0xB2, 0x0E}, {0xA2, 0x06}, {0xB2, 0x2F}}));
  EXPECT_EQ(regs(at_tick(4)), (P{{0xB2, 0x0F}}));  // the note stays 62 for the next note off
  EXPECT_EQ(regs(at_tick(6)), (P{{0xB2, 0x0F}, {0x42, 0x4F}, {0x45, 0x3F}, {0xA2, 0x99}, {0xB2, 0x2F}}));
  EXPECT_EQ(regs(at_tick(8)), (P{{0x42, 0x4F}, {0x45, 0x0E}}));
  EXPECT_EQ(regs(at_tick(10)), (P{{0xA2, 0x99}, {0xB2, 0x2F}}));
  EXPECT_EQ(voiceNote[2], 65 - 12);
  EXPECT_EQ(cur_vol[2], 99);
  EXPECT_EQ(vPitchBend[2], 0x3FFF);  // FFFFh / 2 is clamped by the driver
}

TEST_F(ImsPlayerTest, PitchEventOf0040IsNoBend) {
  Score score;
  score.stream = cat({kTempo180, {0x00}, {0xE3, 0x00, 0x40}, {0x01}, {0xE4, 0x00, 0x20}, {0x40}, {0xFC}});
  play(score);
  run_ms(700);
  EXPECT_EQ(vPitchBend[3], 8192);
  EXPECT_EQ(vPitchBend[4], 4096);
}

TEST_F(ImsPlayerTest, SimultaneousEventsPlayWithinOneTick) {
  Score score;
  score.stream = cat({kTempo180, {0x00}, {0x90, 60, 90}, {0x00}, {0x91, 64, 90}, {0x00}, {0x92, 67, 90}, {0x30}, {0xFC}});
  play(score);
  run_ms(700);
  const auto a = key_ons(0), b = key_ons(1), c = key_ons(2);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(a[0].time, b[0].time);
  EXPECT_EQ(b[0].time, c[0].time);
}

TEST_F(ImsPlayerTest, FirstEventComesTenTicksAfterStartAtTheInstalledRate) {
  Score score;
  score.stream = cat({{0x90, 60, 90}, {0x30}, {0xFC}});
  ASSERT_EQ(load(score), 0);
  pc::Machine& m = session_.machine();
  const pc::Time next_tick = m.pit.next_irq0();
  play_ims();
  run_ms(1500);
  const auto on = key_ons(0);
  ASSERT_FALSE(on.empty());
  EXPECT_EQ(on[0].time, next_tick + 9 * 65536 * pc::kPitTick);
}

TEST_F(ImsPlayerTest, InstrumentsAreFoundWhateverTheCaseAndMissingOnesStaySilent) {
  std::vector<std::pair<std::string, music_test::Timbre>> instruments;
  for (int i = 0; i < 21; ++i) {
    music_test::Timbre t(28);
    for (int k = 0; k < 28; ++k) t[k] = static_cast<uint8_t>(i * 3 + k);
    instruments.emplace_back("INS" + std::to_string(100 + i), t);
  }
  instruments.emplace_back("PIANO1", music_test::sine_timbre());
  const std::string bank = dir_.write("b.bnk", music_test::bank_file(instruments));
  Score score;
  score.stream = {0x90, 60, 90, 0x01, 0xFC};
  score.names = {"piano1", "Ins117", "ins100", "ins120", "nothere"};
  ASSERT_EQ(load(score), 0);
  EXPECT_STREQ(ins_name + 9, "ins117");  // lower case once loaded
  EXPECT_EQ(load_bnk(bank.c_str()), 0);
  EXPECT_STREQ(ins_name + 9, "INS117");  // the search changes the names in place
  auto record = [](int i) { return std::vector<uint16_t>(ins_data + 28 * i, ins_data + 28 * (i + 1)); };
  auto expected = [](const music_test::Timbre& t) { return std::vector<uint16_t>(t.begin(), t.end()); };
  EXPECT_EQ(record(0), expected(music_test::sine_timbre()));
  EXPECT_EQ(record(1), expected(instruments[17].second));
  EXPECT_EQ(record(2), expected(instruments[0].second));
  EXPECT_EQ(record(3), expected(instruments[20].second));
  EXPECT_EQ(record(4), std::vector<uint16_t>(28, 0));
  EXPECT_EQ(load_bnk(dir_.path("missing.bnk").c_str()), -1);
}

TEST_F(ImsPlayerTest, BadBanksAreReportedAndNothingOutsideThemIsRead) {
  Score score;
  score.stream = {0x90, 60, 90, 0x01, 0xFC};
  score.names = {"abc"};
  ASSERT_EQ(load(score), 0);
  Bytes good = music_test::bank_file({{"ABC", music_test::sine_timbre()}});
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  Bytes short_list = good;
  music_test::put32(short_list, 12, 100000);
  Bytes far_data = good;
  music_test::put32(far_data, 16, 0x7FFFFFF0);
  Bytes overcounted = good;
  music_test::put16(overcounted, 8, 5);  // four more names than the file holds records for
  const Case cases[] = {
      {"header cut short", Bytes(good.begin(), good.begin() + 12), "shorter than its 20-byte header"},
      {"name list beyond the end", short_list, "name list lies beyond the end"},
      {"more names than the list holds", overcounted, "name list lies beyond the end"},
      {"data beyond the end", far_data, "data of instrument ABC lies beyond the end"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.write("bad.bnk", c.file);
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_bnk(path.c_str()), -1) << c.name;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(path), std::string::npos) << c.name << ": " << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
    EXPECT_EQ(std::vector<uint16_t>(ins_data, ins_data + 28), std::vector<uint16_t>(28, 0)) << c.name;
  }
}

// A bank as large real ones are: most records garbage (names of any bytes, many filling all
// 9 bytes without a terminator, data indexes far past the end), sorted as the search reads
// them, with the few instruments a score needs among them.
TEST_F(ImsPlayerTest, InstrumentsAreFoundAmongGarbageRecords) {
  struct Record {
    Bytes name;  // 9 bytes
    uint16_t index;
  };
  const auto key = [](const Bytes& name) {
    Bytes k;
    for (uint8_t c : name) {
      if (c == 0) break;
      k.push_back(static_cast<uint8_t>(std::toupper(c)));
    }
    return k;
  };
  const auto named = [](const std::string& text, uint8_t after_terminator = 0) {
    Bytes n(9, after_terminator);
    std::copy(text.begin(), text.end(), n.begin());
    if (text.size() < 9) n[text.size()] = 0;
    return n;
  };
  constexpr uint16_t kPastTheEnd = 0xFFFF;
  std::vector<Record> records;
  uint32_t state = 12345;
  const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < 600; ++i) {
    Bytes n(9);
    const size_t length = i % 3 == 0 ? 9 : 1 + next() % 9;  // a third fill all 9 bytes
    for (size_t k = 0; k < 9; ++k) n[k] = k < length ? static_cast<uint8_t>(1 + next() % 255) : 0;
    records.push_back({n, kPastTheEnd});
  }
  // Near neighbours of the wanted names: a 9-byte name that begins with a wanted one, and
  // names that stop short of it.
  records.push_back({named("ABCDEFGHI"), kPastTheEnd});
  records.push_back({named("NOTHERE12"), kPastTheEnd});
  records.push_back({named("PIANO"), kPastTheEnd});
  records.push_back({named("ABCDEFG"), kPastTheEnd});
  // The wanted ones, one with bytes after its terminator.
  records.push_back({named("ABCDEFGH"), 0});
  records.push_back({named("PIANO1", 0xAA), 1});
  records.push_back({named("STRINGS"), 2});
  std::stable_sort(records.begin(), records.end(),
                   [&](const Record& a, const Record& b) { return key(a.name) < key(b.name); });
  const uint32_t list = 28, data = list + 12 * static_cast<uint32_t>(records.size());
  Bytes file(data, 0x5A);  // garbage in the header's unread fields too
  music_test::put16(file, 8, static_cast<uint16_t>(records.size()));
  music_test::put32(file, 12, list);
  music_test::put32(file, 16, data);
  for (size_t i = 0; i < records.size(); ++i) {
    music_test::put16(file, list + 12 * i, records[i].index);
    file[list + 12 * i + 2] = static_cast<uint8_t>(next());
    std::copy(records[i].name.begin(), records[i].name.end(), file.begin() + static_cast<long>(list + 12 * i + 3));
  }
  std::vector<music_test::Timbre> timbres;
  for (int r = 0; r < 3; ++r) {
    music_test::Timbre t(28);
    for (int k = 0; k < 28; ++k) t[k] = static_cast<uint8_t>(10 * r + k);
    timbres.push_back(t);
    file.insert(file.end(), {0xEE, 0xEE});
    file.insert(file.end(), t.begin(), t.end());
  }
  const std::string bank = dir_.write("garbage.bnk", file);

  Score score;
  score.stream = {0x90, 60, 90, 0x01, 0xFC};
  score.names = {"strings", "abcdefgh", "nothere", "piano1"};
  ASSERT_EQ(load(score), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(load_bnk(bank.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const auto record = [](int i) { return std::vector<uint16_t>(ins_data + 28 * i, ins_data + 28 * (i + 1)); };
  const auto expected = [](const music_test::Timbre& t) { return std::vector<uint16_t>(t.begin(), t.end()); };
  EXPECT_EQ(record(0), expected(timbres[2]));
  EXPECT_EQ(record(1), expected(timbres[0]));
  EXPECT_EQ(record(2), std::vector<uint16_t>(28, 0));  // only its longer neighbour is there
  EXPECT_EQ(record(3), expected(timbres[1]));
}

TEST_F(ImsPlayerTest, ScoresWhoseHeaderCannotBeRightAreRefused) {
  Score good;
  good.stream = {0x90, 60, 90, 0x01, 0xFC};
  good.names = {"abc"};
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  auto with = [&](auto change) {
    Score s = good;
    change(s);
    return s.file();
  };
  Bytes longer = good.file();
  music_test::put32(longer, 42, 6 * 32768 + 1);
  Bytes overstated = good.file();
  music_test::put32(overstated, 42, 5000);
  Bytes negative = good.file();
  music_test::put16(negative, 72 + 5, 0x8000);
  Bytes unterminated = good.file();
  for (int i = 0; i < 9; ++i) unterminated[74 + 5 + i] = 'x';
  const Bytes full = good.file();
  const Case cases[] = {
      {"shorter than the header", Bytes(full.begin(), full.begin() + 60), "shorter than its 71-byte header"},
      {"mode 2", with([](Score& s) { s.mode = 2; }), "mode byte is 2"},
      {"tempo 0", with([](Score& s) { s.tempo = 0; }), "basic tempo 0 gives no rate"},
      {"tempo below 0", with([](Score& s) { s.tempo = -120; }), "basic tempo -120"},
      {"empty stream", with([](Score& s) { s.stream.clear(); }), "event stream is empty"},
      {"stream longer than the pages", longer, "longer than the 196608"},
      {"file shorter than its stream", overstated, "ends inside its event stream"},
      {"no instrument count", Bytes(full.begin(), full.begin() + 71 + 5 + 1), "ends before its instrument list"},
      {"negative instrument count", negative, "instrument count -32768"},
      {"names cut short", Bytes(full.begin(), full.end() - 3), "ends inside its instrument names"},
      {"unterminated name", unterminated, "instrument name 0 has no terminator"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.write("bad.ims", c.file);
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_ims(path.c_str()), -1) << c.name;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(path), std::string::npos) << c.name << ": " << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
    EXPECT_EQ(ins_name, nullptr) << c.name;
    EXPECT_EQ(ims_data[0], nullptr) << c.name;
    play_ims();
    EXPECT_FALSE(ims_playing.load()) << c.name;
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(load_ims(dir_.path("missing.ims").c_str()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nIMS FILE NOT FOUND !!!");
}

TEST_F(ImsPlayerTest, StreamIsHeldInPagesOf32768Bytes) {
  Score score;
  // A long run of simultaneous volume events, then a note: about 2.3 pages of stream.
  for (int i = 0; i < 25000; ++i) {
    score.stream.insert(score.stream.end(), {0xA1, static_cast<uint8_t>(i % 128), 0x00});
  }
  score.stream.insert(score.stream.end(), {0x90, 60, 90, 0x01, 0xFC});
  ASSERT_EQ(load(score), 0);
  EXPECT_EQ(page_num, 2);
  EXPECT_EQ(page_etc, 75005 - 65536);
  EXPECT_NE(ims_data[2], nullptr);
  EXPECT_EQ(ims_data[3], nullptr);
  EXPECT_EQ(readmem(32768 * 2 + 1), score.stream[65537]);
  EXPECT_EQ(readmem(75004), 0xFC);
  EXPECT_EQ(readmem(75005), 0xFC);  // past the end reads as the loop mark
  play_ims();
  run_ms(1000);
  EXPECT_FALSE(key_ons(0).empty());
  EXPECT_EQ(cur_vol[1], (24999 % 128));
}

TEST_F(ImsPlayerTest, EventsThatCannotBePlayedAreSkipped) {
  Score score;
  score.names = {"abc"};
  score.stream = cat({kTempo180, {0x00},
                      {0x9B, 60, 90}, {0x00},  // no voice 11
                      {0xAF, 50}, {0x00},      // no voice 15
                      {0xC0, 0x05}, {0x00},    // no instrument 5
                      {0xF0, 0, 0, 0, 0, 0}, {0x00},     // tempo 0: no rate
                      {0xF0, 0, 0, 0, 1, 0}, {0x00},     // T = 0: no rate
                      {0x90, 60, 90}, {0x04},
                      {0xFC}});
  play(score);
  run_ms(1000);
  EXPECT_EQ(clkRate.load(), 1657u);
  const auto on = key_ons(0);
  ASSERT_GE(on.size(), 2u);
  EXPECT_EQ(on[1].time - on[0].time, 4 * kTick180);
  EXPECT_EQ(cur_vol[0], 90);
}

TEST_F(ImsPlayerTest, TempoWhoseDivisorDoesNotFitIsSkipped) {
  struct Case {
    int16_t basic;
    uint8_t integer, fraction;
    uint32_t rate;  // what the clock runs at afterwards
  };
  const Case cases[] = {
      {120, 1, 64, 1657},    // the example: T = 180
      {4, 1, 0, 65536},      // T = 4: 74,573 needs 17 bits
      {5, 1, 0, 59659},      // T = 5: the slowest that fits
      {30000, 2, 0, 65536},  // the first product wraps to 16 bits: T < 0
      {30000, 11, 0, 128},   // it wraps to 2,320
  };
  for (const Case& c : cases) {
    Score score;
    score.tempo = c.basic;
    score.stream = {0xF0, 0, 0, c.integer, c.fraction, 0, 0x01, 0x90, 60, 90, 0x7F, 0xFC};
    play(score);
    run_ms(700);
    EXPECT_EQ(clkRate.load(), c.rate) << c.basic << " x " << int{c.integer};
    end_ims();
  }
}

TEST_F(ImsPlayerTest, BrokenStreamsNeitherReadOutsideNorHang) {
  const Bytes streams[] = {
      {0x90, 60},                    // an event cut off by the end
      {0x90, 60, 90},                // no delay after the last event
      {0x90, 60, 90, 0x00, 0xFC},    // no time passes in the whole score
      {0xF8, 0xFC},                  // a delay that goes round the loop
      {0x00},                        // no status at all
      {0xF8, 0xF8, 0xF8},            // long delays up to the end
  };
  for (const Bytes& stream : streams) {
    Score score;
    score.stream = stream;
    play(score);
    run_ms(3000);
    EXPECT_TRUE(ims_playing.load());
    end_ims();
  }
}

TEST_F(ImsPlayerTest, EndStopsTimeOutsFreesTheScoreAndSilencesTheVoices) {
  Score score;
  score.stream = cat({kTempo180, {0x00}, {0x90, 60, 90}, {0x00}, {0x91, 62, 90}, {0x01}, {0xFC}});
  play(score);
  run_ms(800);
  ASSERT_FALSE(key_ons(0).empty());
  end_ims();
  EXPECT_FALSE(ims_playing.load());
  EXPECT_EQ(ims_data[0], nullptr);
  EXPECT_EQ(ins_name, nullptr);
  EXPECT_EQ(clkRate.load(), 65536u);
  const std::vector<RegisterWrite> all = music_test::registers(*log_);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(voiceKeyOn[0], 0);
  EXPECT_EQ(voiceKeyOn[1], 0);
  log_->clear();
  StartTimeOut(1);  // even a clock that counts down again finds nothing to play
  run_ms(2000);
  EXPECT_TRUE(music_test::registers(*log_).empty());
}

TEST_F(ImsPlayerTest, LoadedScoreSoundsAtItsPitchesInTheWav) {
  pc::Machine& m = session_.machine();
  m.mixer.set_silent(false);
  pc::SampleRecorder recorded(m.mixer);
  const std::string bank = dir_.write("b.bnk", music_test::bank_file({{"SINE", music_test::sine_timbre()}}));
  Score score;
  score.names = {"sine"};
  // A at 440 Hz for one second (720 ticks), then E at 659.26 Hz (one semitone is
  // 2^(1/12)), then silence.
  score.stream = cat({kTempo180, {0x00}, {0xC0, 0x00}, {0x00}, {0x90, 69, 100}, {0xF8, 0xF8, 0xF0},
                      {0x90, 76, 100}, {0xF8, 0xF8, 0xF0}, {0x90, 76, 0}, {0xF8, 0xF8, 0xF0}, {0xFC}});
  ASSERT_EQ(load(score), 0);
  ASSERT_EQ(load_bnk(bank.c_str()), 0);
  play_ims();
  const int64_t start = m.mixer.rendered();
  run_ms(4000);
  const std::vector<int16_t>& s = recorded.samples;
  auto pitch = [&](int64_t from, int64_t to) {
    int first = -1, last = -1, crossings = 0;
    for (int64_t i = from + 1; i < to; ++i) {
      if (s[i - 1] < 0 && s[i] >= 0) {
        if (first < 0) first = static_cast<int>(i);
        last = static_cast<int>(i);
        ++crossings;
      }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * 49716.0 / (last - first);
  };
  // The first event is 10 ticks of 18.2 Hz after the start.
  const int64_t first_note = start + 49716 * 10 / 18;
  EXPECT_NEAR(pitch(first_note + 5000, first_note + 40000), 440.0, 1.0);
  EXPECT_NEAR(pitch(first_note + 55000, first_note + 90000), 659.26, 1.5);
  int peak = 0;
  for (int64_t i = first_note + 110000; i < first_note + 140000; ++i) peak = std::max(peak, std::abs(int{s[i]}));
  EXPECT_LT(peak, 50);
}

// A note on a voice whose note still sounds is struck again: the key goes off and on, and
// the chip starts the envelope afresh instead of gliding on from where it had decayed to.
TEST_F(ImsPlayerTest, ANoteOnASoundingVoiceIsStruckAgain) {
  pc::Machine& m = session_.machine();
  m.mixer.set_silent(false);
  pc::SampleRecorder recorded(m.mixer);
  music_test::Timbre decaying = music_test::sine_timbre();
  decaying[13 + 5] = 0;   // the carrier does not sustain,
  decaying[13 + 4] = 15;  // decays to its lowest level
  decaying[13 + 6] = 5;   // at a moderate rate
  const std::string bank = dir_.write("b.bnk", music_test::bank_file({{"PLUCK", decaying}}));
  Score score;
  score.names = {"pluck"};
  // A at tick 0 and A again one second (720 ticks) later, with no note off between.
  score.stream = cat({kTempo180, {0x00}, {0xC0, 0x00}, {0x00}, {0x90, 69, 127}, {0xF8, 0xF8, 0xF0},
                      {0x90, 69, 127}, {0xF8, 0xF8, 0xF0}, {0xFC}});
  ASSERT_EQ(load(score), 0);
  ASSERT_EQ(load_bnk(bank.c_str()), 0);
  play_ims();
  const int64_t start = m.mixer.rendered();
  run_ms(2000);
  const std::vector<int16_t>& s = recorded.samples;
  const auto peak = [&](int64_t from, int64_t to) {
    int p = 0;
    for (int64_t i = from; i < to; ++i) p = std::max(p, std::abs(int{s[static_cast<size_t>(i)]}));
    return p;
  };
  const int64_t first_note = start + 49716 * 10 / 18;
  const int64_t second_note = first_note + 49716;
  const int struck = peak(first_note + 500, first_note + 3000);
  const int decayed = peak(second_note - 3000, second_note - 500);
  const int struck_again = peak(second_note + 500, second_note + 3000);
  EXPECT_LT(decayed, struck / 4);
  EXPECT_GT(struck_again, struck * 9 / 10);
}

}  // namespace
