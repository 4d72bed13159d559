// Whole games, scripted and headless, watched through the trace and the last picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/random.h"
#include "game_fixture.h"
#include "wormpit/pc/pc.h"
#include "wormpit/runtime/capture.h"

namespace gametest {
namespace {

constexpr int kEsc = 1, kEnter = 28, kSpace = 57, kUp = 72;

std::string Press(int ms, int code, int hold_ms = 50) {
  return std::to_string(ms) + " down " + std::to_string(code) + "\n" + std::to_string(ms + hold_ms) + " up " +
         std::to_string(code) + "\n";
}

// The draws of the play loop's random drops over `ticks` ticks from `seed`; the cells hit are
// collected so a test can pick a seed that leaves the worms' paths alone. Returns the generator's
// next draw of random(n) after them.
struct Draws {
  std::vector<int> cells;
  int next;
};
Draws SimulateDrops(uint32_t seed, int ticks, int16_t next_n) {
  Draws d;
  game::SeedRandom(seed);
  for (int t = 0; t < ticks; ++t) {
    for (int16_t n : {10, 50, 200}) {
      if (game::random(n) == 0) {
        const int row = game::random(22);
        const int column = game::random(38);
        d.cells.push_back(81 + 40 * row + column);
      }
    }
  }
  d.next = game::random(next_n);
  return d;
}
bool AvoidsRow(const Draws& d, int row) {
  for (int c : d.cells)
    if (c / 40 == row) return false;
  return true;
}

using GameTest = GameFixture;

TEST_F(GameTest, EnterAtOnceStartsAOnePlayerGame) {
  const GameRun run = Play(Press(600, kEnter), 7, 1500);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GE(run.ticks.size(), 3u);
  const Tick& t0 = run.ticks[0];
  EXPECT_EQ(t0.tick, 0);
  EXPECT_EQ(t0.num, 1);
  EXPECT_EQ(t0.blue.head().x, 280);
  EXPECT_EQ(t0.blue.head().tile, 3);
  EXPECT_EQ(t0.red.head().tile, 7);
  EXPECT_EQ(t0.blue.ru[1].tile, 4);
  EXPECT_EQ(t0.red.ru[1].tile, 9);
  EXPECT_TRUE(t0.sounds.empty());  // the start's coin belongs to no tick
  EXPECT_EQ(t0.blue.life, 5);
  EXPECT_EQ(t0.red.life, 0);
  const Tick& t1 = run.ticks[1];
  EXPECT_EQ(t1.tick, 1);
  EXPECT_EQ(t1.blue.head().x, 272);
  EXPECT_EQ(t1.blue.head().y, 96);
  for (int j = 1; j < 5; ++j) EXPECT_EQ(t1.blue.ru[j].x, 280) << j;
  // In a one-player game red never moves.
  for (const Tick& t : run.ticks) {
    EXPECT_EQ(t.red.head().x, 40);
    EXPECT_EQ(t.red.life, 0);
  }
  EXPECT_EQ(run.ticks[2].blue.ru[1].x, 272);
  EXPECT_EQ(run.ticks[2].blue.ru[2].x, 280);
}

TEST_F(GameTest, AnyOtherKeyTogglesThePlayers) {
  struct Case {
    int toggles;
    int num, red_life;
  };
  for (const Case c : {Case{1, 2, 5}, Case{2, 1, 0}, Case{3, 2, 5}}) {
    std::string keys;
    for (int i = 0; i < c.toggles; ++i) keys += Press(600 + 300 * i, kSpace);
    keys += Press(600 + 300 * c.toggles, kEnter);
    const GameRun run = Play(keys, 3, 600 + 300 * c.toggles + 400);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_GE(run.ticks.size(), 2u);
    EXPECT_EQ(run.ticks[0].num, c.num) << c.toggles;
    EXPECT_EQ(run.ticks[0].red.life, c.red_life) << c.toggles;
    EXPECT_EQ(run.ticks[1].red.head().x, c.num == 2 ? 48 : 40);
  }
}

TEST_F(GameTest, HoldingAKeyInTheMenuTogglesOnce) {
  // Space held for two seconds repeats, but only new presses wake the menu.
  const GameRun run = Play(Press(600, kSpace, 2000) + Press(2800, kEnter), 3, 3200);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.ticks.empty());
  EXPECT_EQ(run.ticks[0].num, 2);
}

TEST_F(GameTest, AKeyPressedInTheWaitAfterAToggleIsLost) {
  // After a toggle the menu waits 100 ms before it waits for a new key again.
  struct Case {
    int gap_ms, num;
  };
  for (const Case c : {Case{60, 2}, Case{95, 2}, Case{140, 1}}) {
    const GameRun run = Play(Press(600, kSpace, 20) + Press(600 + c.gap_ms, kSpace, 20) + Press(1200, kEnter), 3, 1400);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.ticks.empty());
    EXPECT_EQ(run.ticks[0].num, c.num) << c.gap_ms;
  }
}

