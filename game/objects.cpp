/*
 * Owns the program-wide objects as optionals, so that their construction waits for ProgramObjects
 * instead of running at static initialisation.
 */
#include "game/objects.h"

using namespace wormpit;

namespace game {

std::optional<Sprite> Base;
std::optional<Sprite> Ru;
std::optional<Mouse> M;
std::optional<Hangul> Han;
std::optional<Key> key;
std::optional<Pcx256> Pcx;
std::optional<Screen> Scr;
std::optional<Sprite> Spr;

namespace {

void DestroyAll() {
  Spr.reset();
  Scr.reset();
  Pcx.reset();
  key.reset();
  Han.reset();
  M.reset();
  Ru.reset();
  Base.reset();
}

}  // namespace

ProgramObjects::ProgramObjects() {
  // A constructor that throws never gets its destructor run, so the objects already built must be
  // released here before the exception travels on.
  try {
    Base.emplace("rubase.kol");
    Ru.emplace("ru.kol");
    M.emplace();
    mouseScr = currentScr;
    Han.emplace();
    hangulScr = currentScr;
    key.emplace();
    Pcx.emplace();
    Scr.emplace(0x13);
    Spr.emplace();
  } catch (...) {
    DestroyAll();
    throw;
  }
}

ProgramObjects::~ProgramObjects() { DestroyAll(); }

}  // namespace game
