// Looking at a window the test opened through the SDL backend.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

// The window of this process with that title, or null.
inline SDL_Window* WindowTitled(const char* title) {
  for (Uint32 id = 1; id < 1000; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w && std::string(SDL_GetWindowTitle(w)) == title) return w;
  }
  return nullptr;
}

// The window's pixel at (x, y) as 0xRRGGBB.
inline uint32_t WindowRgbAt(SDL_Window* window, int x, int y) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  Uint8 r = 0, g = 0, b = 0;
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  SDL_GetRGB(*reinterpret_cast<const Uint32*>(p), s->format, &r, &g, &b);
  return static_cast<uint32_t>(r << 16 | g << 8 | b);
}
