// The program-wide objects. They are constructed in one fixed order, from one place, once the
// session is up, and destroyed in the reverse order through one path however the program ends:
// Base and Ru (the game's sprites), M (the mouse), Han (text), key (the keyboard handler),
// Pcx, Scr (the screen) and Spr. Every one derived from Screen sets mode 13h when
// constructed; Base, the first, keeps the mode the program started in and brings it back last.
#pragma once

#include <optional>

#include "wormpit/hangul/hangul.h"
#include "wormpit/input/key.h"
#include "wormpit/input/mouse.h"
#include "wormpit/sprite/sprite.h"
#include "wormpit/video/pcx.h"
#include "wormpit/video/screen.h"

namespace game {

extern std::optional<wormpit::Sprite> Base;  // background tiles, "rubase.kol"
extern std::optional<wormpit::Sprite> Ru;    // playfield and worm tiles, "ru.kol"
extern std::optional<wormpit::Mouse> M;
extern std::optional<wormpit::Hangul> Han;
extern std::optional<wormpit::Key> key;
extern std::optional<wormpit::Pcx256> Pcx;
extern std::optional<wormpit::Screen> Scr;
extern std::optional<wormpit::Sprite> Spr;

// Constructs them all, in order, and destroys them in reverse.
class ProgramObjects {
 public:
  ProgramObjects();
  ~ProgramObjects();
  ProgramObjects(const ProgramObjects&) = delete;
  ProgramObjects& operator=(const ProgramObjects&) = delete;
};

}  // namespace game
