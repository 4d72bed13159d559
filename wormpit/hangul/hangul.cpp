#include "wormpit/hangul/hangul.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "wormpit/pc/files.h"

namespace wormpit {

// ---- tables --------------------------------------------------------------------------------

const int8_t hantable[3][32] = {
    {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 6, 7, 8, 9, 10, 11, 0, 0, 12, 13, 14, 15, 16, 17, 0, 0, 18, 19, 20, 21, 0, 0},
    {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 0, 0},
};

// Sets 0 to 4 serve initials in syllables without a final, sets 5 to 7 in the next table those
// with one. Entry 0 covers a syllable with no vowel.
const int8_t cho_tb_no[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 3, 3, 1, 2, 4, 4, 4, 2, 1, 3, 0};
const int8_t cho_tb_yes[22] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7, 7, 7, 6, 6, 7, 7, 7, 6, 6, 7, 5};
const int8_t jong_tb[22] = {0, 0, 2, 0, 2, 1, 2, 1, 2, 3, 0, 2, 1, 3, 3, 1, 2, 1, 3, 3, 1, 1};

// ---- state ---------------------------------------------------------------------------------

uint8_t* first = hangul;
uint8_t* mid = hangul + kInitialRegionSize;
uint8_t* endtable = hangul + kInitialRegionSize + kVowelRegionSize;

int16_t hanDx = 16, hanDy = 0;
int16_t engDx = 8, engDy = 0;
int16_t xHsize = 16, yHsize = 16;
int16_t xEsize = 8, yEsize = 8;
uint8_t* hangulScr = nullptr;
uint8_t han_mem[32];
uint8_t eng_mem[16];

namespace {

// Each set is its glyph count times 32 bytes: 20, 22 and 28 glyphs, index 0 included.
constexpr int kInitialSetSize = 640, kVowelSetSize = 704, kFinalSetSize = 896, kGlyphSize = 32;

// For each glyph byte, the eight pixels it covers as a mask of 0xFF bytes in memory order
// (bit 7, the leftmost pixel, in the byte at the lowest address).
struct InkMasks {
  uint64_t of[256];
};
constexpr InkMasks MakeInkMasks() {
  InkMasks masks{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int c = 0; c < 8; ++c) {
      if ((bits & (0x80 >> c)) == 0) continue;
      // Pixel c is the byte at address c of the 64-bit word.
      const int shift = std::endian::native == std::endian::little ? 8 * c : 8 * (7 - c);
      masks.of[bits] |= uint64_t{0xFF} << shift;
    }
  }
  return masks;
}
constexpr InkMasks kInkMasks = MakeInkMasks();

// Sets the ink pixels of one glyph byte, all eight on the page, eight pixels at a time; `ink`
// is the colour in every byte.
void PutByte(uint8_t bits, uint8_t* pixels, uint64_t ink) {
  if (bits == 0) return;
  const uint64_t mask = kInkMasks.of[bits];
  uint64_t under;
  std::memcpy(&under, pixels, 8);
  const uint64_t inked = (under & ~mask) | (ink & mask);
  std::memcpy(pixels, &inked, 8);
}

// Sets the ink pixels of a glyph of 16 rows of `count` bytes (bit 7 of each byte leftmost)
// on the text page; pixels outside the page are skipped. Whether a byte's eight pixels all
// lie on the page is decided once for its column of rows, whose rows then go by a pointer
// step, the page looked up once.
void PutGlyph(const uint8_t* bytes, int count, int x, int y, uint8_t color) {
  const int top = std::max(0, -y), bottom = std::min(16, kScreenHeight - y);
  if (top >= bottom) return;
  const uint64_t ink = 0x0101010101010101u * color;
  uint8_t* const firstRow = hangulScr + (y + top) * kScreenWidth;
  for (int b = 0; b < count; ++b) {
    const int left = x + 8 * b;
    const uint8_t* bits = bytes + top * count + b;
    uint8_t* row = firstRow;
    if (left >= 0 && left + 8 <= kScreenWidth) {
      for (int r = top; r < bottom; ++r, bits += count, row += kScreenWidth) PutByte(*bits, row + left, ink);
      continue;
    }
    for (int r = top; r < bottom; ++r, bits += count, row += kScreenWidth) {
      for (int c = 0; c < 8; ++c) {
        const int px = left + c;
        if ((*bits & (0x80 >> c)) != 0 && px >= 0 && px < kScreenWidth) row[px] = color;
      }
    }
  }
}

void ApplyEffect(uint8_t* glyph, int16_t chars, int16_t f) {
  if (f == 1) Inverse(glyph, chars);
  else if (f == 2) OutLine(glyph, chars);
  else if (f == 3) Shadow(glyph, chars);
}

// Opens a font file; a missing one prints the library's message.
std::FILE* OpenFont(const char* font) {
  std::FILE* file = pc::open_file(font, "rb");
  if (file == nullptr) std::fputs("Font file not found\n", stdout);
  return file;
}

