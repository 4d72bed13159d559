// The keyboard: a handler on vector 9 that keeps a table of held keys, the last key pressed
// and the BIOS modifier and lock flags, passing every keystroke on to the system's routine;
// and a character table between ASCII characters and scan codes for text input.
#pragma once

#include <atomic>
#include <cstdint>

#include "wormpit/pc/pc.h"

namespace wormpit {

// Indexed by scan code (set 1): 1 while the key is held.
extern std::atomic<uint8_t> scan[128];
// Indexed by scan code: set to 1 at each new press, never cleared by the handler.
extern std::atomic<uint8_t> asc[128];
// Scan code of the latest new key press (not a repeat); programs set it to 0 and wait.
extern std::atomic<uint8_t> keyValue;

// Mirrors of the BIOS keyboard flag word, refreshed after every keystroke. Most hold the
// masked bit rather than 1: test them for non-zero.
extern std::atomic<int16_t> SHIFT_L, SHIFT_R, SHIFT;
extern std::atomic<int16_t> CTRL, CTRL_L, CTRL_R;
extern std::atomic<int16_t> ALT, ALT_L, ALT_R;
extern std::atomic<int16_t> CAPS, NUM, SCROLL, INS;

// The handler that held vector 9 before ours.
extern pc::Isr old_vector;

// Pairs (character, scan code), searched from the start: a key's first pair gives its plain
// character, its second pair the shifted one. Ends with the pair (0, 0).
extern const uint8_t codeConvTable[98][2];

// The handler on vector 9; never called directly.
void KeyBoard();
// Clears `scan` and `asc`, saves vector 9 and puts `KeyBoard` there.
void SetInterrupt();
// Puts the saved handler back on vector 9.
void ResetInterrupt();

// Installs the handler for as long as it lives; the program has one, `key`.
class Key {
 public:
  Key();
  ~Key();
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
};

// Set (1) or clear (any other value) a lock bit of the BIOS flag word. Only the flag word
// changes: the indicator lights stay, and the variables follow at the next keystroke.
void CapsLock(int8_t set);
void NumLock(int8_t set);
void ScrollLock(int8_t set);
void Ins(int8_t set);

// The scan code of the first pair holding character c; 0 if there is none.
uint8_t Asc2Scan(int8_t c);
// The character of a key with the current Shift state, upper case when `cap` is 1;
// 0 when the key has no such character or it is a control character.
uint8_t Scan2Asc(int8_t code, int8_t cap);

}  // namespace wormpit