TEST_F(GameTest, EscInTheMenuEndsWithoutPlaying) {
  const GameRun run = Play(Press(600, kEsc), 3, 5000);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.ticks.empty());
  EXPECT_TRUE(std::filesystem::exists(run.screenshot));
}

TEST_F(GameTest, EscInPlayEndsWithoutTheGameOverScreen) {
  const GameRun run = Play(Press(600, kEnter) + Press(1200, kEsc), 3, 5000);
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_GE(run.ticks.size(), 5u);
  EXPECT_GT(run.ticks.back().blue.life, 0);
  // Ended at the first tick that saw Esc, long before the time limit: no more records follow.
  EXPECT_LE(run.ticks.size(), 12u);
}

TEST_F(GameTest, SteeringFollowsTheHeldKeysOfTheTick) {
  const GameRun run = Play(Press(600, kEnter) + "760 down 72\n820 up 72\n", 3, 1400);
  ASSERT_EQ(run.status, 0) << run.err;
  bool turned = false;
  for (size_t i = 1; i < run.ticks.size(); ++i) {
    const Tick& t = run.ticks[i];
    const bool up_held = std::find(t.keys.begin(), t.keys.end(), kUp) != t.keys.end();
    if (up_held && !turned) {
      EXPECT_EQ(t.blue.dy, -8);
      EXPECT_EQ(t.blue.head().tile, 0);
      EXPECT_EQ(t.blue.head().y, run.ticks[i - 1].blue.head().y - 8);
      turned = true;
    }
  }
  EXPECT_TRUE(turned);
  EXPECT_EQ(run.ticks.back().blue.dy, -8);
}

// The number of the first tick whose steering saw the key held.
int FirstTickHolding(const GameRun& run, int code) {
  for (const Tick& t : run.ticks) {
    if (std::find(t.keys.begin(), t.keys.end(), code) != t.keys.end()) return t.tick;
  }
  return -1;
}

TEST_F(GameTest, TicksWait70MsOr40WhileASoundPlays) {
  // The game starts at 600 ms, with the coin sound (half a second) when there is one. Digit
  // keys pressed in the middle of a tick and held show first in the tick after it.
  struct Case {
    bool coin;
    int period;
  };
  for (const Case c : {Case{false, 70}, Case{true, 40}}) {
    if (c.coin) WriteFile(data() / "coin.voc", MakeVoc());
    std::string keys = Press(600, kEnter);
    for (int j = 1; j <= 8; ++j) {
      keys += std::to_string(600 + c.period * j + c.period / 2) + " down " + std::to_string(1 + j) + "\n";
    }
    // Long after the sound: ticks 14 to 16 came 40 ms after their predecessors, the rest 70.
    keys += "1300 down 10\n";
    const GameRun run = Play(keys, 3, 1500);
    ASSERT_EQ(run.status, 0) << run.err;
    for (int j = 1; j <= 8; ++j) EXPECT_EQ(FirstTickHolding(run, 1 + j), j + 2) << c.period << " " << j;
    EXPECT_EQ(FirstTickHolding(run, 10), c.coin ? 17 : 12) << c.period;
  }
}

