// The 8 x 8 code page 437 font: hand-drawn glyphs from the source file, and the shades,
// box-drawing and block characters (B0 to DF) drawn from their line table, so that lines
// meet exactly across neighbouring cells.
#include <sstream>

#include "tools/fontgen/font_generator.h"

namespace fontgen {

namespace {

constexpr int kFirstDrawn = 0xB0, kLastDrawn = 0xDF;

// Line styles of the four arms of a box-drawing character.
enum Style { kNo = 0, kSingle = 1, kDouble = 2 };
struct Arms {
  Style up, down, left, right;
};

// B3 to DA in code order.
constexpr Arms kBoxArms[] = {
    {kSingle, kSingle, kNo, kNo},          // B3 │
    {kSingle, kSingle, kSingle, kNo},      // B4 ┤
    {kSingle, kSingle, kDouble, kNo},      // B5 ╡
    {kDouble, kDouble, kSingle, kNo},      // B6 ╢
    {kNo, kDouble, kSingle, kNo},          // B7 ╖
    {kNo, kSingle, kDouble, kNo},          // B8 ╕
    {kDouble, kDouble, kDouble, kNo},      // B9 ╣
    {kDouble, kDouble, kNo, kNo},          // BA ║
    {kNo, kDouble, kDouble, kNo},          // BB ╗
    {kDouble, kNo, kDouble, kNo},          // BC ╝
    {kDouble, kNo, kSingle, kNo},          // BD ╜
    {kSingle, kNo, kDouble, kNo},          // BE ╛
    {kNo, kSingle, kSingle, kNo},          // BF ┐
    {kSingle, kNo, kNo, kSingle},          // C0 └
    {kSingle, kNo, kSingle, kSingle},      // C1 ┴
    {kNo, kSingle, kSingle, kSingle},      // C2 ┬
    {kSingle, kSingle, kNo, kSingle},      // C3 ├
    {kNo, kNo, kSingle, kSingle},          // C4 ─
    {kSingle, kSingle, kSingle, kSingle},  // C5 ┼
    {kSingle, kSingle, kNo, kDouble},      // C6 ╞
    {kDouble, kDouble, kNo, kSingle},      // C7 ╟
    {kDouble, kNo, kNo, kDouble},          // C8 ╚
    {kNo, kDouble, kNo, kDouble},          // C9 ╔
    {kDouble, kNo, kDouble, kDouble},      // CA ╩
    {kNo, kDouble, kDouble, kDouble},      // CB ╦
    {kDouble, kDouble, kNo, kDouble},      // CC ╠
    {kNo, kNo, kDouble, kDouble},          // CD ═
    {kDouble, kDouble, kDouble, kDouble},  // CE ╬
    {kSingle, kNo, kDouble, kDouble},      // CF ╧
    {kDouble, kNo, kSingle, kSingle},      // D0 ╨
    {kNo, kSingle, kDouble, kDouble},      // D1 ╤
    {kNo, kDouble, kSingle, kSingle},      // D2 ╥
    {kDouble, kNo, kNo, kSingle},          // D3 ╙
    {kSingle, kNo, kNo, kDouble},          // D4 ╘
    {kNo, kSingle, kNo, kDouble},          // D5 ╒
    {kNo, kDouble, kNo, kSingle},          // D6 ╓
    {kDouble, kDouble, kSingle, kSingle},  // D7 ╫
    {kSingle, kSingle, kDouble, kDouble},  // D8 ╪
    {kSingle, kNo, kSingle, kNo},          // D9 ┘
    {kNo, kSingle, kNo, kSingle},          // DA ┌
};

// The single line runs through row and column 3, a double line through rows and columns
// 2 and 4.
constexpr int kCentre = 3, kNear = 2, kFar = 4, kLast = 7;

void HLine(Glyph8& g, int y, int x0, int x1) {
  for (int x = x0; x <= x1; ++x) g.Set(x, y);
}
void VLine(Glyph8& g, int x, int y0, int y1) {
  for (int y = y0; y <= y1; ++y) g.Set(x, y);
}

// One axis single or absent, the other single: every line meets the centre.
// One axis double, the other single: the single line reaches the double line's far rail.
// Both double: each rail turns at the first rail across its way, so neighbouring arms form
// corners and the rails never cross.
Glyph8 DrawBox(const Arms& a) {
  Glyph8 g;
  const bool horizontal_double = a.left == kDouble || a.right == kDouble;
  const bool vertical_double = a.up == kDouble || a.down == kDouble;
  const bool vertical = a.up != kNo || a.down != kNo;
  const bool horizontal = a.left != kNo || a.right != kNo;

  if (!horizontal_double && !vertical_double) {
    if (a.left) HLine(g, kCentre, 0, kCentre);
    if (a.right) HLine(g, kCentre, kCentre, kLast);
    if (a.up) VLine(g, kCentre, 0, kCentre);
    if (a.down) VLine(g, kCentre, kCentre, kLast);
    return g;
  }
  if (horizontal_double && !vertical_double) {
    for (int rail : {kNear, kFar}) {
      if (a.left) HLine(g, rail, 0, kCentre);
      if (a.right) HLine(g, rail, kCentre, kLast);
    }
    if (a.up) VLine(g, kCentre, 0, a.down ? kLast : kFar);
    if (a.down) VLine(g, kCentre, a.up ? 0 : kNear, kLast);
    return g;
  }
  if (vertical_double && !horizontal_double) {
    for (int rail : {kNear, kFar}) {
      if (a.up) VLine(g, rail, 0, kCentre);
      if (a.down) VLine(g, rail, kCentre, kLast);
    }
    if (a.left) HLine(g, kCentre, 0, a.right ? kLast : kFar);
    if (a.right) HLine(g, kCentre, a.left ? 0 : kNear, kLast);
    return g;
  }
  // Both double. A rail of the left arm on the upper (lower) side stops at the near column
  // when the up (down) arm is there; else it runs on into the right arm, or turns at the far
  // column when there is none.
  auto rail_span = [](bool side_arm, bool this_arm, bool other_arm, bool cross, int edge, int near_col,
                      int far_col, int& from, int& to) {
    if (!this_arm) return false;
    from = edge;
    if (side_arm)
      to = near_col;
    else if (other_arm)
      to = edge == 0 ? kLast : 0;
    else
      to = cross ? far_col : near_col;
    return true;
  };
  int from = 0, to = 0;
  for (int side = 0; side < 2; ++side) {
    const int row = side == 0 ? kNear : kFar;
    const bool side_arm = side == 0 ? a.up : a.down;
    if (rail_span(side_arm, a.left, a.right, vertical, 0, kNear, kFar, from, to))
      HLine(g, row, std::min(from, to), std::max(from, to));
    if (rail_span(side_arm, a.right, a.left, vertical, kLast, kFar, kNear, from, to))
      HLine(g, row, std::min(from, to), std::max(from, to));
    const int col = side == 0 ? kNear : kFar;
    const bool col_side_arm = side == 0 ? a.left : a.right;
    if (rail_span(col_side_arm, a.up, a.down, horizontal, 0, kNear, kFar, from, to))
      VLine(g, col, std::min(from, to), std::max(from, to));
    if (rail_span(col_side_arm, a.down, a.up, horizontal, kLast, kFar, kNear, from, to))
      VLine(g, col, std::min(from, to), std::max(from, to));
  }
  return g;
}

// Light, medium and dark shade: a quarter, a half and three quarters of the pixels.
Glyph8 DrawShade(int level) {
  Glyph8 g;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int phase = (x + 2 * (y % 2)) % 4;
      const bool ink = level == 0 ? phase == 0 : level == 1 ? (x + y) % 2 == 0 : phase != 2;
      if (ink) g.Set(x, y);
    }
  return g;
}

Glyph8 DrawBlock(int x0, int y0, int x1, int y1) {
  Glyph8 g;
  for (int y = y0; y <= y1; ++y) HLine(g, y, x0, x1);
  return g;
}

Glyph8 DrawnGlyph(int code) {
  if (code <= 0xB2) return DrawShade(code - 0xB0);
  if (code <= 0xDA) return DrawBox(kBoxArms[code - 0xB3]);
  switch (code) {
    case 0xDB: return DrawBlock(0, 0, 7, 7);
    case 0xDC: return DrawBlock(0, 4, 7, 7);
    case 0xDD: return DrawBlock(0, 0, 3, 7);
    case 0xDE: return DrawBlock(4, 0, 7, 7);
    default: return DrawBlock(0, 0, 7, 3);
  }
}

}  // namespace

