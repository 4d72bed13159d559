// The art text of the Hangul font.

#include "tools/fontgen/font_generator.h"

namespace fontgen {

namespace {

void AppendGlyph(std::string& out, const Glyph16& glyph, const std::string& title) {
  out += "// " + title + "\n";
  for (uint16_t row : glyph.rows) out += HexBytes(row, 2) + " // " + ArtRow(row, 16) + "\n";
}

}  // namespace

std::string HangulArt(const HangulFont& font) {
  std::string out =
      "// The built-in 16 x 16 Hangul set font, written by tools/fontgen (do not edit by hand):\n"
      "// two bytes a row, each row drawn beside it.\n"
      "// 8 initial-consonant sets of 20 glyphs, 4 vowel sets of 22, 4 final-consonant sets of 28;\n"
      "// glyph 0 of every set is the blank filler.\n";
  for (int set = 0; set < kInitialSets; ++set)
    for (int index = 0; index < kInitialGlyphs; ++index)
      AppendGlyph(out, font.initials[static_cast<size_t>(set)][static_cast<size_t>(index)],
                  "initial set " + std::to_string(set) + " glyph " + std::to_string(index) + " " +
                      kInitialNames[static_cast<size_t>(index)]);
  for (int set = 0; set < kVowelSets; ++set)
    for (int index = 0; index < kVowelGlyphs; ++index)
      AppendGlyph(out, font.vowels[static_cast<size_t>(set)][static_cast<size_t>(index)],
                  "vowel set " + std::to_string(set) + " glyph " + std::to_string(index) + " " +
                      kVowelNames[static_cast<size_t>(index)]);
  for (int set = 0; set < kFinalSets; ++set)
    for (int index = 0; index < kFinalGlyphs; ++index)
      AppendGlyph(out, font.finals[static_cast<size_t>(set)][static_cast<size_t>(index)],
                  "final set " + std::to_string(set) + " glyph " + std::to_string(index) + " " +
                      kFinalNames[static_cast<size_t>(index)]);
  return out;
}

}  // namespace fontgen
