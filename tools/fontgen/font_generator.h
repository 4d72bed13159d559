// The generator of the built-in fonts: the Hangul set font drawn from strokes and the code
// page 437 Latin font from its hand-drawn source. Its output is the data the library
// compiles in (hangul/*_font.inc), each glyph row drawn beside its bytes.
#pragma once

#include <array>
#include <string>

#include "tools/fontgen/glyph.h"

namespace fontgen {

inline constexpr int kInitialSets = 8, kInitialGlyphs = 20;
inline constexpr int kVowelSets = 4, kVowelGlyphs = 22;
inline constexpr int kFinalSets = 4, kFinalGlyphs = 28;

// The three regions of the set font; glyph 0 of every set is the blank filler.
struct HangulFont {
  std::array<std::array<Glyph16, kInitialGlyphs>, kInitialSets> initials{};
  std::array<std::array<Glyph16, kVowelGlyphs>, kVowelSets> vowels{};
  std::array<std::array<Glyph16, kFinalGlyphs>, kFinalSets> finals{};
};

// Letter names by glyph index (index 0 is the filler, named "-").
extern const std::array<const char*, kInitialGlyphs> kInitialNames;
extern const std::array<const char*, kVowelGlyphs> kVowelNames;
extern const std::array<const char*, kFinalGlyphs> kFinalNames;

// Every glyph of every set, drawn from strokes.
HangulFont DrawHangulFromStrokes();

// The art text compiled into the library: 360 glyphs of 16 quoted rows, region by region.
std::string HangulArt(const HangulFont& font);

using LatinFont = std::array<Glyph8, 256>;

// Reads the hand-drawn Latin source (blocks of a header line "CODE" in hexadecimal followed
// by 8 art rows of 8 characters; '%' starts a comment line) and adds the box-drawing and
// block characters, which are drawn from their line table. Every code must be given once.
bool BuildLatin(const std::string& source_text, LatinFont& font, std::string& error);
bool GenerateLatin(const std::string& source_dir, LatinFont& font, std::string& error);

// The art text compiled into the library: 256 glyphs of 8 quoted rows.
std::string LatinArt(const LatinFont& font);

// Reads a whole file; false with `error` naming it.
bool ReadTextFile(const std::string& path, std::string& text, std::string& error);

}  // namespace fontgen
