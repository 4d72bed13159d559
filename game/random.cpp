/*
 * Keeps one 32-bit state that Rand advances, so equal seeds give equal sequences.
 */
#include "game/random.h"

#include "wormpit/pc/pc.h"

namespace game {

namespace {
uint32_t g_state = 1;
}

uint32_t RandomState() { return g_state; }

void SeedRandom(uint32_t state) { g_state = state; }

int16_t Rand() {
  g_state = g_state * 22695477u + 1u;
  return static_cast<int16_t>((g_state >> 16) & 0x7FFF);
}

// With Rand() at 16384 and n = 10: 163840 / 32768 = 5.
int16_t random(int16_t n) { return static_cast<int16_t>((static_cast<int32_t>(Rand()) * n) / 32768); }

void randomize() { SeedRandom(static_cast<uint16_t>(pc::time_of_day_seconds())); }

}  // namespace game
