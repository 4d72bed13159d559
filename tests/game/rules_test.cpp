// The rules of a tick, step by step, on the game state.
#include "game/rules.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "game/random.h"
#include "game/state.h"
#include "game/trace.h"
#include "wormpit/input/key.h"
#include "wormpit/runtime/session.h"

using namespace wormpit;

namespace game {
namespace {

// A seed whose first draw of random(n) is `wanted`.
uint32_t SeedDrawing(int16_t n, int16_t wanted) {
  for (uint32_t s = 0;; ++s) {
    SeedRandom(s);
    if (random(n) == wanted) return s;
  }
}

class RulesTest : public ::testing::Test {
 protected:
  RulesTest() {
    pc::Options o;
    o.headless = true;
    session_.emplace(o);
    map = grid_.data();
    grid_.fill(kEmpty);
    // Walls around the interior, as a map file gives them.
    for (int c = 0; c < kColumns; ++c) {
      grid_[1 * kColumns + c] = 2;
      grid_[24 * kColumns + c] = 2;
    }
    for (int r = 1; r < kRows; ++r) {
      grid_[r * kColumns + 0] = 2;
      grid_[r * kColumns + 39] = 2;
    }
    for (auto& s : scan) s = 0;
    blueLen = redLen = kStartLen;
    blueDx = -kCell;
    redDx = kCell;
    blueDy = redDy = 0;
    blueLife = kLives;
    redLife = kLives;
    numRu = 2;
    blueScore = redScore = 0;
    blueDelay = redDelay = 0;
    SetBlue(280, 96, kBlueBody);
    SetRed(40, 96, kRedBody);
    blueRu[0].tile = kBlueLeft;
    redRu[0].tile = kRedRight;
    ForgetTickNotes();
  }
  ~RulesTest() override {
    map = nullptr;
    for (auto& s : scan) s = 0;
  }

  int8_t& cell(int c, int r) { return grid_[r * kColumns + c]; }
  int Obstacles() {
    int n = 0;
    for (int8_t v : grid_) n += v == kObstacle;
    return n;
  }
  // Places a straight worm with its head at cell (c, r), the body trailing to the right.
  void LayBlue(int c, int r, int16_t len) {
    blueLen = len;
    for (int j = 0; j < kRecords; ++j) {
      const int16_t x = static_cast<int16_t>((c + std::min(j, len - 1)) * kCell);
      blueRu[j] = ru{x, static_cast<int16_t>(r * kCell), x, static_cast<int16_t>(r * kCell), kBlueBody};
    }
  }
  // The sounds noted since the last record, as the trace writes them.
  std::string Sounds() {
    const std::string rec = TraceRecord(0);
    const size_t at = rec.find("\"sounds\":") + 9;
    return rec.substr(at, rec.find(']', at) - at + 1);
  }

