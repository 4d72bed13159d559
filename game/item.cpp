// Item effects: one of ten outcomes for the worm that took an item.
#include "game/random.h"
#include "game/rules.h"

namespace game {

namespace {

// Bounds in grid cells, both ends included. ItemEffect passes them to ClearMap, and ObstacleColumn
// fills the same rows.
constexpr int16_t kTopRow = 2, kBottomRow = 23;
constexpr int16_t kLeftColumn = 1, kRightColumn = 38;

void ObstacleColumn(int column) {
  for (int r = kTopRow; r <= kBottomRow; ++r) map[r * kColumns + column] = kObstacle;
}

// Positions are drawn independently and may repeat, so 300 drops empty at most 300 cells, often
// fewer. Whatever a cell held is overwritten.
void DropMany(int times, int8_t code) {
  for (int i = 0; i < times; ++i) map[DropPosition()] = code;
}

}  // namespace

// The draw is 0 to 9, so the number of case labels sets the odds: 300 emptying drops come 3 times
// in 10, a full ClearMap once in 10.
void ItemEffect(Worm& w) {
  bool scored = true;  // whether the clearing square around the head pays afterwards
  switch (random(10)) {
    case 0:
    case 1:
      Play(laugh, "laugh");
      ObstacleColumn(19);
      scored = false;
      break;
    case 2:
    case 8:
    case 9:
      Play(coin, "coin");
      DropMany(300, kEmpty);
      break;
    case 3:
    case 4:
      Play(laugh, "laugh");
      DropMany(30, kObstacle);
      break;
    case 5:
      Play(coin, "coin");
      DropMany(10, kFood);
      break;
    case 6:
      Play(coin, "coin");
      ClearMap(kLeftColumn, kTopRow, kRightColumn, kBottomRow);
      break;
    default: {  // 7
      Play(laugh, "laugh");
      const int first = 1 + random(38);
      ObstacleColumn(first);
      // The second draw may equal the first, which leaves a single column.
      const int second = 1 + random(38);
      ObstacleColumn(second);
      scored = false;
      break;
    }
  }
  // Runs after the drops, so it works on the grid as the effect left it.
  if (scored) ClearAroundHead(w);
}

void BlueItem() { ItemEffect(blue); }

void RedItem() { ItemEffect(red); }

}  // namespace game
