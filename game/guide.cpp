/*
 * Assembles the help page's content: the key bindings, the screen texts in both languages, and a
 * glyph callback. Guide fills one ProgramGuide by value from the caller's Korean strings, pairing
 * each with its catalog English through Said. HangulGlyph is only stored there, so the host
 * composes a syllable when it draws one.
 */
#include "game/guide.h"

#include <string>

#include "game/texts.h"
#include "wormpit/hangul/hangul.h"
#include "wormpit/hangul/johab.h"
#include "wormpit/pc/devices.h"
#include "wormpit/pc/scan_codes.h"

namespace game {

namespace {

using namespace pc::scan_codes;

// A syllable of the library's Hangul font, composed as the game's texts are drawn.
bool HangulGlyph(char32_t c, pc::WideGlyph& glyph) {
  const int32_t code = wormpit::JohabCode(c);
  // A two-byte Johab code has its top bit set; anything lower has no syllable to compose, and
  // glyph stays untouched.
  if (code < 0x8000) return false;
  uint8_t bytes[32];
  // Below the top bit lie three 5-bit fields: initial, medial and final.
  wormpit::HanCompose(static_cast<char>((code >> 10) & 0x1F), static_cast<char>((code >> 5) & 0x1F),
                      static_cast<char>(code & 0x1F), bytes);
  // Two bytes per row, left half first: 0x12 and 0x34 become 0x1234.
  for (int row = 0; row < 16; ++row) glyph[row] = static_cast<uint16_t>(bytes[2 * row] << 8 | bytes[2 * row + 1]);
  return true;
}

// "  KOREAN   ENGLISH": the text as the game draws it, and what it says.
pc::OverlayLine Said(const std::string& korean, const std::string& english) {
  std::string line = "  " + korean;
  // Score texts end in a blank; trimming keeps the gap before the English at three spaces.
  line.erase(line.find_last_not_of(' ') + 1);
  return {line + "   " + english};
}

}  // namespace

pc::ProgramGuide Guide(const ScreenTexts& t) {
  constexpr uint16_t E = pc::kExtended;
  pc::ProgramGuide guide;
  guide.controls = {
      {"blue", "up", E | kScanUp},    {"blue", "down", E | kScanDown}, {"blue", "left", E | kScanLeft},
      {"blue", "right", E | kScanRight}, {"red", "up", kScanW},       {"red", "down", kScanS},
      {"red", "left", kScanA},        {"red", "right", kScanD},        {"", "start", kScanEnter},
      {"", "leave", kScanEsc},
  };
  guide.lines = {
      {"The title screen", true},
      Said(t.question, EnglishText(t.question)),
      Said(std::string(t.alone) + " / " + t.together, EnglishText(t.alone) + " / " + EnglishText(t.together)),
      {"  another key switches between one and two players"},
      {"The score screen", true},
      Said(t.red_score_is, EnglishText(t.red_score_is)),
      Said(t.blue_score_is, EnglishText(t.blue_score_is)),
      {"  any key ends the program"},
  };
  guide.glyph = HangulGlyph;
  return guide;
}

}  // namespace game