  std::optional<pc::Session> session_;
  std::array<int8_t, kCells> grid_{};
};

TEST_F(RulesTest, SetBlueCoversAllThirtyRecords) {
  blueRu[17] = ru{8, 8, 16, 16, 2};
  SetBlue(280, 96, kBlueBody);
  for (const ru& s : blueRu) {
    EXPECT_EQ(s.x, 280);
    EXPECT_EQ(s.y, 96);
    EXPECT_EQ(s.ox, 280);
    EXPECT_EQ(s.oy, 96);
    EXPECT_EQ(s.tile, kBlueBody);
  }
}

TEST_F(RulesTest, FirstMoveLeavesTheBodyOnTheStartSquareToUnfold) {
  SteerAndMove(blue);
  SteerAndMove(red);
  EXPECT_EQ(blueRu[0].x, 272);
  EXPECT_EQ(redRu[0].x, 48);
  for (int j = 1; j < 5; ++j) {
    EXPECT_EQ(blueRu[j].x, 280) << j;
    EXPECT_EQ(redRu[j].x, 40) << j;
  }
  SteerAndMove(blue);
  SteerAndMove(blue);
  EXPECT_EQ(blueRu[0].x, 256);
  EXPECT_EQ(blueRu[1].x, 264);
  EXPECT_EQ(blueRu[2].x, 272);
  EXPECT_EQ(blueRu[3].x, 280);
  // Every segment but the last has its old position on itself after a move.
  for (int j = 0; j < blueLen - 1; ++j) {
    EXPECT_EQ(blueRu[j].ox, blueRu[j].x);
    EXPECT_EQ(blueRu[j].oy, blueRu[j].y);
  }
}

TEST_F(RulesTest, SteeringTurnsButOneKeyNeverReverses) {
  struct Case {
    std::vector<uint8_t> keys;
    int16_t dx, dy;
    int8_t tile;
  };
  // Blue moving left.
  const Case cases[] = {
      {{}, -8, 0, kBlueLeft},     {{72}, 0, -8, kBlueUp},       {{80}, 0, 8, kBlueDown},
      {{77}, -8, 0, kBlueLeft},   {{75}, -8, 0, kBlueLeft},     {{72, 80}, 0, -8, kBlueUp},
      {{72, 77}, 8, 0, kBlueRight},  // up, then in the same tick right: a reversal in two keys
  };
  for (const Case& c : cases) {
    SetBlue(280, 96, kBlueBody);
    blueDx = -8;
    blueDy = 0;
    blueRu[0].tile = kBlueLeft;
    for (auto& s : scan) s = 0;
    for (uint8_t k : c.keys) scan[k] = 1;
    SteerAndMove(blue);
    EXPECT_EQ(blueDx, c.dx) << c.keys.size();
    EXPECT_EQ(blueDy, c.dy);
    EXPECT_EQ(blueRu[0].tile, c.tile);
    EXPECT_EQ(blueRu[0].x, 280 + c.dx);
    EXPECT_EQ(blueRu[0].y, 96 + c.dy);
  }
  // Red moving right with W and A held: up, then left.
  scan[17] = 1;
  scan[30] = 1;
  SteerAndMove(red);
  EXPECT_EQ(redDx, -8);
  EXPECT_EQ(redDy, 0);
  EXPECT_EQ(redRu[0].tile, kRedLeft);
}

TEST_F(RulesTest, EatingClearsTheSquareAroundTheHeadAndGrows) {
  LayBlue(20, 12, 5);
  cell(20, 12) = kFood;
  cell(22, 12) = kObstacle;  // two cells from the head
  cell(17, 9) = kObstacle;   // a corner of the clearing square
  cell(16, 12) = kObstacle;  // four cells away: stays
  cell(23, 15) = kObstacle;
  TestHead(blue, BlueItem);
  EXPECT_EQ(blueScore, 100 + 10 * 3);
  EXPECT_EQ(cell(20, 12), kEmpty);
  EXPECT_EQ(cell(22, 12), kEmpty);
  EXPECT_EQ(cell(17, 9), kEmpty);
  EXPECT_EQ(cell(23, 15), kEmpty);
  EXPECT_EQ(cell(16, 12), kObstacle);
  EXPECT_EQ(blueLen, 6);
  EXPECT_EQ(Sounds(), R"(["yeah"])");
  // The new segment appears one tick later where the tail was.
  ru before[kRecords];
  std::copy(blueRu, blueRu + kRecords, before);
  SteerAndMove(blue);
  for (int j = 1; j <= 5; ++j) {
    EXPECT_EQ(blueRu[j].x, before[j - 1].x) << j;
    EXPECT_EQ(blueRu[j].y, before[j - 1].y) << j;
  }
}

TEST_F(RulesTest, LengthStopsAt29) {
  LayBlue(20, 12, 28);
  cell(20, 12) = kFood;
  TestHead(blue, BlueItem);
  EXPECT_EQ(blueLen, 29);
  cell(20, 12) = kFood;
  TestHead(blue, BlueItem);
  EXPECT_EQ(blueLen, 29);
  EXPECT_EQ(blueScore, 200);
}

TEST_F(RulesTest, ClearingSquareNearTheEdgeTouchesNothingOutsideTheGrid) {
  LayBlue(1, 23, 5);
  cell(1, 23) = kFood;
  cell(0, 24) = kObstacle;  // corner cell inside the grid
  TestHead(blue, BlueItem);
  EXPECT_EQ(cell(0, 24), kEmpty);
  EXPECT_EQ(blueScore, 110);
  EXPECT_EQ(ClearMap(-3, -3, -1, 40), 0);
}

TEST_F(RulesTest, ScoreIsHeldAt32767) {
  blueScore = 32700;
  LayBlue(20, 12, 5);
  cell(20, 12) = kFood;
  TestHead(blue, BlueItem);
  EXPECT_EQ(blueScore, 32767);
  cell(20, 12) = kItem;
  TestHead(blue, BlueItem);
  EXPECT_EQ(blueScore, 32767);
}

TEST_F(RulesTest, WallsAndObstaclesCostALifeAndSendTheWormHome) {
  for (int8_t deadly : {kObstacle, int8_t{1}, int8_t{2}, int8_t{12}, int8_t{22}}) {
    blueLife = 3;
    LayBlue(10, 5, 9);
    blueDx = 0;
    blueDy = -8;
    cell(10, 5) = deadly;
    cell(25, 12) = kObstacle;  // in blue's part of row 12
    cell(15, 12) = kObstacle;  // in red's part
    cell(30, 13) = kObstacle;
    TestHead(blue, BlueItem);
    EXPECT_EQ(blueLife, 2) << int(deadly);
    EXPECT_EQ(blueLen, 5);
    EXPECT_EQ(blueDelay, 10);
    EXPECT_EQ(blueDx, -8);
    EXPECT_EQ(blueDy, 0);
    EXPECT_EQ(blueRu[0].tile, kBlueLeft);
    EXPECT_EQ(blueRu[29].x, 280);
    EXPECT_EQ(blueRu[1].tile, kBlueBody);
    EXPECT_EQ(cell(25, 12), kEmpty);
    EXPECT_EQ(cell(15, 12), kObstacle);
    EXPECT_EQ(cell(30, 13), kObstacle);
    EXPECT_EQ(cell(10, 5), deadly);  // the cell stays
  }
}

TEST_F(RulesTest, AWaitingWormCountsDownOnlyWhileItHasLives) {
  blueDelay = 10;
  EXPECT_FALSE(IsActive(blue));
  for (int i = 0; i < 10; ++i) CountDownWait(blue);
  EXPECT_TRUE(IsActive(blue));
  redLife = 0;
  redDelay = 4;
  CountDownWait(red);
  EXPECT_EQ(redDelay, 4);
  EXPECT_FALSE(IsActive(red));
}

TEST_F(RulesTest, AnOutWormMeetsNothing) {
  blueLife = 0;
  cell(35, 12) = kObstacle;
  TestHead(blue, BlueItem);
  EXPECT_EQ(blueLife, 0);
  EXPECT_EQ(Sounds(), "[]");
}

TEST_F(RulesTest, AHeadOnTheOtherBodyCostsALife) {
  // Red lies across the middle; blue's head on red segment 3.
  for (int j = 0; j < kRecords; ++j) redRu[j] = ru{static_cast<int16_t>(200 - 8 * std::min(j, 4)), 40, 0, 0, kRedBody};
  blueRu[0].x = redRu[3].x;
  blueRu[0].y = redRu[3].y;
  Contacts();
  EXPECT_EQ(blueLife, 4);
  EXPECT_EQ(redLife, 5);
  EXPECT_EQ(blueDelay, 10);
}

TEST_F(RulesTest, HitsOnTheStartSquareGoOnInTheSameTickAndStopAtZero) {
  blueLife = 1;
  redLen = 8;
  for (int j = 0; j < kRecords; ++j) redRu[j] = ru{static_cast<int16_t>(100 + 8 * j), 40, 0, 0, kRedBody};
  blueRu[0].x = redRu[3].x;
  blueRu[0].y = redRu[3].y;
  redRu[6].x = 280;  // lies on blue's start square
  redRu[6].y = 96;
  redRu[7].x = 280;
  redRu[7].y = 96;
  Contacts();
  EXPECT_EQ(blueLife, 0);
  EXPECT_EQ(Sounds(), R"(["ouk","ouk","ouk"])");
}

TEST_F(RulesTest, RedRunsIntoBluesUnseenWaitingBody) {
  blueDelay = 6;  // waiting on its start square, all segments stacked
  redRu[0].x = 280;
  redRu[0].y = 96;
  Contacts();
  // One life: the re-placed head is on its own start square, away from blue's segments.
  EXPECT_EQ(redLife, 4);
  EXPECT_EQ(blueLife, 5);
}

TEST_F(RulesTest, ARedSegmentPassingBluesStartSquareHitsTheWaitingBlue) {
  blueDelay = 6;
  redLen = 6;
  for (int j = 0; j < kRecords; ++j) redRu[j] = ru{static_cast<int16_t>(296 - 8 * j), 96, 0, 0, kRedBody};
  Contacts();
  EXPECT_EQ(blueLife, 4);
  EXPECT_EQ(blueDelay, 10);
  EXPECT_EQ(redLife, 5);
}

TEST_F(RulesTest, BothHeadsOnOneSquareRedLosesFirst) {
  redRu[0].x = blueRu[0].x = 160;
  redRu[0].y = blueRu[0].y = 160;
  Contacts();
  EXPECT_EQ(redLife, 4);
  EXPECT_EQ(blueLife, 4);
  EXPECT_EQ(redDelay, 10);
  EXPECT_EQ(blueDelay, 10);
}

TEST_F(RulesTest, NoContactsInAOnePlayerGameOrWithAWormOut) {
  redRu[0].x = blueRu[0].x = 160;
  redRu[0].y = blueRu[0].y = 160;
  numRu = 1;
  Contacts();
  numRu = 2;
  redLife = 0;
  Contacts();
  EXPECT_EQ(blueLife, 5);
  EXPECT_EQ(redLife, 0);
}

TEST_F(RulesTest, DropsLandOnlyInTheInterior) {
  SeedRandom(12345);
  std::array<int, kCells> hits{};
  for (int i = 0; i < 20000; ++i) ++hits[DropPosition()];
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const bool interior = c >= 1 && c <= 38 && r >= 2 && r <= 23;
      EXPECT_EQ(hits[r * kColumns + c] > 0, interior) << c << "," << r;
    }
  }
}