TEST_F(GameTest, ALostLifeWaitsTenTicksUnseenAndComesBack) {
  uint32_t seed = 1;
  while (!AvoidsRow(SimulateDrops(seed, 20, 2), 12)) ++seed;
  grid_[12 * 40 + 33] = 20;  // an obstacle two steps ahead of blue
  const GameRun run = Play(Press(600, kEnter), seed, 2200);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GE(run.ticks.size(), 15u);
  const Tick& hit = run.ticks[2];
  EXPECT_EQ(hit.blue.life, 4);
  EXPECT_EQ(hit.blue.delay, 10);
  EXPECT_EQ(hit.blue.len, 5);
  EXPECT_EQ(hit.blue.head().x, 280);
  EXPECT_EQ(hit.sounds, std::vector<std::string>{"ouk"});
  EXPECT_EQ(hit.cell(33, 12), 0);  // blue's part of row 12 is emptied
  for (int t = 3; t <= 12; ++t) {
    EXPECT_EQ(run.ticks[t].blue.delay, 12 - t) << t;
    EXPECT_EQ(run.ticks[t].blue.head().x, 280) << t;
  }
  EXPECT_EQ(run.ticks[13].blue.head().x, 272);
  EXPECT_EQ(run.ticks[13].blue.life, 4);
  EXPECT_EQ(run.ticks[13].blue.score, 0);
}

TEST_F(GameTest, TheHeadIsShownOnTheObstacleBeforeItCostsALife) {
  uint32_t seed = 1;
  while (!AvoidsRow(SimulateDrops(seed, 3, 2), 12)) ++seed;
  grid_[12 * 40 + 33] = 20;  // blue's head enters it at tick 2
  // Background tiles in colour 50, apart from the worm's colours.
  std::vector<uint8_t> base = MakeKol(4, 16);
  const size_t tile = 256 + 3 * (6 + 16 * 16) + 6;
  for (size_t i = tile; i < tile + 16 * 16; ++i) {
    if (base[i] == 4) base[i] = 50;
  }
  WriteFile(data() / "rubase.kol", base);
  // The time limit falls in the wait after tick 2: the last picture is that tick's.
  const GameRun run = Play(Press(600, kEnter), seed, 700);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.ticks.size(), 3u);
  EXPECT_EQ(run.ticks[2].blue.life, 4);
  EXPECT_EQ(run.ticks[2].blue.head().x, 280);

  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(pc::read_png(run.screenshot.string(), rgba, w, h, error)) << error;
  ASSERT_EQ(w, 320);
  using Rgb = std::array<uint8_t, 3>;
  auto pixel = [&](int x, int y) { return Rgb{rgba[(y * 320 + x) * 4], rgba[(y * 320 + x) * 4 + 1], rgba[(y * 320 + x) * 4 + 2]}; };
  // Frames are filled with colour 1 + frame (the default colours): the head facing left
  // (frame 3) over the obstacle's cell, body segment 1 (frame 4) behind it, the wall (frame 1).
  const Rgb head{170, 0, 0}, body{170, 0, 170}, wall{0, 170, 0};
  EXPECT_EQ(pixel(33 * 8 + 4, 12 * 8 + 4), head);
  EXPECT_EQ(pixel(34 * 8 + 4, 12 * 8 + 4), body);
  EXPECT_EQ(pixel(4, 12 * 8 + 4), wall);
  // The status strip is cleared to black under its texts: no background there.
  const Rgb black{0, 0, 0}, tile_colour = pixel(33 * 8 + 4, 14 * 8 + 4);
  EXPECT_NE(tile_colour, black);
  int tile_pixels = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 320; ++x) tile_pixels += pixel(x, y) == tile_colour;
  }
  EXPECT_EQ(tile_pixels, 0);
  EXPECT_EQ(pixel(318, 4), black);
}

TEST_F(GameTest, HeadsMeetingCostBothALife) {
  uint32_t seed = 1;
  while (!AvoidsRow(SimulateDrops(seed, 20, 2), 12)) ++seed;
  const GameRun run = Play(Press(600, kSpace) + Press(900, kEnter), seed, 2400);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GE(run.ticks.size(), 16u);
  const Tick& before = run.ticks[14];
  EXPECT_EQ(before.blue.head().x, 168);
  EXPECT_EQ(before.red.head().x, 152);
  const Tick& meet = run.ticks[15];
  EXPECT_EQ(meet.blue.life, 4);
  EXPECT_EQ(meet.red.life, 4);
  EXPECT_EQ(meet.sounds, (std::vector<std::string>{"ouk", "ouk"}));
  EXPECT_EQ(meet.blue.head().x, 280);
  EXPECT_EQ(meet.red.head().x, 40);
}

