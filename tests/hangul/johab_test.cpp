// UTF-8 to Johab: syllables, compatibility letters, ASCII, and what has no code.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "wormpit/hangul/hangul.h"
#include "wormpit/hangul/johab.h"

using namespace wormpit;

TEST(Johab, KnownCodes) {
  // A two-byte code is the top bit and three fields of five bits. 0x8861 splits into initial 2,
  // vowel 3 and final 1, where 1 is the filler for no final. ASCII from 1 to 0x7F maps to itself,
  // and -1 means no code, which includes code point 0.
  const struct {
    uint32_t code_point;
    int32_t johab;
  } cases[] = {
      {U'가', 0x8861}, {U'한', 0xD065}, {U'과', 0x89C1}, {U'글', 0x8B69}, {U'힣', 0xD3BD}, {U'ㄱ', 0x8841},
      {U'ㄸ', 0x9841}, {U'ㄳ', 0x8444}, {U'ㅀ', 0x8450}, {U'ㅎ', 0xD041}, {U'ㅏ', 0x8461}, {U'ㅣ', 0x87A1},
      {U'A', 0x41},    {U'\x01', 0x01}, {U'\x7F', 0x7F}, {0, -1},         {U'é', -1},      {U'ㆍ', -1},
  };
  for (const auto& c : cases) EXPECT_EQ(JohabCode(c.code_point), c.johab) << std::hex << c.code_point;
}

// Each compatibility letter is one letter alone: a consonant that can begin a syllable as an
// initial, a cluster as a final, a vowel as a vowel; the other fields are fillers.
TEST(Johab, CompatibilityLettersAreOneLetterWithFillers) {
  std::set<int32_t> codes;
  for (uint32_t cp = 0x3131; cp <= 0x3163; ++cp) {
    const int32_t code = JohabCode(cp);
    ASSERT_GE(code, 0x8000) << std::hex << cp;
    codes.insert(code);
    // The shift binds tighter than the mask. hantable turns each field into a glyph index and a
    // filler into 0: 0x8841 has the fields 2, 2 and 1, which leave only the initial.
    const int ini = hantable[0][code >> 10 & 31], vow = hantable[1][code >> 5 & 31], fin = hantable[2][code & 31];
    EXPECT_EQ((ini != 0) + (vow != 0) + (fin != 0), 1) << std::hex << cp;
    if (cp >= 0x314F) {
      EXPECT_EQ(vow, static_cast<int>(cp - 0x314F + 1)) << std::hex << cp;
    }
  }
  // 0x3131 to 0x3163 are 51 letters, so no two share a code.
  EXPECT_EQ(codes.size(), 51u);
  // The two nines come from different tables: one is a final, the other an initial.
  EXPECT_EQ(hantable[2][JohabCode(U'ㄺ') & 31], 9);
  EXPECT_EQ(hantable[0][JohabCode(U'ㅃ') >> 10 & 31], 9);
}

TEST(Johab, TextConvertsOrNamesWhatCannot) {
  std::string johab, error;
  ASSERT_TRUE(Utf8ToJohab("Score 한글 ㄱ!", johab, error)) << error;
  EXPECT_EQ(johab, "Score \xD0\x65\x8B\x69 \x88\x41!");

  const struct {
    // The text is a std::string because one case holds a zero byte, which would end a C string
    // early.
    std::string text, message;
  } bad[] = {
      {"ab\xC3\xA9", "character U+00E9 at byte 2 has no Johab code"},
      {std::string("a\0b", 3), "character U+0000 at byte 1 has no Johab code"},
      {"\xFF", "malformed UTF-8 at byte 0"},
      {"x\xEA\xB0", "malformed UTF-8 at byte 1"},           // cut short
      {"\xC0\x80", "malformed UTF-8 at byte 0"},            // overlong
      {"\xED\xA0\x80", "malformed UTF-8 at byte 0"},        // surrogate
      {"\xEA\x41\x80", "malformed UTF-8 at byte 0"},        // bad continuation
      {"\xF4\x90\x80\x80", "malformed UTF-8 at byte 0"},    // beyond U+10FFFF
      {"\xF0\x9F\x98\x80", "character U+1F600 at byte 0 has no Johab code"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(Utf8ToJohab(b.text, johab, error));
    // The offset names the first byte of the character that fails, not the byte at which decoding
    // stopped.
    EXPECT_EQ(error, b.message);
  }
}

TEST(Johab, ShownTextKeepsHangulBesideWhatTheFontLacks) {
  EXPECT_EQ(Utf8ToJohabShown("\xED\x95\x9C\xC3\xA9.kol"), "\xD0\x65?.kol");  // 한é.kol
  // One question mark replaces a whole character or a cut-short sequence, not each byte. The
  // literal is split because \xFFb would be read as a single hex escape.
  EXPECT_EQ(Utf8ToJohabShown("a\xFF" "b\xEA\xB0"), "a?b?");                 // stray and cut-short bytes
  EXPECT_EQ(Utf8ToJohabShown("\xF0\x9F\x98\x80x"), "?x");
}

TEST(Johab, LongNamesAreCutToTheirCellsKeepingTheirEnd) {
  const std::string han = "\xD0\x65";  // 한, two cells
  struct Case {
    std::string text;
    int cells;
    std::string start, middle;
  };
  for (const Case& c : {
           Case{"SHORT.KOL", 12, "SHORT.KOL", "SHORT.KOL"},
           Case{"MYSPRITES.KOL", 12, "MYSPRITES.KO", "MYSPRIT~.KOL"},
           Case{"a-picture-with-a-very-long-host-name.pcx", 12, "a-picture-wi", "a-pictu~.pcx"},
           Case{"no-extension-at-all", 12, "no-extension", "no-exte~-all"},
           Case{"name.a-long-extension", 10, "name.a-lon", "name.a~ion"},
           Case{".hidden-file-name", 10, ".hidden-fi", ".hidde~ame"},
           // A syllable is never split, at either side of the cut.
           Case{"ab" + han + han + han + han + ".kol", 10, "ab" + han + han + han + han, "ab" + han + "~.kol"},
           Case{"abcdefghijkl" + han, 10, "abcdefghij", "abcdef~l" + han},
           Case{"abcdef", 2, "ab", "ab"},
       }) {
    // JohabFit keeps the start; JohabFitMiddle puts a ~ before a kept end. MYSPRIT~.KOL is 7 + 1 +
    // 4 = 12 cells. A result may be narrower than asked: ab한~.kol takes 9 of 10, as another
    // syllable would make 11. At 2 cells both give the plain start.
    EXPECT_EQ(JohabFit(c.text, c.cells), c.start) << c.text;
    EXPECT_EQ(JohabFitMiddle(c.text, c.cells), c.middle) << c.text;
  }
}
