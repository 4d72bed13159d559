// The built-in fonts: the compiled data is what the generator draws, the layout the text
// output relies on, components that never collide, and the sample sheets as committed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wormpit/hangul/hangul.h"
#include "wormpit/runtime/capture.h"
#include "tests/hangul/hangul_fixture.h"
#include "tools/fontgen/font_generator.h"
#include "tools/fontgen/sheets.h"

using namespace wormpit;

namespace {

const std::string kSourceDir = std::string(WORMPIT_SOURCE_DIR) + "/tools/fontgen";

// Uses EXPECT because a fatal gtest assertion cannot stand in a function that returns a value.
// After a failed read the test goes on with whatever text holds, but is already marked as failed.
std::string ReadOrFail(const std::string& path) {
  std::string text, error;
  EXPECT_TRUE(fontgen::ReadTextFile(path, text, error)) << error;
  return text;
}

bool Blank(const uint8_t* glyph, int bytes) {
  for (int i = 0; i < bytes; ++i)
    if (glyph[i] != 0) return false;
  return true;
}

}  // namespace

TEST(BuiltInFonts, CompiledDataIsWhatTheGeneratorDraws) {
  const fontgen::HangulFont hangul_font = fontgen::DrawHangulFromStrokes();
  fontgen::LatinFont latin_font;
  std::string error;
  ASSERT_TRUE(fontgen::GenerateLatin(kSourceDir, latin_font, error)) << error;
  // Compares the generated source text with the committed .inc file, so a change to the strokes or
  // the Latin sources fails here until the data is generated again.
  EXPECT_EQ(fontgen::HangulArt(hangul_font), ReadOrFail(std::string(WORMPIT_SOURCE_DIR) + "/wormpit/hangul/hangul_font.inc"))
      << "run wormpit-fontgen tools/fontgen hangul";
  EXPECT_EQ(fontgen::LatinArt(latin_font), ReadOrFail(std::string(WORMPIT_SOURCE_DIR) + "/wormpit/hangul/latin_font.inc"))
      << "run wormpit-fontgen tools/fontgen hangul";
  // Bit 7 of the first byte of a row is the glyph's leftmost pixel.
  const uint16_t row = hangul_font.initials[0][1].rows[2];
  // Row 2 of a glyph is its bytes 4 and 5, the high byte on the left: a row of 0x7FFE would be
  // stored as 0x7F, 0xFE.
  EXPECT_EQ(InitialGlyph(0, 1)[4], row >> 8);
  EXPECT_EQ(InitialGlyph(0, 1)[5], row & 0xFF);
}

TEST(BuiltInFonts, EveryGlyphOfEverySetIsDrawnInsideItsCell) {
  const struct {
    uint8_t* region;
    int sets, glyphs;
    const char* name;
  } regions[] = {{first, 8, 20, "initial"}, {mid, 4, 22, "vowel"}, {endtable, 4, 28, "final"}};
  for (const auto& r : regions) {
    for (int set = 0; set < r.sets; ++set) {
      for (int index = 0; index < r.glyphs; ++index) {
        // Sets follow each other without gaps, 32 bytes a glyph. Vowel set 2, glyph 1 is at (2 *
        // 22 + 1) * 32 = 1440, the same place VowelGlyph finds with its stride of 704.
        const uint8_t* glyph = r.region + (set * r.glyphs + index) * 32;
        const std::string what = std::string(r.name) + " set " + std::to_string(set) + " glyph " + std::to_string(index);
        // Index 0 stands for no letter and must be blank in each set; any other blank glyph would
        // make a letter vanish from the text.
        EXPECT_EQ(Blank(glyph, 32), index == 0) << what;
        // Rows 0 and 15 and columns 0 and 15 stay blank: the gap between cells.
        for (int i = 0; i < 16; ++i) {
          EXPECT_FALSE(HangulPixel(glyph, i, 0) || HangulPixel(glyph, i, 15)) << what;
          EXPECT_FALSE(HangulPixel(glyph, 0, i) || HangulPixel(glyph, 15, i)) << what;
        }
      }
    }
  }
  for (int code = 0; code < 256; ++code) {
    const uint8_t* glyph = english + code * 16;
    // Latin glyphs have 16-byte slots, but the built-in ones use only the upper 8 rows. Codes 0,
    // 32 and 255 are the blank ones.
    EXPECT_EQ(Blank(glyph, 8), code == 0 || code == 32 || code == 255) << code;
    EXPECT_TRUE(Blank(glyph + 8, 8)) << code;
  }
}