TEST_F(GameTest, AnItemChangesTheGridBeforeRedsHeadIsTested) {
  // Blue takes an item on column 21 in the tick red's head reaches column 19; the outcome
  // fills column 19 with obstacles, and red loses a life in the same tick.
  uint32_t seed = 1;
  for (;; ++seed) {
    const Draws d = SimulateDrops(seed, 14, 10);
    if (AvoidsRow(d, 12) && d.next <= 1) break;
  }
  grid_[12 * 40 + 21] = 21;
  const GameRun run = Play(Press(600, kSpace) + Press(900, kEnter), seed, 2400);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GE(run.ticks.size(), 15u);
  const Tick& t = run.ticks[14];
  EXPECT_EQ(t.blue.score, 500);
  EXPECT_EQ(t.sounds, (std::vector<std::string>{"laugh", "ouk"}));
  EXPECT_EQ(t.red.life, 4);
  EXPECT_EQ(t.red.head().x, 40);
  for (int r = 2; r <= 23; ++r) {
    if (r != 12) {
      EXPECT_EQ(t.cell(19, r), 20) << r;
    }
  }
  EXPECT_EQ(t.cell(19, 12), 0);  // emptied again by red's life lost (columns 1 to 20 of row 12)
  EXPECT_EQ(t.cell(21, 12), 0);
}

TEST_F(GameTest, GameOverShowsTheScoresAndWaitsForAKey) {
  uint32_t seed = 1;
  while (!AvoidsRow(SimulateDrops(seed, 80, 2), 12)) ++seed;
  grid_[12 * 40 + 34] = 11;  // food at the first step
  grid_[12 * 40 + 32] = 2;   // then a wall, which a life lost does not clear
  const GameRun run = Play(Press(600, kEnter) + Press(8000, kSpace), seed, 20000);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.ticks.empty());
  const Tick& last = run.ticks.back();
  EXPECT_EQ(last.blue.life, 0);
  EXPECT_EQ(last.blue.score, 100);
  // Every life went on the wall: the first at tick 3, then one each 13 ticks (10 waiting,
  // three steps).
  EXPECT_EQ(last.tick, 3 + 4 * 13);
  // Ended by the key, not by the time limit: the picture is the game-over box.
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(pc::read_png(run.screenshot.string(), rgba, w, h, error)) << error;
  ASSERT_EQ(w, 320);
  auto pixel = [&](int x, int y) { return std::array<uint8_t, 3>{rgba[(y * 320 + x) * 4], rgba[(y * 320 + x) * 4 + 1], rgba[(y * 320 + x) * 4 + 2]}; };
  // The box's inside is grey (nearest to 40, 40, 40 of 63), its top edge white.
  for (const auto& p : {pixel(45, 98), pixel(270, 55)}) {
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_NEAR(p[0], 162, 20);
  }
  EXPECT_EQ(pixel(150, 50), (std::array<uint8_t, 3>{255, 255, 255}));
}

TEST_F(GameTest, TimeLimitInPlayEndsCleanly) {
  const GameRun run = Play(Press(600, kEnter), 3, 1000);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(run.ticks.empty());
  EXPECT_TRUE(std::filesystem::exists(run.screenshot));
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST_F(GameTest, MissingMapIsAFailureNamingTheFile) {
  std::string err;
  const int status =
      Execute({std::string(WORMPIT_BINARY_DIR) + "/app/wormpit", "--headless", "--data", data().string()}, err);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("ru.map"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(GameTest, TraceRecordsHaveTheirFixedShape) {
  // Two players with keys held across ticks, so keys, sounds and drops all show.
  const GameRun run = Play(Press(600, kSpace) + Press(900, kEnter) + "1000 down 77\n1000 down 17\n1300 up 17\n", 5,
                           4000);
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream in(dir_ / "trace.jsonl");
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    const Json j = JsonParser(line).parse();
    EXPECT_EQ(j.fields.size(), 7u);
    EXPECT_EQ(j["tick"].i(), n++);
    const std::string& map = j["map"].text;
    EXPECT_EQ(map.size(), 2000u);
    EXPECT_EQ(map.find_first_not_of("0123456789abcdef"), std::string::npos);
    for (const char* worm : {"blue", "red"}) {
      const Json& w = j[worm];
      EXPECT_EQ(w.fields.size(), 7u);
      ASSERT_EQ(w["ru"].size(), 30u);
      for (const Json& seg : w["ru"].items) EXPECT_EQ(seg.size(), 5u);
    }
    const auto& keys = j["keys"].items;
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1].i(), keys[i].i());
  }
  EXPECT_EQ(n, static_cast<int>(run.ticks.size()));
  bool both_keys = false;
  for (const Tick& t : run.ticks) both_keys |= t.keys == std::vector<int>{17, 77};
  EXPECT_TRUE(both_keys);
}

