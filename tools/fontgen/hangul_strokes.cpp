// The Hangul set font drawn from strokes.
//
// Every letter is a few 1-pixel strokes drawn into a box; each glyph set gives its letters
// the box that leaves room for the other components of the syllables it is used in. The
// rows of a syllable with a final consonant are tight: initial rows 1-5, the horizontal
// vowel strokes rows 6-8, a blank row 9, the final rows 10-14.
#include <cstdlib>

#include "tools/fontgen/font_generator.h"

namespace fontgen {

const std::array<const char*, kInitialGlyphs> kInitialNames = {
    "-", "ㄱ", "ㄲ", "ㄴ", "ㄷ", "ㄸ", "ㄹ", "ㅁ", "ㅂ", "ㅃ", "ㅅ",
    "ㅆ", "ㅇ", "ㅈ", "ㅉ", "ㅊ", "ㅋ", "ㅌ", "ㅍ", "ㅎ"};
const std::array<const char*, kVowelGlyphs> kVowelNames = {
    "-", "ㅏ", "ㅐ", "ㅑ", "ㅒ", "ㅓ", "ㅔ", "ㅕ", "ㅖ", "ㅗ", "ㅘ",
    "ㅙ", "ㅚ", "ㅛ", "ㅜ", "ㅝ", "ㅞ", "ㅟ", "ㅠ", "ㅡ", "ㅢ", "ㅣ"};
const std::array<const char*, kFinalGlyphs> kFinalNames = {
    "-", "ㄱ", "ㄲ", "ㄳ", "ㄴ", "ㄵ", "ㄶ", "ㄷ", "ㄹ", "ㄺ", "ㄻ", "ㄼ", "ㄽ", "ㄾ",
    "ㄿ", "ㅀ", "ㅁ", "ㅂ", "ㅄ", "ㅅ", "ㅆ", "ㅇ", "ㅈ", "ㅊ", "ㅋ", "ㅌ", "ㅍ", "ㅎ"};

namespace {

// Inclusive pixel rectangle.
struct Box {
  int x0, y0, x1, y1;
  int Width() const { return x1 - x0 + 1; }
  int Height() const { return y1 - y0 + 1; }
};

class Pen {
 public:
  explicit Pen(Glyph16& glyph) : glyph_(glyph) {}

  void Dot(int x, int y) { glyph_.Set(x, y); }
  void HLine(int xa, int xb, int y) {
    for (int x = std::min(xa, xb); x <= std::max(xa, xb); ++x) Dot(x, y);
  }
  void VLine(int x, int ya, int yb) {
    for (int y = std::min(ya, yb); y <= std::max(ya, yb); ++y) Dot(x, y);
  }
  // Bresenham's line, both ends included.
  void Line(int xa, int ya, int xb, int yb) {
    const int dx = std::abs(xb - xa), dy = -std::abs(yb - ya);
    const int sx = xa < xb ? 1 : -1, sy = ya < yb ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      Dot(xa, ya);
      if (xa == xb && ya == yb) return;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        xa += sx;
      }
      if (e2 <= dx) {
        err += dx;
        ya += sy;
      }
    }
  }
  // The 1-pixel ring of the ellipse that fills the box: the pixels inside it with a
  // horizontal or vertical neighbour outside.
  void Ring(const Box& b) {
    const double cx = (b.x0 + b.x1 + 1) / 2.0, cy = (b.y0 + b.y1 + 1) / 2.0;
    const double rx = b.Width() / 2.0, ry = b.Height() / 2.0;
    auto inside = [&](int x, int y) {
      const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
      return u * u + v * v <= 1.0;
    };
    for (int y = b.y0; y <= b.y1; ++y)
      for (int x = b.x0; x <= b.x1; ++x)
        if (inside(x, y) && (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1)))
          Dot(x, y);
  }

 private:
  Glyph16& glyph_;
};

// ---- consonants --------------------------------------------------------------------------

enum Consonant { kNoLetter, kG, kN, kD, kR, kM, kB, kS, kNg, kJ, kC, kK, kT, kP, kH };