TEST_F(RulesTest, EachDropChanceDrawsItsPositionRightAfterItsTest) {
  struct Case {
    bool obstacle, food, item;
  };
  for (const Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true}}) {
    // A seed giving exactly this case; the position is the two draws after the winning test.
    uint32_t seed = 0;
    int row = 0, column = 0;
    for (;; ++seed) {
      SeedRandom(seed);
      if ((random(10) == 0) != c.obstacle) continue;
      if (c.obstacle) row = random(22), column = random(38);
      if ((random(50) == 0) != c.food) continue;
      if (c.food) row = random(22), column = random(38);
      if ((random(200) == 0) != c.item) continue;
      if (c.item) row = random(22), column = random(38);
      break;
    }
    const auto before = grid_;
    SeedRandom(seed);
    DropCells();
    const int at = (2 + row) * kColumns + 1 + column;
    EXPECT_EQ(grid_[at], c.obstacle ? kObstacle : c.food ? kFood : kItem);
    int changed = 0;
    for (int i = 0; i < kCells; ++i) changed += grid_[i] != before[i];
    EXPECT_EQ(changed, 1);
    grid_ = before;
  }
}

class ItemTest : public RulesTest {
 protected:
  // Runs the effect with the outcome r drawn first; the head of blue at cell (c, r).
  void Run(Worm& w, int16_t outcome) {
    SeedRandom(SeedDrawing(10, outcome));
    ItemEffect(w);
  }
  int Count(int8_t code) {
    int n = 0;
    for (int r = 2; r <= 23; ++r)
      for (int c = 1; c <= 38; ++c) n += cell(c, r) == code;
    return n;
  }
};

