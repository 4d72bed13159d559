/*
 * Plays sound blocks on an emulated PC and compares the bytes that reach the device ports with
 * expected lists. A port log is attached to the session's machine, a device is chosen with
 * set_machine, and voice_play starts a sound that goes out sample by sample as machine time
 * passes, so a test has to wait before reading the log. The playback state is global and is put
 * back to its defaults for each VoiceTest. The ReadVocTest cases need no machine: they write small
 * files and check which ones read_voc turns into a playable block.
 */
#include "wormpit/voice/voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "wormpit/runtime/session.h"
#include "tests/platform_sound/port_log.h"

using namespace wormpit;

namespace {

using sound_test::PortLog;
using Bytes = std::vector<uint8_t>;

pc::Options headless() {
  pc::Options o;
  o.headless = true;
  return o;
}

// A sample block as read_voc makes it: the count, then the samples and the terminator byte.
Bytes make_block(const Bytes& samples) {
  // The count includes the terminator, so 300 samples give 301, stored high byte first as 1, 45.
  const size_t n = samples.size() + 1;
  Bytes b{static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  b.insert(b.end(), samples.begin(), samples.end());
  b.push_back(0);
  return b;
}

// 128 is the neutral level: 77 with 128 stays 77, 200 with 2 gives 400 / 128 = 3, and 255 with 255
// gives 508, held at 255.
uint8_t mixed(uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::min(255, a * b / 128)); }

class VoiceTest : public ::testing::Test {
 protected:
  VoiceTest() : session_(headless()) {
    // These globals outlive the fixture, so a device or gain left by one test would otherwise
    // reach the next. Machine 0 means no device and volume 16 leaves samples unchanged.
    machine.store(0);
    state_voice.store(0);
    voc_volume.store(16);
    DataSize.store(0);
    DataPosition.store(0);
  }

  pc::Machine& m() { return session_.machine(); }
  void run_ms(int ms) { pc::wait_until(pc::now() + pc::ms_to_time(ms)); }
  // Runs until the sound has ended (with a bound, so a fault cannot hang the test).
  void run_to_end() {
    // At most 200 steps of 50 ms, which is 10 s or about 81,900 samples at 8192 Hz, far more than
    // any sound played here. If the bound is reached the sound is still active, and the caller's
    // checks on the log fail.
    for (int i = 0; i < 200 && voice_condition(); ++i) run_ms(50);
  }