// A consonant glyph is one letter or two side by side (doubled letters, final clusters).
struct LetterPair {
  Consonant left = kNoLetter, right = kNoLetter;
};

constexpr std::array<LetterPair, kInitialGlyphs> kInitialLetters = {{
    {}, {kG}, {kG, kG}, {kN}, {kD}, {kD, kD}, {kR}, {kM}, {kB}, {kB, kB}, {kS},
    {kS, kS}, {kNg}, {kJ}, {kJ, kJ}, {kC}, {kK}, {kT}, {kP}, {kH}}};

constexpr std::array<LetterPair, kFinalGlyphs> kFinalLetters = {{
    {}, {kG}, {kG, kG}, {kG, kS}, {kN}, {kN, kJ}, {kN, kH}, {kD}, {kR}, {kR, kG},
    {kR, kM}, {kR, kB}, {kR, kS}, {kR, kT}, {kR, kP}, {kR, kH}, {kM}, {kB}, {kB, kS},
    {kS}, {kS, kS}, {kNg}, {kJ}, {kC}, {kK}, {kT}, {kP}, {kH}}};

// The two legs of ㅅ from an apex at the top middle of the box; an even width gets a flat
// apex of two pixels.
// In a tall box the right leg branches off the left one a little below the apex, as the
// letter is written.
void DrawSiot(Pen& pen, const Box& b, bool tall) {
  const int left_apex = b.x0 + (b.Width() - 1) / 2;
  const int right_apex = b.x0 + b.Width() / 2;
  pen.Line(left_apex, b.y0, b.x0, b.y1);
  if (tall && b.Width() % 2 == 1) {
    pen.Line(right_apex, b.y0 + b.Height() / 4, b.x1, b.y1);
  } else {
    pen.Line(right_apex, b.y0, b.x1, b.y1);
  }
}

// A box of at most `width` columns centred in `b`.
Box CentredNarrower(const Box& b, int width) {
  if (b.Width() <= width) return b;
  const int left = b.x0 + (b.Width() - width) / 2;
  return Box{left, b.y0, left + width - 1, b.y1};
}

// The short vertical mark on top of ㅊ and ㅎ, over the middle of the box.
void DrawTopMark(Pen& pen, const Box& b, int length) {
  const int left = b.x0 + (b.Width() - 1) / 2, right = b.x0 + b.Width() / 2;
  for (int x = left; x <= right; ++x) pen.VLine(x, b.y0, b.y0 + length - 1);
}

