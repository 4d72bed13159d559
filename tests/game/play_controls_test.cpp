// The host's controls around the game, in whole scripted games: gamepad lines, the pause,
// the sound levels and starting again. None of them changes what the game does.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "game_fixture.h"

namespace gametest {
namespace {

std::string Press(int ms, int code) {
  return std::to_string(ms) + " down " + std::to_string(code) + "\n" + std::to_string(ms + 50) + " up " +
         std::to_string(code) + "\n";
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The 16-bit samples of a WAV file written by the program (44-byte header).
std::vector<int16_t> ReadWav(const std::filesystem::path& p) {
  const std::string bytes = ReadAll(p);
  std::vector<int16_t> samples;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return samples;
}

double Rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(s.size()));
}

class PlayControlsTest : public GameFixture {
 protected:
  // The game with the project's own data (its music and sounds), headless.
  int RunWithData(const std::string& keys, const std::vector<std::string>& extra, const std::string& name) {
    std::ofstream(dir_ / (name + ".keys")) << keys;
    std::vector<std::string> args = {std::string(WORMPIT_BINARY_DIR) + "/app/wormpit", "--headless", "--data",
                                     std::string(WORMPIT_BINARY_DIR) + "/data", "--seed", "11", "--keys",
                                     (dir_ / (name + ".keys")).string(), "--trace", trace(name).string(), "--wav",
                                     wav(name).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string err;
    const int status = Execute(args, err);
    EXPECT_EQ(status, 0) << err;
    return status;
  }
  std::string Settings(const std::string& name, const std::string& text) {
    const std::filesystem::path p = dir_ / (name + ".toml");
    std::ofstream(p) << text;
    return p.string();
  }
  std::filesystem::path trace(const std::string& name) const { return dir_ / (name + ".jsonl"); }
  std::filesystem::path wav(const std::string& name) const { return dir_ / (name + ".wav"); }
};

// Two players: Space toggles, Enter starts; blue turns up then left, red up; Esc ends.
const char kKeyGame[] =
    "600 down 57\n650 up 57\n900 down 28\n950 up 28\n"
    "1200 down e0:72\n1300 down 17\n1400 up e0:72\n1500 up 17\n"
    "1800 down e0:75\n1900 up e0:75\n2600 down 1\n2650 up 1\n";

TEST_F(PlayControlsTest, PadLinesPlayAsTheirKeyLines) {
  // The same game from two pads: x is Space, start is Enter, blue's stick and d-pad are the
  // arrows, red's d-pad is W A S D, back is Esc.
  const std::string pads =
      "600 pad 0 x 1\n650 pad 0 x 0\n900 pad 1 start 1\n950 pad 1 start 0\n"
      "1200 pad 0 lefty -30000\n1300 pad 1 dpup 1\n1400 pad 0 lefty 0\n1500 pad 1 dpup 0\n"
      "1800 pad 0 dpleft 1\n1900 pad 0 dpleft 0\n2600 pad 1 back 1\n2650 pad 1 back 0\n";
  const GameRun keys = Play(kKeyGame, 9, 5000);
  ASSERT_EQ(keys.status, 0) << keys.err;
  const std::string key_trace = ReadAll(dir_ / "trace.jsonl");
  const GameRun pad = Play(pads, 9, 5000);
  ASSERT_EQ(pad.status, 0) << pad.err;
  EXPECT_EQ(ReadAll(dir_ / "trace.jsonl"), key_trace);
  // A game that steered: two players, blue went up and left, red up, and Esc ended it early.
  ASSERT_GT(keys.ticks.size(), 10u);
  EXPECT_EQ(keys.ticks[0].num, 2);
  bool blue_up = false, blue_left = false, red_up = false;
  for (const Tick& t : keys.ticks) {
    blue_up |= t.blue.dy < 0;
    blue_left |= t.blue.dx < 0 && t.tick > 10;
    red_up |= t.red.dy < 0;
  }
  EXPECT_TRUE(blue_up);
  EXPECT_TRUE(blue_left);
  EXPECT_TRUE(red_up);
  EXPECT_LT(keys.ticks.back().tick, 40);
}

// Every line after `at` ms moved `by` ms later, with a pause at `at` and its end at `at + by`.
std::string WithPause(const std::string& keys, int at, int by) {
  std::istringstream in(keys);
  std::string out, line;
  bool paused = false;
  while (std::getline(in, line)) {
    const int ms = std::stoi(line);
    if (!paused && ms > at) {
      out += std::to_string(at) + " pause\n" + std::to_string(at + by) + " resume\n";
      paused = true;
    }
    out += (ms > at ? std::to_string(ms + by) + line.substr(line.find(' ')) : line) + "\n";
  }
  return out;
}

TEST_F(PlayControlsTest, AGamePausedInTheMiddleGoesOnExactlyWhereItStopped) {
  RunWithData(kKeyGame, {}, "plain");
  // Paused for a minute in the middle of a turn, with blue's key held.
  RunWithData(WithPause(kKeyGame, 1250, 60000), {}, "paused");
  const std::string plain = ReadAll(trace("plain"));
  ASSERT_GT(std::count(plain.begin(), plain.end(), '\n'), 10);
  EXPECT_EQ(ReadAll(trace("paused")), plain);
  // No music and no sound while paused: the same sound, sample for sample.
  EXPECT_EQ(ReadAll(wav("paused")), ReadAll(wav("plain")));
}

TEST_F(PlayControlsTest, AHeadlessPauseThatNothingEndsEndsTheRun) {
  std::string err;
  std::ofstream(dir_ / "k") << "600 pause\n";
  WriteFile(data() / "ru.map", MakeMap(grid_));
  const int status = Execute({std::string(WORMPIT_BINARY_DIR) + "/app/wormpit", "--headless", "--data",
                              data().string(), "--keys", (dir_ / "k").string()},
                             err);
  EXPECT_EQ(status, 0);
  EXPECT_NE(err.find("the script ends while paused"), std::string::npos) << err;
}

TEST_F(PlayControlsTest, MutedIsSilentAndFmAtFiftyIsSixDecibelsDown) {
  const std::string title = Press(600, 28) + "3000 down 1\n";  // a game's start with its sound, music, Esc
  RunWithData(title, {}, "loud");
  RunWithData(title, {"--config", Settings("mute", "[audio]\nmute = true\n")}, "muted");
  const std::vector<int16_t> loud = ReadWav(wav("loud"));
  const std::vector<int16_t> muted = ReadWav(wav("muted"));
  ASSERT_GT(loud.size(), 49716u * 2);
  EXPECT_GT(Rms(loud), 100.0);
  ASSERT_EQ(muted.size(), loud.size());
  EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](int16_t v) { return v == 0; }));

  // The music alone (the game's sounds silenced), at 100 and at 50.
  RunWithData(title, {"--config", Settings("fm", "[audio]\neffects = 0\n")}, "fm");
  RunWithData(title, {"--config", Settings("half", "[audio]\neffects = 0\nmusic = 50\n")}, "half");
  const std::vector<int16_t> fm = ReadWav(wav("fm"));
  const std::vector<int16_t> half = ReadWav(wav("half"));
  ASSERT_EQ(half.size(), fm.size());
  ASSERT_GT(Rms(fm), 100.0);
  EXPECT_NEAR(20 * std::log10(Rms(half) / Rms(fm)), -6.02, 0.05);
  for (size_t i = 0; i < fm.size(); ++i) ASSERT_LE(std::abs(2 * half[i] - fm[i]), 1) << i;
  // The game's sounds were in the loud run: effects at 0 took them out.
  EXPECT_NE(fm, loud);
}

