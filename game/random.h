// The runtime library's random numbers, as the game's 16-bit compiler made them.
#pragma once

#include <cstdint>

namespace game {

// The generator's state; seeding sets it.
uint32_t RandomState();
void SeedRandom(uint32_t state);
// state = state x 22695477 + 1; the result is bits 16 to 30 of the new state (0 to 32767).
int16_t Rand();
// A uniform integer from 0 to n - 1: (Rand() x n) / 32768 with a 32-bit product.
int16_t random(int16_t n);
// Seeds from the time of day in seconds, truncated to 16 bits.
void randomize();

}  // namespace game