// Reads the file over the regions, one read each, in order, and closes it; a file shorter
// than the layout fills what it holds and the rest keeps its glyphs.
struct Region {
  uint8_t* start;
  size_t size;
};
void ReadRegions(std::FILE* file, std::initializer_list<Region> regions) {
  for (const Region& region : regions)
    if (std::fread(region.start, 1, region.size, file) < region.size) break;
  std::fclose(file);
}

}  // namespace

// For 한 the indices are 19, 1 and 4: with a final present the initial set is cho_tb_yes[1] = 5,
// the vowel set 1 + 2 = 3 and the final set jong_tb[1] = 0.
GlyphSets SelectSets(int8_t ini, int8_t vow, int8_t fin) {
  GlyphSets sets;
  sets.initial = fin != 0 ? cho_tb_yes[vow] : cho_tb_no[vow];
  // ㄱ and ㅋ (or no initial) leave room under them for the vowel's stem.
  sets.vowel = static_cast<int8_t>((ini == 0 || ini == 1 || ini == 16 ? 0 : 1) + (fin != 0 ? 2 : 0));
  sets.final = jong_tb[vow];
  return sets;
}

// ---- Hangul ----------------------------------------------------------------------------------

Hangul::Hangul() : wormpit::Screen(0x13) { Init(); }

void Hangul::Init() {}

void Hangul::Screen(uint8_t* scr) { hangulScr = scr; }

void Hangul::SetHMove(int16_t dx, int16_t dy) {
  hanDx = dx;
  hanDy = dy;
}

void Hangul::SetEMove(int16_t dx, int16_t dy) {
  engDx = dx;
  engDy = dy;
}

void Hangul::HanFont(const char* font) {
  std::FILE* file = OpenFont(font);
  if (file == nullptr) return;
  // The whole string is compared, so a name with a directory in front still loads its glyphs but
  // leaves advance and cell size as they were.
  if (std::strcmp(font, "han16x16.fnt") == 0) {
    SetHMove(16, 0);
    xHsize = 16;
    yHsize = 16;
  } else if (std::strcmp(font, "han12x12.fnt") == 0) {
    // The 12 x 12 font keeps 16 x 16 cells and only advances by 12.
    SetHMove(12, 0);
    xHsize = 16;
    yHsize = 16;
  }
  // The file holds the initials, vowels and finals in this order, 5120 + 2816 + 3584 = 11520
  // bytes. ReadRegions also closes it.
  ReadRegions(file, {{first, kInitialRegionSize}, {mid, kVowelRegionSize}, {endtable, kFinalRegionSize}});
}

void Hangul::EngFont(const char* font) {
  struct KnownFont {
    const char* name;
    int16_t advance, width, height;
  };
  // The advance may differ from the size in the name: the 5 x 12 font moves 6 pixels per
  // character.
  static const KnownFont kKnown[] = {
      {"eng8x16.fnt", 8, 8, 16}, {"eng5x12.fnt", 6, 6, 12}, {"eng4x5.fnt", 5, 5, 5},
      {"eng8x8.fnt", 8, 8, 8},   {"eng8x14.fnt", 8, 8, 14},
  };
  std::FILE* file = OpenFont(font);
  if (file == nullptr) return;
  for (const KnownFont& known : kKnown) {
    if (std::strcmp(font, known.name) == 0) {
      SetEMove(known.advance, 0);
      xEsize = known.width;
      yEsize = known.height;
      break;
    }
  }
  ReadRegions(file, {{english, kLatinFontSize}});
}

void Hangul::Out(const char* st, int16_t x, int16_t y, char color, int16_t f) {
  // PutFont8 and PutFont16 add to crntX and crntY the same advances this loop adds to x and y, so
  // both end just after the last character.
  crntX = x;
  crntY = y;
  const size_t length = std::strlen(st);
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = static_cast<uint8_t>(st[i]);
    if (c <= 0x7F) {
      EngPutXy(static_cast<char>(c), x, y, color, f);
      x = static_cast<int16_t>(x + engDx);
      y = static_cast<int16_t>(y + engDy);
    } else {
      // The second byte; for a string ending in a lead byte, the terminating zero.
      ++i;
      const uint8_t d = static_cast<uint8_t>(st[i]);
      // The lead byte is the high half: 0xD0 0x65 gives 0xD065, whose fields are 20, 3 and 5.
      // Masking with 0x1F drops the top bit, which only marks a syllable.
      const int code = c * 256 + d;
      HanPutXy(static_cast<char>((code >> 10) & 0x1F), static_cast<char>((code >> 5) & 0x1F),
               static_cast<char>(code & 0x1F), x, y, color, f);
      x = static_cast<int16_t>(x + hanDx);
      y = static_cast<int16_t>(y + hanDy);
    }
  }
}

