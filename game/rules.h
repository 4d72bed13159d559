// The rules of a tick, one step each: random drops, steering and moving a worm, what the
// head's cell does, losing a life, contacts between the worms, and the item effects.
#pragma once

#include "game/state.h"

namespace game {

// Three independent chances: an obstacle (1 in 10), food (1 in 50), an item (1 in 200), each
// written on a drop position whatever the cell held.
void DropCells();

// Whether the worm moves this tick: it has lives and is not waiting.
bool IsActive(const Worm& w);
// Steers from the held keys (four tests in order, each on the direction the earlier left),
// then moves the head one step and each body segment onto the square the one before it left.
void SteerAndMove(Worm& w);
// A worm that is not active: while it has lives, one tick less to wait.
void CountDownWait(Worm& w);

// The cell under the head acts: food, an item, or anything else deadly. `item` is the
// worm's item effect.
void TestHead(Worm& w, void (*item)());
// Sound, one life less (not below 0), back on the start square with length 5, its part of
// row 12 emptied of obstacles, 10 ticks to wait.
void LoseLife(Worm& w);
// Two-player contacts: a head on the other's body, or both heads on one square.
void Contacts();

// The item effects (one of ten outcomes, drawn at random) for the worm that took it.
void BlueItem();
void RedItem();
void ItemEffect(Worm& w);

// Starts a sound effect (mixed into one already playing) and notes it for the trace.
void Play(uint8_t* block, const char* name);

}  // namespace game
