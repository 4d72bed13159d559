// The game: start-up with the title menu, the play loop, the game-over screen and the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/options.h"
#include "wormpit/runtime/session.h"

namespace game {

// How the game ends: thrown by End and by a start-up that fails, caught where the program
// began, so that the program-wide objects are destroyed on the way out.
struct ProgramExit {
  int status;
};

// Runs the whole program in a session: the program-wide objects, Start, Main, End.
// Returns the exit status.
int RunGame(pc::Session& session, const GameOptions& options = {});

// Buffers, sounds, map, palette, music, background, then the title menu; returns when the
// player starts with Enter (Esc ends the program).
void Start();
// The play loop; returns when Esc is held at a tick.
void Main();
// One tick; false when it ended at the Esc test (the picture not shown).
bool Tick(int32_t n);
// Both scores, a key, End.
[[noreturn]] void GameOver();
// Stops the music and the sound, frees the buffers and ends the program with status 0.
[[noreturn]] void End();

// The generator's seed for the game: `seed` when given, else the time of day.
void SetSeed(std::optional<uint32_t> seed);
void SeedGenerator();

}  // namespace game