TEST_F(ItemTest, ObstacleColumnCoversColumn19EvenUnderTheHead) {
  for (int16_t outcome : {0, 1}) {
    grid_.fill(kEmpty);
    LayBlue(19, 10, 5);
    Run(blue, outcome);
    for (int r = 0; r < kRows; ++r) EXPECT_EQ(cell(19, r), r >= 2 && r <= 23 ? kObstacle : kEmpty) << r;
    EXPECT_EQ(Obstacles(), 22);
    EXPECT_EQ(blueScore, 0);  // not scored: the obstacles around the head stay
    EXPECT_EQ(Sounds(), R"(["laugh"])");
    ForgetTickNotes();
  }
}

TEST_F(ItemTest, EmptyingDropsClearAnythingAndScoreTheSquare) {
  for (int16_t outcome : {2, 8, 9}) {
    for (int r = 2; r <= 23; ++r)
      for (int c = 1; c <= 38; ++c) cell(c, r) = kFood;
    LayBlue(30, 20, 5);
    cell(0, 20) = kObstacle;  // outside the interior, inside the clearing square
    Run(blue, outcome);
    const int emptied = Count(kEmpty);
    EXPECT_GT(emptied, 200);
    EXPECT_LE(emptied, 300);
    EXPECT_EQ(Count(kFood), 22 * 38 - emptied);
    EXPECT_EQ(blueScore, 0);  // the square held food only
    EXPECT_EQ(Sounds(), R"(["coin"])");
    ForgetTickNotes();
  }
}