TEST_F(PlayControlsTest, AgainStartsTheProgramAnewWhenItEndsButEscAtTheTitleLeaves) {
  // Enter plays a game and Esc ends it (held past a tick of the play loop, which looks at the
  // keys held); started again, Enter plays another.
  const std::string keys = Press(600, 28) + "1800 down 1\n2100 up 1\n" + Press(3000, 28);
  struct Case {
    std::vector<std::string> extra;
    bool again;
  };
  for (const Case& c : {Case{{}, false}, Case{{"--again"}, true},
                        Case{{"--config", Settings("again", "[game]\nagain = true\n")}, true}}) {
    std::vector<std::string> extra = c.extra;
    extra.insert(extra.end(), {"--record", (dir_ / "run.rec").string()});
    const GameRun run = Play(keys, 4, 5000, extra);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadAll(dir_ / "run.rec").find("3000 down 28\n") != std::string::npos, c.again);
    // The last run's game, from a fresh start.
    ASSERT_GT(run.ticks.size(), 5u);
    EXPECT_EQ(run.ticks[0].tick, 0);
    EXPECT_EQ(run.ticks[0].blue.life, 5);
    EXPECT_EQ(run.ticks[0].blue.score, 0);
    EXPECT_EQ(run.ticks[0].blue.head().x, 280);

    // Esc in the title menu ends the program all the same, long before the time limit.
    const GameRun leave = Play(Press(600, 1), 4, 20000, extra);
    ASSERT_EQ(leave.status, 0) << leave.err;
    const std::string record = ReadAll(dir_ / "run.rec");
    EXPECT_EQ(record.find(" end\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\n600 down 1\n# 600 the program ended\n"), std::string::npos) << record;
  }
}

}  // namespace
}  // namespace gametest