TEST_F(GameTest, TheSameSeedPlaysTheSameGame) {
  const std::string keys = Press(600, kSpace) + Press(900, kEnter);
  const GameRun a = Play(keys, 99, 6000);
  const GameRun b = Play(keys, 99, 6000);
  const GameRun c = Play(keys, 100, 6000);
  ASSERT_EQ(a.ticks.size(), b.ticks.size());
  ASSERT_FALSE(a.ticks.empty());
  bool maps_differ = false;
  for (size_t i = 0; i < a.ticks.size(); ++i) {
    EXPECT_EQ(a.ticks[i].map, b.ticks[i].map) << i;
    if (i < c.ticks.size()) maps_differ |= a.ticks[i].map != c.ticks[i].map;
  }
  EXPECT_TRUE(maps_differ);
}

TEST_F(GameTest, ATraceThatCannotBeCreatedStopsTheStart) {
  WriteFile(data() / "ru.map", MakeMap(grid_));
  std::string err;
  const int status = Execute({std::string(WORMPIT_BINARY_DIR) + "/app/wormpit", "--headless", "--data",
                              data().string(), "--trace", (dir_ / "no-such-dir" / "t.jsonl").string()},
                             err);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("t.jsonl"), std::string::npos) << err;
  std::filesystem::create_directory(dir_ / "OLD.jsonl");
  EXPECT_EQ(Execute({std::string(WORMPIT_BINARY_DIR) + "/app/wormpit", "--headless", "--data", data().string(),
                     "--trace", (dir_ / "OLD.jsonl").string()},
                    err),
            1);
  EXPECT_NE(err.find("cannot create the trace '" + (dir_ / "OLD.jsonl").string() + "': Is a directory"),
            std::string::npos)
      << err;
}

// On a file system that takes no more (the file-size limit, 8 KiB: the first line or two), the
// trace's failed write is reported with the file and the reason, and the run ends with status 1.
TEST_F(GameTest, ATraceCutByAFullFileSystemIsStatusOne) {
  std::vector<std::string> args = {"sh", "-c", "ulimit -f 8; exec \"$0\" \"$@\""};
  const std::string trace = (dir_ / "trace.jsonl").string();
  WriteFile(data() / "ru.map", MakeMap(grid_));
  std::ofstream(dir_ / "keys.txt") << Press(600, kEnter);
  for (const std::string& a : {std::string(WORMPIT_BINARY_DIR) + "/app/wormpit", std::string("--headless"),
                               std::string("--data"), data().string(), std::string("--keys"),
                               (dir_ / "keys.txt").string(), std::string("--trace"), trace,
                               std::string("--time-limit"), std::string("3000")}) {
    args.push_back(a);
  }
  std::string err;
  EXPECT_EQ(Execute(args, err), 1);
  EXPECT_NE(err.find("cannot write the trace '" + trace + "': File too large"), std::string::npos) << err;
}

// A key at the latest moment the clock holds is not delivered early: no game starts.
TEST_F(GameTest, AKeyAtTheLatestMomentWaitsForIt) {
  const GameRun run = Play(std::to_string(pc::kLatestMs) + " down 28\n", 3, 3000);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.ticks.empty());
}

}  // namespace
}  // namespace gametest
