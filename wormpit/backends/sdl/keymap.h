// Host keys by position (SDL scancode) to PC scan code set 1.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace pc {
// The set-1 make code (kExtended for 0E0h-prefixed keys, kKeyPause, kKeyPrintScreen), 0 if none.
uint16_t set1_code(SDL_Scancode scancode);
}  // namespace pc
