/*
 * Changes the worms and the grid for one tick. The play loop drops cells first, then moves each
 * active worm or counts down its wait, and tests heads and contacts once both have moved. Each
 * segment's ox, oy remember the square it last left, which is how the body follows the head. The
 * fatal outcomes go through LoseLife, which puts the worm back at its start.
 */
#include "game/rules.h"

#include "game/random.h"
#include "game/trace.h"
#include "wormpit/input/key.h"
#include "wormpit/voice/voice.h"

using namespace wormpit;

namespace game {

namespace {

constexpr int16_t kFoodPoints = 100;
constexpr int16_t kItemPoints = 500;

void Eat(Worm& w) {
  AddScore(w, kFoodPoints);
  Play(yeah, "yeah");
  ClearAroundHead(w);
  SetCellAt(w.body[0].x, w.body[0].y, kEmpty);
  // The new segment appears where the tail is now, once the tail moves on.
  ru& tail = w.body[w.len - 1];
  tail.ox = tail.x;
  tail.oy = tail.y;
  // At kMaxLen the worm still scores but grows no further.
  if (w.len < kMaxLen) ++w.len;
}

void TakeItem(Worm& w, void (*item)()) {
  AddScore(w, kItemPoints);
  // Emptied before the effect runs, since the effect may drop something new on this cell.
  SetCellAt(w.body[0].x, w.body[0].y, kEmpty);
  item();
}

bool SameSquare(const ru& a, const ru& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

void Play(uint8_t* block, const char* name) {
  NoteSound(name);
  voice_play(block);
}

void DropCells() {
  if (random(10) == 0) map[DropPosition()] = kObstacle;
  if (random(50) == 0) map[DropPosition()] = kFood;
  if (random(200) == 0) map[DropPosition()] = kItem;
}

bool IsActive(const Worm& w) { return w.life != 0 && w.delay == 0; }

// Heading right with Up and Left held, the Up test sets dx to 0, so the Left test passes as well
// and the head goes left.
void SteerAndMove(Worm& w) {
  ru* s = w.body;
  if (scan[w.keyUp] && w.dy == 0) {
    w.dx = 0;
    w.dy = -kCell;
    s[0].tile = w.tileUp;
  }
  if (scan[w.keyDown] && w.dy == 0) {
    w.dx = 0;
    w.dy = kCell;
    s[0].tile = w.tileDown;
  }
  if (scan[w.keyLeft] && w.dx == 0) {
    w.dx = -kCell;
    w.dy = 0;
    s[0].tile = w.tileLeft;
  }
  if (scan[w.keyRight] && w.dx == 0) {
    w.dx = kCell;
    w.dy = 0;
    s[0].tile = w.tileRight;
  }
  s[0].x = static_cast<int16_t>(s[0].x + w.dx);
  s[0].y = static_cast<int16_t>(s[0].y + w.dy);
  // Segment j takes the old square of j - 1, whose ox, oy are then brought up to date for the next
  // tick. The tail's own pair is not refreshed here; Eat does that before growing.
  for (int j = 1; j < w.len; ++j) {
    s[j].x = s[j - 1].ox;
    s[j - 1].ox = s[j - 1].x;
    s[j].y = s[j - 1].oy;
    s[j - 1].oy = s[j - 1].y;
  }
}

void CountDownWait(Worm& w) {
  // Called for inactive worms only, so a worm with lives has a nonzero delay here.
  if (w.life != 0) --w.delay;
}

void TestHead(Worm& w, void (*item)()) {
  const int8_t v = CellAt(w.body[0].x, w.body[0].y);
  if (v == kEmpty || w.life == 0) return;
  if (v == kFood) {
    Eat(w);
  } else if (v == kItem) {
    TakeItem(w, item);
  } else {
    LoseLife(w);
  }
}

void LoseLife(Worm& w) {
  Play(ouk, "ouk");
  // Contacts can call this several times in one pass, so the count is held at 0.
  if (w.life > 0) --w.life;
  SetWorm(w, w.startX, w.startY, w.bodyTile);
  w.body[0].tile = w.startHeadTile;
  w.dx = w.startDx;
  w.dy = 0;
  ClearMap(w.clearFrom, 12, w.clearTo, 12);
  w.delay = kWaitTicks;
  w.len = kStartLen;
}

void Contacts() {
  // The lives are checked only on entry; the later tests still run if a hit below takes the last
  // life.
  if (numRu != 2 || blueLife <= 0 || redLife <= 0) return;
  // The loops go on after a hit, with the head now on its start square.
  for (int j = 1; j < redLen; ++j) {
    if (SameSquare(redRu[j], blueRu[0])) LoseLife(blue);
  }
  for (int j = 1; j < blueLen; ++j) {
    if (SameSquare(blueRu[j], redRu[0])) LoseLife(red);
  }
  if (SameSquare(blueRu[0], redRu[0])) {
    LoseLife(red);
    LoseLife(blue);
  }
}

}  // namespace game