  pc::Session session_;
};

TEST_F(VoiceTest, CovoxPlaysEveryByteButTheTerminatorAt8192Hz) {
  set_machine(3);
  PortLog& log = PortLog::attach(m(), {kCovoxPort});
  const pc::Isr before = pc::getvect(pc::kVectorRtc);
  Bytes samples;
  // The cast wraps the ramp at 256, so the samples cover the whole byte range.
  for (int i = 0; i < 300; ++i) samples.push_back(static_cast<uint8_t>(i * 7));
  Bytes block = make_block(samples);
  voice_play(block.data());
  EXPECT_EQ(voice_condition(), 1);
  run_to_end();
  EXPECT_EQ(voice_condition(), 0);
  EXPECT_EQ(log.values(kCovoxPort), samples);
  for (size_t i = 1; i < log.writes.size(); ++i) {
    ASSERT_EQ(log.writes[i].time - log.writes[i - 1].time, pc::kSecond / 8192) << "sample " << i;
  }
  // Idle again: the old vector back, IRQ 8 masked, the clock at 1,024 Hz without interrupts.
  EXPECT_EQ(pc::getvect(pc::kVectorRtc), before);
  EXPECT_EQ(pc::inp(0xA1) & 1, 1);
  // Port 0x70 selects a clock register and 0x71 reads it. The low digit 6 of 0x26 is the rate:
  // 32768 >> 5 = 1024 Hz.
  pc::outp(0x70, 0x0A);
  EXPECT_EQ(pc::inp(0x71), 0x26);
  // In register B, 0x02 is 24-hour mode alone; the periodic interrupt bit, 0x40, must be clear
  // again.
  pc::outp(0x70, 0x0B);
  EXPECT_EQ(pc::inp(0x71), 0x02);
}

// The gain is in sixteenths and the result is cut to a whole number: at gain 8, 127 becomes 63,
// and at gain 32, 128 becomes 256, held at 255. A negative gain is stored as 0.
TEST_F(VoiceTest, GainScalesEachByteAndSaturates) {
  struct Case {
    int8_t gain;
    uint8_t stored;
    Bytes expected;
  };
  const Bytes samples{0, 1, 64, 127, 128, 200, 255};
  const Case cases[] = {
      {16, 16, samples},
      {32, 32, {0, 2, 128, 254, 255, 255, 255}},
      {0, 0, {0, 0, 0, 0, 0, 0, 0}},
      {-5, 0, {0, 0, 0, 0, 0, 0, 0}},
      {8, 8, {0, 0, 32, 63, 64, 100, 127}},
  };
  set_machine(3);
  PortLog& log = PortLog::attach(m(), {kCovoxPort});
  // One block serves every case, so playback must not write scaled bytes back into it: after the
  // silent cases, gain 8 still expects 32 from 64.
  Bytes block = make_block(samples);
  for (const Case& c : cases) {
    log.clear();
    voice_volume(c.gain);
    EXPECT_EQ(voc_volume.load(), c.stored);
    voice_play(block.data());
    run_to_end();
    EXPECT_EQ(log.values(kCovoxPort), c.expected) << "gain " << int{c.gain};
  }
}

// What the device receives when a second sound starts after `played` bytes of the first.
Bytes expected_mix(const Bytes& first, size_t played, const Bytes& second) {
  // With 400 bytes in the first sound and 82 played, 318 remain. A second of 100 gives 82 plain,
  // 100 mixed and 218 plain bytes; a second of 700 gives 82 plain, 318 mixed and 382 of its own.
  // `played` must not exceed the first sound's length.
  Bytes out(first.begin(), first.begin() + static_cast<long>(played));
  const size_t remaining = first.size() - played;
  for (size_t i = 0; i < std::min(remaining, second.size()); ++i) out.push_back(mixed(first[played + i], second[i]));
  if (second.size() <= remaining) {
    out.insert(out.end(), first.begin() + static_cast<long>(played + second.size()), first.end());
  } else {
    out.insert(out.end(), second.begin() + static_cast<long>(remaining), second.end());
  }
  return out;
}

TEST_F(VoiceTest, ASecondSoundIsMixedIntoTheRestOfTheFirst) {
  struct Case {
    const char* name;
    size_t first_length, second_length;
  };
  const Case cases[] = {{"shorter", 400, 100}, {"as long as the rest", 400, 318}, {"longer", 400, 700}};
  set_machine(3);
  PortLog& log = PortLog::attach(m(), {kCovoxPort});
  const pc::Isr before = pc::getvect(pc::kVectorRtc);
  for (const Case& c : cases) {
    log.clear();
    Bytes first, second;
    for (size_t i = 0; i < c.first_length; ++i) first.push_back(static_cast<uint8_t>(100 + i % 100));
    for (size_t i = 0; i < c.second_length; ++i) second.push_back(static_cast<uint8_t>(60 + i % 150));
    Bytes a = make_block(first), b = make_block(second);
    voice_play(a.data());
    run_ms(10);  // 81 or 82 bytes out
    // Taken before the second voice_play, as this is the point where mixing begins. No machine
    // time is waited for in between, so the position still holds when the second sound arrives.
    const size_t played = DataPosition.load();
    ASSERT_GT(played, 0u);
    voice_play(b.data());
    EXPECT_EQ(voice_condition(), 1);
    run_to_end();
    EXPECT_EQ(log.values(kCovoxPort), expected_mix(first, played, second)) << c.name;
    // Saving the vector a second time would record the sound's own handler as the old one, and the
    // end of playback would then restore the wrong one.
    EXPECT_EQ(pc::getvect(pc::kVectorRtc), before) << c.name << ": the handler was installed twice";
  }
}

TEST_F(VoiceTest, MixingKeepsTheRestLevelNeutralAndSaturates) {
  set_machine(3);
  PortLog& log = PortLog::attach(m(), {kCovoxPort});
  Bytes a = make_block({128, 128, 255, 10, 128, 77, 0, 200});
  Bytes b = make_block({255, 128, 255, 128, 50, 128, 99, 2});
  voice_play(a.data());
  voice_play(b.data());  // before the first interrupt: mixed over the whole first sound
  run_to_end();
  EXPECT_EQ(log.values(kCovoxPort), (Bytes{255, 128, 255, 10, 50, 77, 0, 3}));
}

TEST_F(VoiceTest, NothingHappensWithoutADeviceOrABlock) {
  // Attached before any device is chosen, so the final check also proves that selecting device 3
  // writes to none of these ports.
  PortLog& log = PortLog::attach(m(), {0x70, 0x71, 0xA1, 0x42, 0x61, 0x226, 0x22C, kCovoxPort});
  Bytes block = make_block({1, 2, 3});
  voice_play(block.data());  // no device selected yet
  EXPECT_EQ(voice_condition(), 0);
  set_machine(3);
  voice_play(nullptr);
  EXPECT_EQ(voice_condition(), 0);
  voice_stop();
  speaker_off();  // the parallel-port DAC has nothing to switch off
  // About 40 sample periods, enough for a handler installed by mistake to show itself.
  run_ms(5);
  EXPECT_TRUE(log.writes.empty());
}

TEST_F(VoiceTest, BlocksWithACountThatCannotBePlayedAreRefused) {
  set_machine(3);
  PortLog& log = PortLog::attach(m(), {kCovoxPort, 0x70});
  for (uint16_t count : {uint16_t{0}, uint16_t{1}, uint16_t{64001}, uint16_t{65535}}) {
    // Only two bytes follow the count, whatever it claims, so the refusal has to come from the
    // count alone, before any sample is read.
    Bytes block{static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count), 1, 2};
    voice_play(block.data());
    EXPECT_EQ(voice_condition(), 0) << count;
  }
  EXPECT_TRUE(log.writes.empty());
}

