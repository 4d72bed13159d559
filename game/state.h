// The state of a game of two worms: the worm records and counters, the 40 x 25 grid and its
// map file, and the small routines that place worms, draw the grid, clear obstacles and draw
// the status strip.
#pragma once

#include <cstdint>
#include <string>

namespace game {

// One worm segment; positions are pixels, multiples of 8.
struct ru {
  int16_t x, y;
  int16_t ox, oy;  // where it was after the previous move; the next segment moves there
  int8_t tile;     // frame of the playfield sprite
};

inline constexpr int kRecords = 30;    // segment records per worm
inline constexpr int16_t kMaxLen = 29;  // food makes a worm grow only below this length
inline constexpr int16_t kStartLen = 5;
inline constexpr int16_t kLives = 5;
inline constexpr int16_t kWaitTicks = 10;  // ticks a worm waits unseen after losing a life
inline constexpr int16_t kMaxScore = 32767;

inline constexpr int kColumns = 40;
inline constexpr int kRows = 25;
inline constexpr int kCells = kColumns * kRows;
inline constexpr int kCell = 8;  // pixels per cell side

// Cell codes; any other non-zero code is a wall.
inline constexpr int8_t kEmpty = 0;
inline constexpr int8_t kFood = 11;
inline constexpr int8_t kObstacle = 20;
inline constexpr int8_t kItem = 21;
// What a head meets outside the grid.
inline constexpr int8_t kOutside = 1;

// Worm tiles of the playfield sprite.
inline constexpr int8_t kBlueUp = 0, kBlueDown = 1, kBlueRight = 2, kBlueLeft = 3, kBlueBody = 4;
inline constexpr int8_t kRedUp = 5, kRedDown = 6, kRedRight = 7, kRedLeft = 8, kRedBody = 9;

extern ru blueRu[kRecords];
extern ru redRu[kRecords];
extern int16_t blueLen, redLen;
extern int16_t blueDx, redDx;
extern int16_t blueDy, redDy;
extern int16_t blueLife, redLife;
extern int16_t blueScore, redScore;
extern int16_t blueDelay, redDelay;
extern int16_t numRu;  // players, 1 or 2

// The grid, 1000 cells row-major (cell (c, r) at r x 40 + c); allocated by the start-up.
extern int8_t* map;

// Sample blocks of the effects (null: that sound is silent).
extern uint8_t* ting;
extern uint8_t* ouk;
extern uint8_t* yeah;
extern uint8_t* laugh;
extern uint8_t* coin;

// Formatted numbers for the status strip and the game-over screen.
extern char str[20];

// Everything that makes blue and red different, so that the rules are written once.
struct Worm {
  ru* body;
  int16_t& len;
  int16_t& dx;
  int16_t& dy;
  int16_t& life;
  int16_t& score;
  int16_t& delay;
  int16_t startX, startY;
  int16_t startDx;
  int8_t startHeadTile, bodyTile;
  uint8_t keyUp, keyDown, keyLeft, keyRight;
  int8_t tileUp, tileDown, tileLeft, tileRight;
  int16_t clearFrom, clearTo;  // the columns of row 12 emptied when it loses a life
};
extern Worm blue;
extern Worm red;

// All 30 records on (x, y) with tile t, their old positions too.
// Every program-wide variable of the game back to its value when the program was loaded, as
// when the program is started anew (the same process may run it again).
void ResetState();
void SetBlue(int16_t x, int16_t y, int8_t t);
void SetRed(int16_t x, int16_t y, int8_t t);
void SetWorm(Worm& w, int16_t x, int16_t y, int8_t t);

// Empties the obstacles of columns x1 to x2, rows y1 to y2 (cells outside the grid are not
// there) and returns how many there were.
int16_t ClearMap(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// The clearing square around a worm's head: its obstacles emptied, 10 points each.
void ClearAroundHead(Worm& w);

// The code of the cell under pixel (x, y); a wall outside the grid.
int8_t CellAt(int16_t x, int16_t y);
void SetCellAt(int16_t x, int16_t y, int8_t code);
// A random interior cell (row 2 + random(22), column 1 + random(38), drawn in that order).
int DropPosition();

// Adds to a score, held at 32,767.
void AddScore(Worm& w, int32_t points);

// Reads the map file into the grid: 4 header bytes skipped, at most 1000 cells. Returns the
// number of cells read, or -1 (errno set) when the file cannot be opened.
int LoadMap(const std::string& name);

// Draws every non-empty cell of the grid onto a page.
void PutMap(uint8_t* page);
// Draws both score texts on the status strip.
void PutData();

}  // namespace game