void Hangul::Out(char ch, int16_t x, int16_t y, char color, int16_t f) { EngPutXy(ch, x, y, color, f); }

// ---- drawing functions -------------------------------------------------------------------------

void HanCompose(char cho, char jung, char jong, uint8_t glyph[32]) {
  // Only the five bits of each field index the table.
  const int8_t ini = hantable[0][static_cast<uint8_t>(cho) & 0x1F];
  const int8_t vow = hantable[1][static_cast<uint8_t>(jung) & 0x1F];
  const int8_t fin = hantable[2][static_cast<uint8_t>(jong) & 0x1F];
  const GlyphSets sets = SelectSets(ini, vow, fin);
  if (ini != 0)
    std::memcpy(glyph, first + sets.initial * kInitialSetSize + ini * kGlyphSize, kGlyphSize);
  else
    std::memset(glyph, 0, kGlyphSize);
  if (vow != 0) OrImage(mid + sets.vowel * kVowelSetSize + vow * kGlyphSize, glyph, kGlyphSize);
  if (fin != 0) OrImage(endtable + sets.final * kFinalSetSize + fin * kGlyphSize, glyph, kGlyphSize);
}

void HanPutXy(char cho, char jung, char jong, int16_t x, int16_t y, char color, int16_t f) {
  HanCompose(cho, jung, jong, han_mem);
  ApplyEffect(han_mem, kGlyphSize, f);
  PutFont16(han_mem, x, y, static_cast<uint8_t>(color));
}

void EngPutXy(char ch, int16_t x, int16_t y, char color, int16_t f) {
  // The unsigned cast keeps characters from 0x80 up at glyphs 128 to 255 where char is signed.
  // Working on a copy keeps effects out of the font itself.
  std::memcpy(eng_mem, english + static_cast<uint8_t>(ch) * 16, sizeof eng_mem);
  ApplyEffect(eng_mem, sizeof eng_mem, f);
  PutFont8(eng_mem, x, y, static_cast<uint8_t>(color));
}

void PutFont16(const uint8_t* f, int16_t x, int16_t y, unsigned color) {
  PutGlyph(f, 2, x, y, static_cast<uint8_t>(color));
  crntX = static_cast<int16_t>(crntX + hanDx);
  crntY = static_cast<int16_t>(crntY + hanDy);
}

void PutFont8(const uint8_t* buf, int16_t x, int16_t y, unsigned color) {
  PutGlyph(buf, 1, x, y, static_cast<uint8_t>(color));
  crntX = static_cast<int16_t>(crntX + engDx);
  crntY = static_cast<int16_t>(crntY + engDy);
}

void OrImage(const uint8_t* src, uint8_t* dest, int16_t lens) {
  for (int i = 0; i < lens; ++i) dest[i] |= src[i];
}

void Inverse(uint8_t* dest, int16_t chars) {
  // The complement covers the whole cell, so clear pixels around the letter become ink.
  for (int i = 0; i < chars; ++i) dest[i] = static_cast<uint8_t>(~dest[i]);
}

// Shifts stay within a byte: a pixel never crosses from the left half of a Hangul row into
// the right half.
void OutLine(uint8_t* dest, int16_t chars) {
  if (chars < 0 || chars > 32) return;
  uint8_t t[32];
  // Bytes per row, 1 for Latin and 2 for Hangul, and so also the distance to the row above or
  // below.
  const int w = chars / 16;
  std::memcpy(t, dest, static_cast<size_t>(chars));
  // Neighbours come from the untouched copy t; reading dest would spread the ring further with
  // each step. A row 0x18 becomes 0x3C here.
  for (int i = 0; i < chars; ++i) dest[i] = static_cast<uint8_t>(dest[i] | (t[i] >> 1) | (t[i] << 1));
  for (int i = 0; i < chars - w; ++i) dest[i + w] |= t[i];
  for (int i = w; i < chars; ++i) dest[i - w] |= t[i];
  // dest contains every pixel of t by now, so XOR removes just the glyph: 0x3C becomes 0x24,
  // unless a row above or below added more.
  for (int i = 0; i < chars; ++i) dest[i] ^= t[i];
}

void Shadow(uint8_t* dest, int16_t chars) {
  if (chars < 0 || chars > 32) return;
  uint8_t t[32];
  const int w = chars / 16;
  std::memcpy(t, dest, static_cast<size_t>(chars));
  // Only the right shift is taken, and below only the downward copy, so 0x18 becomes 0x1C and,
  // after the XOR, 0x04.
  for (int i = 0; i < chars; ++i) dest[i] = static_cast<uint8_t>(dest[i] | (t[i] >> 1));
  for (int i = 0; i < chars - w; ++i) dest[i + w] |= t[i];
  for (int i = 0; i < chars; ++i) dest[i] ^= t[i];
}

}  // namespace wormpit