// `tall`: the box is much taller than wide (beside a vertical vowel, no final), where the
// leg of ㄱ and ㅋ bends down to the left as in handwriting.
void DrawConsonant(Pen& pen, Consonant letter, const Box& b, bool tall) {
  const int mid = b.y0 + (b.Height() - 1) / 2;
  switch (letter) {
    case kNoLetter:
      return;
    case kG:
    case kK: {
      pen.HLine(b.x0, b.x1, b.y0);
      if (tall) {
        const int knee = b.y0 + b.Height() / 2;
        pen.VLine(b.x1, b.y0, knee);
        pen.Line(b.x1, knee, b.x1 - b.Width() / 3, b.y1);
      } else {
        pen.VLine(b.x1, b.y0, b.y1);
      }
      if (letter == kK) pen.HLine(b.x0, b.x1 - 1, mid);
      return;
    }
    case kN:
      pen.VLine(b.x0, b.y0, b.y1);
      pen.HLine(b.x0, b.x1, b.y1);
      return;
    case kD:
    case kT:
      pen.HLine(b.x0, b.x1, b.y0);
      pen.VLine(b.x0, b.y0, b.y1);
      pen.HLine(b.x0, b.x1, b.y1);
      if (letter == kT) pen.HLine(b.x0, b.x1, mid);
      return;
    case kR:
      pen.HLine(b.x0, b.x1, b.y0);
      pen.VLine(b.x1, b.y0, mid);
      pen.HLine(b.x0, b.x1, mid);
      pen.VLine(b.x0, mid, b.y1);
      pen.HLine(b.x0, b.x1, b.y1);
      return;
    case kM:
      pen.HLine(b.x0, b.x1, b.y0);
      pen.HLine(b.x0, b.x1, b.y1);
      pen.VLine(b.x0, b.y0, b.y1);
      pen.VLine(b.x1, b.y0, b.y1);
      return;
    case kB: {
      const int bar = b.y0 + b.Height() / 2;
      pen.VLine(b.x0, b.y0, b.y1);
      pen.VLine(b.x1, b.y0, b.y1);
      pen.HLine(b.x0, b.x1, bar);
      pen.HLine(b.x0, b.x1, b.y1);
      return;
    }
    case kS:
      DrawSiot(pen, b, tall);
      return;
    case kNg:
      // Not much wider than tall, or it reads as a flat dash.
      pen.Ring(CentredNarrower(b, 2 * b.Height() - 3));
      return;
    case kJ:
      pen.HLine(b.x0, b.x1, b.y0);
      DrawSiot(pen, Box{b.x0, b.y0 + 1, b.x1, b.y1}, tall);
      return;
    case kC: {
      const int mark = b.Height() >= 9 ? 2 : 1;
      DrawTopMark(pen, b, mark);
      pen.HLine(b.x0, b.x1, b.y0 + mark);
      DrawSiot(pen, Box{b.x0, b.y0 + mark + 1, b.x1, b.y1}, tall);
      return;
    }
    case kP: {
      const int inset = b.Width() >= 7 ? 2 : 1;
      pen.HLine(b.x0, b.x1, b.y0);
      pen.HLine(b.x0, b.x1, b.y1);
      pen.VLine(b.x0 + inset, b.y0, b.y1);
      pen.VLine(b.x1 - inset, b.y0, b.y1);
      return;
    }
    case kH: {
      const int mark = b.Height() >= 9 ? 2 : 1;
      const Box h = b.Height() <= 6 ? CentredNarrower(b, 7) : b;
      DrawTopMark(pen, h, mark);
      pen.HLine(h.x0, h.x1, h.y0 + mark);
      const int inset = h.Width() >= 7 ? 1 : 0;
      pen.Ring(Box{h.x0 + inset, h.y0 + mark + 1, h.x1 - inset, h.y1});
      return;
    }
  }
}

// Two letters side by side: the halves are equally wide with one or two blank columns
// between them.
void DrawPair(Pen& pen, const LetterPair& pair, const Box& b, bool tall) {
  if (pair.right == kNoLetter) {
    DrawConsonant(pen, pair.left, b, tall);
    return;
  }
  const int gap = b.Width() % 2 == 1 ? 1 : 2;
  const int half = (b.Width() - gap) / 2;
  DrawConsonant(pen, pair.left, Box{b.x0, b.y0, b.x0 + half - 1, b.y1}, tall);
  DrawConsonant(pen, pair.right, Box{b.x1 - half + 1, b.y0, b.x1, b.y1}, tall);
}

// ---- vowels ------------------------------------------------------------------------------

// A vowel is a horizontal part under the initial, a vertical part beside it, or both.
enum Horizontal { kNoBar, kO, kYo, kU, kYu, kEu };
enum Vertical { kNoStem, kA, kAe, kYa, kYae, kEo, kE, kYeo, kYe, kI };
struct VowelParts {
  Horizontal horizontal = kNoBar;
  Vertical vertical = kNoStem;
};

constexpr std::array<VowelParts, kVowelGlyphs> kVowelParts = {{
    {},          {kNoBar, kA},  {kNoBar, kAe}, {kNoBar, kYa}, {kNoBar, kYae}, {kNoBar, kEo},
    {kNoBar, kE}, {kNoBar, kYeo}, {kNoBar, kYe}, {kO, kNoStem}, {kO, kA},      {kO, kAe},
    {kO, kI},     {kYo, kNoStem}, {kU, kNoStem}, {kU, kEo},     {kU, kE},      {kU, kI},
    {kYu, kNoStem}, {kEu, kNoStem}, {kEu, kI},   {kNoBar, kI}}};

// Rows of a vertical part: the stem and its one or two side strokes.
struct StemRows {
  int top, bottom, tick, upper_tick, lower_tick;
};

