#include "game/objects.h"

namespace game {

std::optional<Sprite> Base;
std::optional<Sprite> Ru;
std::optional<Hangul> Han;
std::optional<Key> key;
std::optional<Screen> Scr;
std::optional<Sprite> Spr;

namespace {

void DestroyAll() {
  Spr.reset();
  Scr.reset();
  key.reset();
  Han.reset();
  Ru.reset();
  Base.reset();
}

}  // namespace

ProgramObjects::ProgramObjects() {
  try {
    Base.emplace("rubase.kol");
    Ru.emplace("ru.kol");
    Han.emplace();
    hangulScr = currentScr;
    key.emplace();
    Scr.emplace(0x13);
    Spr.emplace();
  } catch (...) {
    DestroyAll();
    throw;
  }
}

ProgramObjects::~ProgramObjects() { DestroyAll(); }

}  // namespace game
