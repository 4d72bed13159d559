// Drawing the grid and the status strip.
#include <cstdio>

#include "game/objects.h"
#include "game/state.h"

namespace game {

namespace {
constexpr uint8_t kBlueColour = 143;
constexpr uint8_t kRedColour = 55;

void PutStatus(int16_t score, int16_t life, int16_t x, uint8_t colour) {
  // Lives are 0 to 5, one digit: the text always fits `str` with its terminator.
  const int digit = life < 0 ? 0 : (life > 9 ? 9 : life);
  std::snprintf(str, sizeof str, "Score %04d Life %d", score, digit);
  Han->Out(str, x, 0, static_cast<char>(colour), 0);
}
}  // namespace

void PutMap(uint8_t* page) {
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const int8_t v = map[r * kColumns + c];
      if (v != kEmpty) Ru->PutSpr(static_cast<int16_t>(c * kCell), static_cast<int16_t>(r * kCell), v - 1, page);
    }
  }
}

void PutData() {
  PutStatus(blueScore, blueLife, 160, kBlueColour);
  PutStatus(redScore, redLife, 0, kRedColour);
}

}  // namespace game