// No two components of any of the 11,172 syllables share a pixel or touch, side by side or
// corner to corner.
TEST(BuiltInFonts, ComponentsOfNoSyllableTouch) {
  // Looks at the 3 by 3 block around each ink pixel of a. Ink at (5, 5) touches ink at (6, 6) and
  // at (5, 5) itself, but not at (7, 5). The bounds check keeps the search inside the 16 by 16
  // cell.
  auto touch = [](const uint8_t* a, const uint8_t* b) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        if (!HangulPixel(a, x, y)) continue;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && nx < 16 && ny >= 0 && ny < 16 && HangulPixel(b, nx, ny)) return true;
          }
      }
    return false;
  };
  // A blank glyph in place of the final when there is none; it has no ink, so it touches nothing.
  static const uint8_t kNone[32] = {};
  std::vector<std::string> touching;
  for (int8_t ini = 1; ini <= 19; ++ini)
    for (int8_t vow = 1; vow <= 21; ++vow)
      for (int8_t fin = 0; fin <= 27; ++fin) {
        // The sets depend on the letters together, so components must be compared in the sets
        // chosen for this very syllable. Initials and vowels count from 1 and final 0 means none:
        // 19 * 21 * 28 = 11,172.
        const GlyphSets sets = SelectSets(ini, vow, fin);
        const uint8_t* i = InitialGlyph(sets.initial, ini);
        const uint8_t* v = VowelGlyph(sets.vowel, vow);
        const uint8_t* f = fin != 0 ? FinalGlyph(sets.final, fin) : kNone;
        if (touch(i, v) || touch(i, f) || touch(v, f))
          touching.push_back(std::to_string(ini) + "/" + std::to_string(vow) + "/" + std::to_string(fin));
      }
  // The message is built only when the check fails, so front() is never called on an empty list.
  EXPECT_TRUE(touching.empty()) << touching.size() << " syllables, the first " << touching.front();
}

using SheetTest = HangulTest;

// The sheets drawn now are the committed golden images; a changed glyph shows as a changed
// sheet, to be looked at and committed with the change.
TEST_F(SheetTest, SheetsMatchTheGoldenImages) {
  std::vector<fontgen::Sheet> sheets;
  std::string error;
  ASSERT_TRUE(fontgen::RenderSheets(*han_, kSourceDir, sheets, error)) << error;
  ASSERT_EQ(sheets.size(), 6u);
  for (const fontgen::Sheet& sheet : sheets) {
    const std::string golden = std::string(WORMPIT_SOURCE_DIR) + "/tests/hangul/golden/" + sheet.name + ".png";
    const std::string actual = std::string(WORMPIT_BINARY_DIR) + "/" + sheet.name + ".actual.png";
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(pc::read_png(golden, rgba, width, height, error)) << error;
    int differing = 0;
    // Pixels are compared only when the sizes agree, since both buffers are indexed with the
    // golden width. With other sizes differing stays 0, which is why same tests the sizes again.
    if (width == sheet.width && height == sheet.height) {
      for (size_t p = 0; p < static_cast<size_t>(width) * static_cast<size_t>(height); ++p)
        for (size_t c = 0; c < 3; ++c)
          if (rgba[p * 4 + c] != sheet.rgb[p * 3 + c]) {
            // A pixel counts once however many channels differ. The golden image has four bytes a
            // pixel and the sheet three, so pixel 10 starts at 40 and at 30; alpha is ignored.
            ++differing;
            break;
          }
    }
    const bool same = width == sheet.width && height == sheet.height && differing == 0;
    // Written to the build directory, so a failing run leaves the golden image as it was.
    if (!same) pc::write_png(actual, sheet.rgb.data(), sheet.width, sheet.height, 3, error);
    EXPECT_TRUE(same) << sheet.name << ": " << sheet.width << "x" << sheet.height << " drawn, " << width << "x"
                      << height << " golden, " << differing << " pixels differ; drawn sheet in " << actual
                      << " (wormpit-fontsheets tools/fontgen tests/hangul/golden writes all)";
  }
}