TEST_F(VoiceTest, VoiceStopEndsPlaybackAtOnce) {
  set_machine(3);
  PortLog& log = PortLog::attach(m(), {kCovoxPort});
  // 4000 samples last almost half a second, so the sound is far from its end when it is stopped
  // after 10 ms and about 82 bytes.
  Bytes block = make_block(Bytes(4000, 90));
  voice_play(block.data());
  run_ms(10);
  voice_stop();
  const size_t sent = log.writes.size();
  EXPECT_EQ(voice_condition(), 0);
  // A handler still running would send some 400 more bytes in this time.
  run_ms(50);
  EXPECT_EQ(log.writes.size(), sent);
  EXPECT_LT(sent, 100u);
}

TEST_F(VoiceTest, SampleCardIsResetSwitchedOnAndFedThroughDirectOutput) {
  // The log comes first because set_machine itself resets the card (1, then 0 at 0x226) and
  // switches its output on with 0xD1. Each sample is then preceded by the command 0x10.
  PortLog& log = PortLog::attach(m(), {0x226, 0x22C});
  set_machine(2);
  EXPECT_EQ(machine.load(), 2);
  EXPECT_EQ(log.values(0x226), (Bytes{1, 0}));
  EXPECT_EQ(log.values(0x22C), (Bytes{0xD1}));
  log.clear();
  Bytes block = make_block({5, 250, 128});
  voice_play(block.data());
  run_to_end();
  EXPECT_EQ(log.values(0x22C), (Bytes{0x10, 5, 0x10, 250, 0x10, 128}));
  log.clear();
  speaker_off();
  EXPECT_EQ(log.values(0x22C), (Bytes{0xD3}));
  EXPECT_EQ(reset_dsp(), 0);
}

