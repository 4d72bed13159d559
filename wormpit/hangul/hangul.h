// Korean and Latin text drawn into screen pages from the built-in bitmap fonts (or font files
// of the same layout).
//
// A text is a Johab string: zero-terminated bytes in which 0x00 to 0x7F is one Latin
// character and a byte of 0x80 or more starts a two-byte Hangul syllable. A syllable is
// composed at draw time from an initial-consonant, a vowel and a final-consonant glyph, each
// taken from the shape variant (set) that fits the syllable's other letters.
//
// All state is program-wide: every Hangul object draws the same way, into `hangulScr`.
// Drawing is clipped to the page: pixels of a glyph that fall outside it are skipped.
#pragma once

#include <cstdint>

#include "wormpit/video/screen.h"

namespace wormpit {

// ---- glyph stores ----------------------------------------------------------------------------

inline constexpr int kHangulFontSize = 11520;
inline constexpr int kLatinFontSize = 4096;
// Region sizes of the Hangul store: 8 initial sets of 20 glyphs, 4 vowel sets of 22,
// 4 final sets of 28, 32 bytes a glyph.
inline constexpr int kInitialRegionSize = 5120;
inline constexpr int kVowelRegionSize = 2816;
inline constexpr int kFinalRegionSize = 3584;

// The Hangul set font: 32 bytes a glyph, 16 rows of 2 bytes, bit 7 the leftmost pixel.
extern uint8_t hangul[kHangulFontSize];
// The three regions: glyph i of set s is at first + s x 640 + i x 32, mid + s x 704 + i x 32,
// endtable + s x 896 + i x 32.
extern uint8_t* first;
extern uint8_t* mid;
extern uint8_t* endtable;
// The Latin font: 256 glyphs of 16 bytes (one a row), glyph n at 16 x n.
extern uint8_t english[kLatinFontSize];

// Glyph index by 5-bit Johab field: row 0 initial, row 1 vowel, row 2 final (0: nothing).
extern const int8_t hantable[3][32];
// Initial set by vowel index without and with a final; final set by vowel index.
extern const int8_t cho_tb_no[22];
extern const int8_t cho_tb_yes[22];
extern const int8_t jong_tb[22];

// The glyph sets of a syllable's initial, vowel and final glyphs, chosen by its glyph indices.
struct GlyphSets {
  int8_t initial, vowel, final;
};
GlyphSets SelectSets(int8_t ini, int8_t vow, int8_t fin);

// ---- program-wide state -------------------------------------------------------------------

// Pixels added to x and y after each Hangul syllable and each Latin character.
extern int16_t hanDx, hanDy, engDx, engDy;
// Cell sizes of the fonts in use (set by HanFont and EngFont).
extern int16_t xHsize, yHsize, xEsize, yEsize;
// The page all glyphs are drawn into.
extern uint8_t* hangulScr;
// Work buffers: the syllable being composed and the Latin glyph being drawn.
extern uint8_t han_mem[32];
extern uint8_t eng_mem[16];

// ---- the Hangul class ---------------------------------------------------------------------------

class Hangul : public wormpit::Screen {
 public:
  // Sets mode 13h through the Screen base, then Init().
  Hangul();
  // A hook for the constructor; does nothing.
  void Init();
  // Later text goes to page `scr`.
  void Screen(uint8_t* scr);
  // Load a font file over the built-in glyphs. Names the library knows ("han16x16.fnt",
  // "eng8x16.fnt", ...; exact and case-sensitive) also set the advance and cell size.
  // A missing file prints "Font file not found" and changes nothing.
  void HanFont(const char* font);
  void EngFont(const char* font);
  void SetHMove(int16_t dx, int16_t dy);
  void SetEMove(int16_t dx, int16_t dy);
  // Draws the Johab string with its first cell's top-left pixel at (x, y) in colour `color`
  // with effect f (1 inverse, 2 outline, 3 shadow, other values plain); afterwards
  // (crntX, crntY) is the position after the last character.
  void Out(const char* st, int16_t x, int16_t y, char color, int16_t f);
  // Draws one Latin character; advances (crntX, crntY) without setting them first.
  void Out(char ch, int16_t x, int16_t y, char color, int16_t f);

  // Edits the Latin text in `in` in place on the screen, its first cell at (x, y): arrows,
  // Home, End, Delete and Backspace edit, typed characters are inserted (letters in upper
  // case; the first one typed replaces the whole text), Enter accepts (0), Esc or the right
  // mouse button cancels (-1) and puts the old text back. The text grows to len + 1
  // characters (len at most 126), so `in` holds at least len + 2 bytes. The cursor bar lies
  // `cur` rows below y; the area erased behind the text starts `del` rows below y.
  int16_t In(char* in, int16_t len, int16_t x, int16_t y, char charColor, char backColor, char cur, char del);
};

// ---- drawing functions -------------------------------------------------------------------------

// Composes the syllable of three 5-bit Johab fields into a 32-byte glyph from the glyph store.
void HanCompose(char cho, char jung, char jong, uint8_t glyph[32]);
// Composes the syllable of three 5-bit Johab fields in han_mem and draws it.
void HanPutXy(char cho, char jung, char jong, int16_t x, int16_t y, char color, int16_t f);
// Draws Latin glyph ch (0 to 255) through eng_mem.
void EngPutXy(char ch, int16_t x, int16_t y, char color, int16_t f);
// Draw a 32-byte (16 x 16) or 16-byte (8 x 16) glyph bitmap in the low 8 bits of `color`;
// clear bits leave the page as it was. Each advances (crntX, crntY) by its font's advance.
void PutFont16(const uint8_t* f, int16_t x, int16_t y, unsigned color);
void PutFont8(const uint8_t* buf, int16_t x, int16_t y, unsigned color);
// dest[i] |= src[i] for lens bytes.
void OrImage(const uint8_t* src, uint8_t* dest, int16_t lens);
// The effects, in place on a glyph of `chars` bytes (16 Latin, 32 Hangul): the complement;
// the ring of pixels left, right, above and below the glyph; the pixels right of and below it.
// OutLine and Shadow work on glyphs of at most 32 bytes and leave larger ones alone.
void Inverse(uint8_t* dest, int16_t chars);
void OutLine(uint8_t* dest, int16_t chars);
void Shadow(uint8_t* dest, int16_t chars);

}  // namespace wormpit
