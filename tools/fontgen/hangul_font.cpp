// The Hangul font as a whole: strokes, hand-drawn replacements, and the art text.
#include <sstream>

#include "tools/fontgen/font_generator.h"

namespace fontgen {

namespace {

// One line of a text with its number, for messages.
struct Line {
  int number;
  std::string text;
};

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back({number, line});
  }
  return lines;
}

bool Blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

Glyph16* FindGlyph(HangulFont& font, const std::string& region, int set, int index) {
  if (region == "initial" && set >= 0 && set < kInitialSets && index >= 1 && index < kInitialGlyphs)
    return &font.initials[static_cast<size_t>(set)][static_cast<size_t>(index)];
  if (region == "vowel" && set >= 0 && set < kVowelSets && index >= 1 && index < kVowelGlyphs)
    return &font.vowels[static_cast<size_t>(set)][static_cast<size_t>(index)];
  if (region == "final" && set >= 0 && set < kFinalSets && index >= 1 && index < kFinalGlyphs)
    return &font.finals[static_cast<size_t>(set)][static_cast<size_t>(index)];
  return nullptr;
}

void AppendGlyph(std::string& out, const Glyph16& glyph, const std::string& title) {
  out += "// " + title + "\n";
  for (uint16_t row : glyph.rows) out += HexBytes(row, 2) + " // " + ArtRow(row, 16) + "\n";
}

}  // namespace

bool ApplyHangulOverrides(const std::string& text, HangulFont& font, std::string& error) {
  const std::vector<Line> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& header = lines[i];
    if (Blank(header.text) || header.text[0] == '%') continue;
    std::istringstream fields(header.text);
    std::string region, rest;
    int set = -1, index = -1;
    fields >> region >> set >> index;
    Glyph16* glyph = fields ? FindGlyph(font, region, set, index) : nullptr;
    if (glyph == nullptr || (fields >> rest)) {
      error = "line " + std::to_string(header.number) + ": expected 'initial|vowel|final SET INDEX', got '" +
              header.text + "'";
      return false;
    }
    Glyph16 drawn;
    for (int row = 0; row < 16; ++row) {
      uint32_t bits = 0;
      if (i + 1 >= lines.size() || !ParseArtRow(lines[i + 1].text, 16, bits)) {
        error = "line " + std::to_string(i + 1 < lines.size() ? lines[i + 1].number : header.number) +
                ": expected a row of 16 '#' or '.'";
        return false;
      }
      ++i;
      drawn.rows[static_cast<size_t>(row)] = static_cast<uint16_t>(bits);
    }
    *glyph = drawn;
  }
  return true;
}

bool GenerateHangul(const std::string& source_dir, HangulFont& font, std::string& error) {
  font = DrawHangulFromStrokes();
  const std::string path = source_dir + "/hangul_overrides.txt";
  std::string text;
  if (!ReadTextFile(path, text, error)) return false;
  if (!ApplyHangulOverrides(text, font, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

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