bool BuildLatin(const std::string& source_text, LatinFont& font, std::string& error) {
  std::array<bool, 256> given{};
  std::istringstream in(source_text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '%') continue;
    size_t used = 0;
    int code = -1;
    try {
      code = std::stoi(line, &used, 16);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != line.size() || line.size() != 2 || code < 0 || code > 255) {
      error = "line " + std::to_string(number) + ": expected a character code of two hexadecimal digits, got '" +
              line + "'";
      return false;
    }
    if (given[static_cast<size_t>(code)] || (code >= kFirstDrawn && code <= kLastDrawn)) {
      error = "line " + std::to_string(number) + ": character " + line + " given twice or drawn by the generator";
      return false;
    }
    given[static_cast<size_t>(code)] = true;
    Glyph8 glyph;
    for (int row = 0; row < 8; ++row) {
      uint32_t bits = 0;
      ++number;
      if (!std::getline(in, line) || !ParseArtRow(line, 8, bits)) {
        error = "line " + std::to_string(number) + ": expected a row of 8 '#' or '.'";
        return false;
      }
      glyph.rows[static_cast<size_t>(row)] = static_cast<uint8_t>(bits);
    }
    font[static_cast<size_t>(code)] = glyph;
  }
  for (int code = kFirstDrawn; code <= kLastDrawn; ++code) {
    font[static_cast<size_t>(code)] = DrawnGlyph(code);
    given[static_cast<size_t>(code)] = true;
  }
  for (int code = 0; code < 256; ++code) {
    if (!given[static_cast<size_t>(code)]) {
      error = "character " + std::to_string(code) + " is missing";
      return false;
    }
  }
  return true;
}

bool GenerateLatin(const std::string& source_dir, LatinFont& font, std::string& error) {
  const std::string path = source_dir + "/latin8x8.txt";
  std::string text;
  if (!ReadTextFile(path, text, error)) return false;
  if (!BuildLatin(text, font, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

std::string LatinArt(const LatinFont& font) {
  std::string out =
      "// The built-in 8 x 8 code page 437 font, written by tools/fontgen (do not edit by hand):\n"
      "// 16 bytes a glyph, rows 0 to 7 drawn beside them, rows 8 to 15 zero.\n";
  for (int code = 0; code < 256; ++code) {
    out += "// character " + std::to_string(code) + "\n";
    for (uint8_t row : font[static_cast<size_t>(code)].rows) out += HexBytes(row, 1) + " // " + ArtRow(row, 8) + "\n";
    out += "0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,\n";
  }
  return out;
}

}  // namespace fontgen