// Columns of a vertical part: `stem` the main stem, `second` the stem of ㅐ ㅔ (or -1),
// the side strokes from `tick_from` to `tick_to`.
struct StemColumns {
  int stem, second, tick_from, tick_to;
};

StemColumns VerticalColumns(Vertical v, bool beside_bar) {
  switch (v) {
    case kA:
    case kYa:
      return beside_bar ? StemColumns{11, -1, 12, 13} : StemColumns{10, -1, 11, 13};
    case kAe:
    case kYae:
      return beside_bar ? StemColumns{10, 14, 11, 12} : StemColumns{9, 13, 10, 11};
    case kEo:
    case kYeo:
      return beside_bar ? StemColumns{12, -1, 10, 11} : StemColumns{12, -1, 9, 11};
    case kE:
    case kYe:
      return beside_bar ? StemColumns{12, 14, 10, 11} : StemColumns{11, 14, 9, 10};
    case kI:
      return beside_bar ? StemColumns{12, -1, 0, -1} : StemColumns{11, -1, 0, -1};
    case kNoStem:
      break;
  }
  return {-1, -1, 0, -1};
}

void DrawVertical(Pen& pen, Vertical v, bool beside_bar, const StemRows& rows) {
  if (v == kNoStem) return;
  const StemColumns c = VerticalColumns(v, beside_bar);
  pen.VLine(c.stem, rows.top, rows.bottom);
  if (c.second >= 0) pen.VLine(c.second, rows.top, rows.bottom);
  if (c.tick_to < c.tick_from) return;
  const bool doubled = v == kYa || v == kYae || v == kYeo || v == kYe;
  if (doubled) {
    pen.HLine(c.tick_from, c.tick_to, rows.upper_tick);
    pen.HLine(c.tick_from, c.tick_to, rows.lower_tick);
  } else {
    pen.HLine(c.tick_from, c.tick_to, rows.tick);
  }
}

// The leftmost column of a vertical part, which bounds a bar beside it.
int VerticalLeft(Vertical v) {
  const StemColumns c = VerticalColumns(v, true);
  return c.tick_to >= c.tick_from ? std::min(c.stem, c.tick_from) : c.stem;
}

// Rows of a horizontal part.
struct BarRows {
  int bar, stem_top, stem_bottom;
};

void DrawHorizontal(Pen& pen, Horizontal h, int bar_from, int bar_to, const BarRows& rows) {
  if (h == kNoBar) return;
  pen.HLine(bar_from, bar_to, rows.bar);
  if (h == kEu) return;
  const int width = bar_to - bar_from + 1;
  if (h == kO || h == kU) {
    pen.VLine(bar_from + (width - 1) / 2, rows.stem_top, rows.stem_bottom);
  } else {
    const int inset = (width - 1) / 3;
    pen.VLine(bar_from + inset, rows.stem_top, rows.stem_bottom);
    pen.VLine(bar_to - inset, rows.stem_top, rows.stem_bottom);
  }
}

// Vowel set layouts. `open_above`: the initial is ㄱ or ㅋ (or none), whose open lower
// left lets the stems of ㅗ and ㅛ reach higher.
void DrawVowel(Pen& pen, int index, bool with_final, bool open_above) {
  const VowelParts parts = kVowelParts[static_cast<size_t>(index)];
  const bool mixed = parts.horizontal != kNoBar && parts.vertical != kNoStem;
  const bool rising = parts.horizontal == kO || parts.horizontal == kYo;

  // Vertical part.
  StemRows stem_rows = with_final ? StemRows{1, 8, 4, 3, 6} : StemRows{1, 14, 7, 5, 9};
  if (mixed && !with_final && !rising && parts.horizontal != kEu) stem_rows.tick = 10;  // ㅝ ㅞ: under the bar
  if (mixed && !with_final && rising) stem_rows.tick = 6;
  DrawVertical(pen, parts.vertical, mixed, stem_rows);

  // Horizontal part.
  BarRows bar_rows{};
  if (with_final) {
    if (rising)
      bar_rows = {8, open_above ? 6 : 7, 7};
    else if (parts.horizontal == kEu)
      bar_rows = {7, 0, -1};
    else
      bar_rows = {7, 8, 8};
  } else if (mixed) {
    if (rising)
      bar_rows = {11, open_above ? 8 : 9, 10};
    else if (parts.horizontal == kEu)
      bar_rows = {10, 0, -1};
    else
      bar_rows = {8, 9, 13};
  } else {
    if (rising)
      bar_rows = {12, open_above ? 9 : 10, 11};
    else if (parts.horizontal == kEu)
      bar_rows = {11, 0, -1};
    else
      bar_rows = {8, 9, 13};
  }
  const int bar_to = mixed ? VerticalLeft(parts.vertical) - 2 : 13;
  DrawHorizontal(pen, parts.horizontal, 1, bar_to, bar_rows);
}

