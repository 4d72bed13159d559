// What the game tells a player on the host's help page: its keys, and what its screens say in
// Korean and in English, with the library's Hangul glyphs for the host to draw the Korean in.
#pragma once

#include "wormpit/runtime/overlay.h"

namespace game {

// The Korean texts of the title and the score screens.
struct ScreenTexts {
  const char* question;
  const char* alone;
  const char* together;
  const char* red_score_is;
  const char* blue_score_is;
};

pc::ProgramGuide Guide(const ScreenTexts& texts);

}  // namespace game