TEST_F(ItemTest, DroppedObstaclesNearTheHeadAreClearedAgainAndPay) {
  for (int16_t outcome : {3, 4}) {
    grid_.fill(kEmpty);
    LayBlue(20, 12, 5);
    Run(blue, outcome);
    int near = 0;
    for (int r = 9; r <= 15; ++r)
      for (int c = 17; c <= 23; ++c) near += cell(c, r) == kObstacle;
    EXPECT_EQ(near, 0);
    // 30 drops, some maybe on one cell: what is left outside the square plus what was paid.
    EXPECT_LE(Obstacles() + blueScore / 10, 30);
    EXPECT_GT(Obstacles(), 20);
    EXPECT_EQ(blueScore % 10, 0);
    EXPECT_EQ(Sounds(), R"(["laugh"])");
    ForgetTickNotes();
    blueScore = 0;
  }
}

TEST_F(ItemTest, FoodDrops) {
  LayBlue(20, 12, 5);
  Run(blue, 5);
  EXPECT_GE(Count(kFood), 8);
  EXPECT_LE(Count(kFood), 10);
  EXPECT_EQ(Sounds(), R"(["coin"])");
}

TEST_F(ItemTest, ClearingTheInteriorScoresOnlyOutsideIt) {
  for (int i = 0; i < 40; ++i) cell(1 + i % 38, 2 + i % 22) = kObstacle;
  cell(5, 5) = kFood;
  cell(0, 11) = kObstacle;  // beyond the interior, in the head's square
  LayBlue(1, 12, 5);
  Run(blue, 6);
  EXPECT_EQ(Count(kObstacle), 0);
  EXPECT_EQ(cell(5, 5), kFood);
  EXPECT_EQ(cell(0, 11), kEmpty);
  EXPECT_EQ(blueScore, 10);
  EXPECT_EQ(Sounds(), R"(["coin"])");
}

TEST_F(ItemTest, TwoRandomColumnsMayBeTheSameOne) {
  // Outcome 7 with both columns drawn: the seed search gives 7, then the two draws.
  int distinct = 0, same = 0;
  for (uint32_t seed = 0; distinct == 0 || same == 0; ++seed) {
    SeedRandom(seed);
    if (random(10) != 7) continue;
    const int first = 1 + random(38), second = 1 + random(38);
    grid_.fill(kEmpty);
    LayBlue(20, 12, 5);
    blueScore = 0;
    SeedRandom(seed);
    ItemEffect(blue);
    EXPECT_EQ(cell(first, 2), kObstacle);
    EXPECT_EQ(cell(second, 23), kObstacle);
    EXPECT_EQ(Obstacles(), first == second ? 22 : 44);
    EXPECT_EQ(blueScore, 0);
    (first == second ? same : distinct)++;
  }
}

TEST_F(ItemTest, RedItemChangesTheGridAsBlueItemDoes) {
  for (int16_t outcome = 0; outcome < 10; ++outcome) {
    grid_.fill(kEmpty);
    for (int i = 0; i < 50; ++i) grid_[81 + 17 * i] = kObstacle;
    const auto start = grid_;
    LayBlue(20, 12, 5);
    redRu[0] = ru{160, 96, 160, 96, kRedRight};  // the same cell as blue's head
    Run(blue, outcome);
    const auto after_blue = grid_;
    const int16_t blue_score = blueScore;
    grid_ = start;
    blueScore = 0;
    Run(red, outcome);
    // Both heads on the same cell: the same grid, and red's score grows as blue's did.
    EXPECT_EQ(grid_, after_blue) << outcome;
    EXPECT_EQ(redScore, blue_score) << outcome;
    EXPECT_EQ(blueScore, 0) << outcome;
    blueScore = redScore = 0;
  }
}

}  // namespace
}  // namespace game