// ---- set geometry ------------------------------------------------------------------------

// The box of the initial consonant in each initial set.
constexpr std::array<Box, kInitialSets> kInitialBoxes = {{
    {1, 2, 7, 11},  // 0: vertical vowel, no final
    {3, 1, 11, 8},  // 1: ㅗ ㅛ ㅡ, no final
    {3, 1, 11, 6},  // 2: ㅜ ㅠ, no final
    {1, 1, 8, 7},   // 3: ㅘ ㅙ ㅚ ㅢ, no final
    {1, 1, 8, 6},   // 4: ㅝ ㅞ ㅟ, no final
    {1, 1, 7, 5},   // 5: vertical vowel, final
    {3, 1, 11, 5},  // 6: horizontal vowel, final
    {1, 1, 8, 5},   // 7: mixed vowel, final
}};

// The box of the final consonant in each final set.
constexpr std::array<Box, kFinalSets> kFinalBoxes = {{
    {2, 10, 12, 14},  // 0: ㅏ ㅑ ㅘ
    {2, 10, 12, 14},  // 1: ㅓ ㅕ ㅚ ㅝ ㅟ ㅢ ㅣ
    {1, 10, 13, 14},  // 2: ㅐ ㅒ ㅔ ㅖ ㅙ ㅞ
    {2, 10, 12, 14},  // 3: ㅗ ㅛ ㅜ ㅠ ㅡ
}};

// A letter's own box inside its set's box: round and square letters are not drawn taller
// than they are wide, and the legs of ㄱ ㅋ ㅅ ㅈ ㅊ reach one row lower beside a tall vowel.
Box LetterBox(const LetterPair& pair, int set) {
  Box b = kInitialBoxes[static_cast<size_t>(set)];
  if (set != 0) return b;
  switch (pair.left) {
    case kG:
    case kK:
    case kS:
    case kJ:
    case kC:
      b.y1 += 1;
      break;
    case kNg:
    case kM:
      b.y0 += 1;
      b.y1 -= 1;
      break;
    default:
      break;
  }
  return b;
}

}  // namespace

HangulFont DrawHangulFromStrokes() {
  HangulFont font;
  for (int set = 0; set < kInitialSets; ++set) {
    for (int index = 1; index < kInitialGlyphs; ++index) {
      const LetterPair pair = kInitialLetters[static_cast<size_t>(index)];
      Pen pen(font.initials[static_cast<size_t>(set)][static_cast<size_t>(index)]);
      DrawPair(pen, pair, LetterBox(pair, set), set == 0);
    }
  }
  for (int set = 0; set < kVowelSets; ++set) {
    for (int index = 1; index < kVowelGlyphs; ++index) {
      Pen pen(font.vowels[static_cast<size_t>(set)][static_cast<size_t>(index)]);
      DrawVowel(pen, index, set >= 2, set % 2 == 0);
    }
  }
  for (int set = 0; set < kFinalSets; ++set) {
    for (int index = 1; index < kFinalGlyphs; ++index) {
      Pen pen(font.finals[static_cast<size_t>(set)][static_cast<size_t>(index)]);
      DrawPair(pen, kFinalLetters[static_cast<size_t>(index)], kFinalBoxes[static_cast<size_t>(set)], false);
    }
  }
  return font;
}

}  // namespace fontgen