TEST_F(VoiceTest, SpeakerGetsAPulseWidthPerSample) {
  // Starts with the two speaker bits off and two others on, so the expected 0x0C | 3 = 0x0F shows
  // that the others survive. Written before the log is attached, so it is not recorded.
  pc::outp(0x61, 0x0C);
  PortLog& log = PortLog::attach(m(), {0x42, 0x43, 0x61});
  set_machine(1);
  // 0x90 sets counter 2 to mode 0 with low-byte loads, so every byte at 0x42 is a complete count:
  // a 0, then the sample as the width.
  EXPECT_EQ(log.values(0x43), (Bytes{0x90}));
  EXPECT_EQ(log.values(0x61), (Bytes{0x0F}));  // gate and data on, the other bits kept
  log.clear();
  Bytes block = make_block({40, 100});
  voice_play(block.data());
  run_to_end();
  EXPECT_EQ(log.values(0x42), (Bytes{0, 40, 0, 100}));
  speaker_off();
  EXPECT_EQ(pc::inp(0x61) & 0x0F, 0x0C);
}

TEST_F(VoiceTest, DeviceNumberKeepsItsLowTwoBits) {
  set_machine(7);
  EXPECT_EQ(machine.load(), 3);
  set_machine(4);
  EXPECT_EQ(machine.load(), 0);
}

// ---- loading ----

class ReadVocTest : public ::testing::Test {
 protected:
  // The process number keeps test processes running at the same time out of each other's
  // directory.
  ReadVocTest() : dir_(std::filesystem::temp_directory_path() / ("voice_test_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~ReadVocTest() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = (dir_ / name).string();
    // Mode "wb" empties an existing file, which the table test relies on when it reuses t.voc for
    // a shorter one.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  static Bytes voc(size_t stream_bytes, uint8_t first = 'C') {
    // The header is 26 bytes, zero except for the first, so a file made with 'R' differs from an
    // accepted one in that byte alone.
    Bytes b(26, 0);
    b[0] = first;
    for (size_t i = 0; i < stream_bytes; ++i) b.push_back(static_cast<uint8_t>(i * 3 + 1));
    return b;
  }

  std::filesystem::path dir_;
};

TEST_F(ReadVocTest, BlockHoldsTheCountHighByteFirstAndTheStreamUnchanged) {
  const Bytes file = voc(300);
  uint8_t* block = read_voc(write("a.voc", file).c_str());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 300 >> 8);
  EXPECT_EQ(block[1], 300 & 0xFF);
  EXPECT_TRUE(std::equal(file.begin() + 26, file.end(), block + 2));
  // The block comes from malloc and belongs to the caller.
  std::free(block);
}

// The count is that of the bytes after the header, terminator included, hence the minimum of 2.
// The 65546-byte stream would look like a valid 10 if its length were cut to 16 bits before the
// range check.
TEST_F(ReadVocTest, CountsFrom2To64000AreAcceptedAndOthersRefused) {
  struct Case {
    const char* name;
    Bytes file;
    bool loads;
  };
  const Case cases[] = {
      {"smallest", voc(2), true},
      {"largest", voc(64000), true},
      {"one byte of stream", voc(1), false},
      {"header only", voc(0), false},
      {"shorter than the header", Bytes{'C', 1, 2}, false},
      {"empty", Bytes{}, false},
      {"too long for the buffer", voc(64001), false},
      {"count wraps 16 bits", voc(65536 + 10), false},
      {"not a VOC file", voc(100, 'R'), false},
  };
  for (const Case& c : cases) {
    uint8_t* block = read_voc(write("t.voc", c.file).c_str());
    EXPECT_EQ(block != nullptr, c.loads) << c.name;
    // Refused files give null, which free accepts.
    std::free(block);
  }
  EXPECT_EQ(read_voc((dir_ / "missing.voc").c_str()), nullptr);
}

}  // namespace
