/*
 * Holds the state shared by the start-up, the rules and the drawing, with the routines that place
 * worms and edit the grid. The Worm records refer to the plain counters, so a write through
 * blue.len and one to blueLen hit the same variable. Worm positions are in pixels and are divided
 * by 8 to reach a cell. The grid must be allocated before LoadMap or a cell routine runs.
 */
#include "game/state.h"

#include <algorithm>
#include <cstdio>

#include "game/random.h"
#include "wormpit/pc/files.h"
#include "wormpit/pc/scan_codes.h"

namespace game {

ru blueRu[kRecords];
ru redRu[kRecords];
int16_t blueLen = kStartLen, redLen = kStartLen;
int16_t blueDx = -kCell, redDx = kCell;
int16_t blueDy = 0, redDy = 0;
// Red's 0 lives go with numRu = 1; the title menu changes the two together.
int16_t blueLife = kLives, redLife = 0;
int16_t blueScore = 0, redScore = 0;
int16_t blueDelay = 0, redDelay = 0;
int16_t numRu = 1;

int8_t* map = nullptr;

uint8_t* ting = nullptr;
uint8_t* ouk = nullptr;
uint8_t* yeah = nullptr;
uint8_t* laugh = nullptr;
uint8_t* coin = nullptr;

char str[20];

// The start pixel (280, 96) is column 35, row 12, inside the columns 20 to 39 that are cleared for
// blue.
Worm blue{.body = blueRu,
          .len = blueLen,
          .dx = blueDx,
          .dy = blueDy,
          .life = blueLife,
          .score = blueScore,
          .delay = blueDelay,
          .startX = 280,
          .startY = 96,
          .startDx = -kCell,
          .startHeadTile = kBlueLeft,
          .bodyTile = kBlueBody,
          .keyUp = pc::scan_codes::kScanUp,
          .keyDown = pc::scan_codes::kScanDown,
          .keyLeft = pc::scan_codes::kScanLeft,
          .keyRight = pc::scan_codes::kScanRight,
          .tileUp = kBlueUp,
          .tileDown = kBlueDown,
          .tileLeft = kBlueLeft,
          .tileRight = kBlueRight,
          .clearFrom = 20,
          .clearTo = 39};
Worm red{.body = redRu,
         .len = redLen,
         .dx = redDx,
         .dy = redDy,
         .life = redLife,
         .score = redScore,
         .delay = redDelay,
         .startX = 40,
         .startY = 96,
         .startDx = kCell,
         .startHeadTile = kRedRight,
         .bodyTile = kRedBody,
         .keyUp = pc::scan_codes::kScanW,
         .keyDown = pc::scan_codes::kScanS,
         .keyLeft = pc::scan_codes::kScanA,
         .keyRight = pc::scan_codes::kScanD,
         .tileUp = kRedUp,
         .tileDown = kRedDown,
         .tileLeft = kRedLeft,
         .tileRight = kRedRight,
         .clearFrom = 1,
         .clearTo = 20};

// All segments start stacked on one square. As each one moves to where its predecessor was, the
// worm unfolds by one segment per move.
void SetWorm(Worm& w, int16_t x, int16_t y, int8_t t) {
  for (int i = 0; i < kRecords; ++i) w.body[i] = ru{x, y, x, y, t};
}

// Must run before Start, which places the worms. The grid and sample pointers are not touched
// here: ShutDown frees and nulls them.
void ResetState() {
  std::fill(std::begin(blueRu), std::end(blueRu), ru{});
  std::fill(std::begin(redRu), std::end(redRu), ru{});
  blueLen = redLen = kStartLen;
  blueDx = -kCell;
  redDx = kCell;
  blueDy = redDy = 0;
  blueLife = kLives;
  redLife = 0;
  blueScore = redScore = 0;
  blueDelay = redDelay = 0;
  numRu = 1;
  std::fill(std::begin(str), std::end(str), '\0');
  SeedRandom(1);
}

void SetBlue(int16_t x, int16_t y, int8_t t) { SetWorm(blue, x, y, t); }

void SetRed(int16_t x, int16_t y, int8_t t) { SetWorm(red, x, y, t); }

namespace {
bool inside(int c, int r) { return c >= 0 && c < kColumns && r >= 0 && r < kRows; }
}  // namespace

// Only obstacles are emptied and counted; food, items and walls stay. A reversed range clears
// nothing and returns 0.
int16_t ClearMap(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  int16_t count = 0;
  for (int r = y1; r <= y2; ++r) {
    for (int c = x1; c <= x2; ++c) {
      // Without this test, column -1 would index the last cell of the row above.
      if (!inside(c, r)) continue;
      int8_t& cell = map[r * kColumns + c];
      if (cell == kObstacle) {
        cell = kEmpty;
        ++count;
      }
    }
  }
  return count;
}

// The square is 7 by 7 cells, clipped at the grid's edge. A head at (280, 96) is in cell (35, 12),
// so columns 32 to 38 and rows 9 to 15 are cleared; 3 obstacles there give 30 points.
void ClearAroundHead(Worm& w) {
  const int16_t hx = static_cast<int16_t>(w.body[0].x / kCell);
  const int16_t hy = static_cast<int16_t>(w.body[0].y / kCell);
  const int16_t n = ClearMap(static_cast<int16_t>(hx - 3), static_cast<int16_t>(hy - 3),
                             static_cast<int16_t>(hx + 3), static_cast<int16_t>(hy + 3));
  AddScore(w, 10 * n);
}

int8_t CellAt(int16_t x, int16_t y) {
  const int c = x / kCell, r = y / kCell;
  // The sign is tested on the pixels because division truncates towards zero: -4 / 8 is 0 and
  // would pass as column 0.
  if (x < 0 || y < 0 || !inside(c, r)) return kOutside;
  return map[r * kColumns + c];
}

void SetCellAt(int16_t x, int16_t y, int8_t code) {
  const int c = x / kCell, r = y / kCell;
  if (x < 0 || y < 0 || !inside(c, r)) return;
  map[r * kColumns + c] = code;
}

int DropPosition() {
  // Separate statements fix the order of the two draws, so a given seed repeats the same drops.
  const int row = random(22);
  const int column = random(38);
  // 81 is row 2, column 1. The largest result, 81 + 840 + 37 = 958, is row 23, column 38.
  return 81 + 40 * row + column;
}

void AddScore(Worm& w, int32_t points) {
  // The sum is formed in a wider type, so 32760 + 490 is held at 32767 instead of wrapping
  // negative.
  w.score = static_cast<int16_t>(std::min<int32_t>(kMaxScore, w.score + points));
}

int LoadMap(const std::string& name) {
  std::FILE* f = pc::open_file(name, "rb");
  if (!f) return -1;
  // A short file fills the grid as far as it goes; the rest stays as it was (empty).
  const size_t cells = std::fseek(f, 4, SEEK_SET) == 0 ? std::fread(map, 1, kCells, f) : 0;
  std::fclose(f);
  return static_cast<int>(cells);
}

}  // namespace game
