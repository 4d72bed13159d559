// The builder's text sources and the files it writes where the library has no writer:
// palette table, tile art, map grid, sound recipes, instrument bank, VOC files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools/assetbuild/bank_source.h"
#include "tools/assetbuild/map_source.h"
#include "tools/assetbuild/palette_source.h"
#include "tools/assetbuild/sound_source.h"
#include "tools/assetbuild/tile_source.h"
#include "tools/assetbuild/voc_file.h"

namespace {

using assets::BuildError;
using assets::SourceText;
using Bytes = std::vector<unsigned char>;

// The message of the fault `parse` reports, or "no error".
template <typename Parse>
std::string Fault(Parse parse) {
  // Only BuildError is turned into a message. Any other exception passes through and fails the
  // test that called.
  try {
    parse();
  } catch (const BuildError& e) {
    // The text is copied into the returned string here, because the pointer from what() is valid
    // only while the exception object exists.
    return e.what();
  }
  return "no error";
}

// The text needs to occur somewhere in the message, so a case can leave out the file and line
// prefix. A statement that throws nothing yields "no error", which lacks the expected text and
// fails. The do-while wrapper makes the macro one statement, so it still works as the body of an
// unbraced if.
#define EXPECT_FAULT(statement, text)                                        \
  do {                                                                       \
    const std::string fault_ = Fault([&] { statement; });                    \
    EXPECT_NE(fault_.find(text), std::string::npos) << "got: " << fault_;    \
  } while (0)

// A palette of 256 entries: black, two named colours and ramps to fill the rest.
const char kPalette[] =
    "0 0 0 0 black\n"
    "1 63 0 0 red\n"
    "2 0 63 0 green\n"
    "ramp 3 255 0 0 10 63 63 63 fill\n";

}  // namespace

// ---- palette ----

TEST(PaletteSourceTest, EntriesRampsAndCubes) {
  // The four lines cover all 256 entries without overlap: 0, the ramp 1 to 3, the cube's 2 x 2 x 2
  // = 8 entries 4 to 11, and the ramp 12 to 255. Changing one range means moving its neighbours.
  const assets::PaletteTable p = assets::parse_palette(SourceText(
      "p.txt", "0 1 2 3 first\nramp 1 3 0 0 0 60 30 0 r\ncube 4 2 c\nramp 12 255 5 5 5 6 6 6 rest\n"));
  EXPECT_EQ(p.rgb[0], 1);
  EXPECT_EQ(p.rgb[2], 3);
  // Bytes 3 to 11 are entries 1 to 3. A ramp includes both its ends, so the middle entry is
  // halfway: (30, 15, 0).
  EXPECT_EQ(std::vector<uint8_t>(p.rgb.begin() + 3, p.rgb.begin() + 12),
            (std::vector<uint8_t>{0, 0, 0, 30, 15, 0, 60, 30, 0}));
  // The cube: blue changes fastest; entry 4 + 0b101 is (63, 0, 63).
  EXPECT_EQ(std::vector<uint8_t>(p.rgb.begin() + 27, p.rgb.begin() + 30), (std::vector<uint8_t>{63, 0, 63}));
  EXPECT_EQ(p.find("first"), 0);
  // Steps within a ramp are counted from 0, so r.2 is entry 1 + 2 = 3.
  EXPECT_EQ(p.find("r.2"), 3);
  // The three indices are the digits of an offset in base 2: 4 + 1*4 + 0*2 + 1 = 9.
  EXPECT_EQ(p.find("c.1.0.1"), 9);
  // A plain number also works as a name, even where the entry was only filled by a ramp.
  EXPECT_EQ(p.find("143"), 143);
  EXPECT_EQ(p.find("nothing"), -1);
}

TEST(PaletteSourceTest, EveryEntryExactlyOnce) {
  // With several entries absent, the lowest one is named.
  EXPECT_FAULT(assets::parse_palette(SourceText("p.txt", "0 0 0 0 a\n")), "p.txt: entry 1 is not given");
  EXPECT_FAULT(assets::parse_palette(SourceText("p.txt", std::string(kPalette) + "7 1 1 1 again\n")),
               "p.txt:5: entry 7 is already given on line 4");
  EXPECT_FAULT(assets::parse_palette(SourceText("p.txt", "0 0 64 0 a\n")), "'64' is outside 0 to 63");
  EXPECT_FAULT(assets::parse_palette(SourceText("p.txt", "0 0 0 0 a\n1 0 0 0 a\n")), "the name 'a' is already used");
}

// ---- tile art ----

TEST(TileSourceTest, LegendsMapCharactersToEntries) {
  const assets::PaletteTable palette = assets::parse_palette(SourceText("p.txt", kPalette));
  // The second legend redefines only r, and g keeps the entry 2 it got from the first, so legends
  // add up rather than start afresh. Entries can be given by number or by palette name, and the
  // text after a frame's number becomes its description.
  const std::vector<assets::TileFrame> frames = assets::parse_tiles(
      SourceText("t.txt",
                 "legend\n  . 0\n  r red\n  g green\nframe 0  a red cross\n.r.\nrrr\n.r.\n"
                 "legend\n  r 7\nframe 1\nrg\n"),
      palette);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].description, "a red cross");
  EXPECT_EQ(frames[0].width, 3);
  EXPECT_EQ(frames[0].height, 3);
  // Pixels are stored row by row from the top, one palette entry each.
  EXPECT_EQ(frames[0].pixels, (std::vector<uint8_t>{0, 1, 0, 1, 1, 1, 0, 1, 0}));
  // A later legend changes a character for the frames after it.
  EXPECT_EQ(frames[1].pixels, (std::vector<uint8_t>{7, 2}));
}

TEST(TileSourceTest, Faults) {
  const assets::PaletteTable palette = assets::parse_palette(SourceText("p.txt", kPalette));
  const auto parse = [&](const std::string& text) { assets::parse_tiles(SourceText("t.txt", text), palette); };
  EXPECT_FAULT(parse("legend\n . 0\nframe 1\n..\n"), "t.txt:3: frame 1 out of order: expected frame 0");
  EXPECT_FAULT(parse("legend\n . 0\nframe 0\n..\n...\n"), "t.txt:5: row is 3 wide, frame 0 is 2");
  EXPECT_FAULT(parse("legend\n . 0\nframe 0\n.x\n"), "'x' is not in the legend");
  EXPECT_FAULT(parse("legend\n . blue\n"), "'blue' is not a palette entry");
  // A frame without rows is an error even when a complete frame follows it.
  EXPECT_FAULT(parse("legend\n . 0\nframe 0\nframe 1\n..\n"), "frame 0 has no rows");
  EXPECT_FAULT(parse("legend\n . 0\n"), "no frames");
}

// ---- map ----

namespace {

std::string MapText(const std::string& first_row) {
  std::string text = "legend\n  . 0\n  = 12\ngrid\n" + first_row + "\n";
  // Counting starts at 1 because first_row is already row 0.
  for (int r = 1; r < assets::kMapRows; ++r) text += std::string(assets::kMapColumns, '.') + "\n";
  return text;
}

}  // namespace

TEST(MapSourceTest, GridAndFile) {
  std::string first = std::string(assets::kMapColumns, '.');
  first[3] = '=';
  const assets::MapGrid grid = assets::parse_map(SourceText("m.txt", MapText(first)));
  EXPECT_EQ(grid.cells[3], 12);
  // The grid has 40 * 25 = 1000 cells and one of them holds 12.
  EXPECT_EQ(std::count(grid.cells.begin(), grid.cells.end(), 0), 999);
  const Bytes file = assets::map_file_bytes(grid);
  ASSERT_EQ(file.size(), 1004u);
  // The header is two 16-bit numbers, low byte first: 40 columns, then 25 rows. The 1000 cells
  // follow, one byte each, which gives the size of 1004.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{40, 0, 25, 0}));
  EXPECT_EQ(file[4 + 3], 12);
}

TEST(MapSourceTest, Faults) {
  EXPECT_FAULT(assets::parse_map(SourceText("m.txt", MapText(std::string(39, '.')))),
               "m.txt:5: a row must be 40 characters");
  // This row has the full 40 characters, so it passes the width check and the unknown character is
  // what gets reported.
  EXPECT_FAULT(assets::parse_map(SourceText("m.txt", MapText(std::string(39, '.') + "x"))), "'x' is not in the legend");
  EXPECT_FAULT(assets::parse_map(SourceText("m.txt", "legend\n . 0\ngrid\n" + std::string(40, '.') + "\n")),
               "the grid has 1 rows, not 25");
  // The range is checked while the legend is read, so this text needs no grid.
  EXPECT_FAULT(assets::parse_map(SourceText("m.txt", "legend\n . 200\n")), "'200' is outside 0 to 127");
}

// ---- sounds ----

TEST(SoundSourceTest, RecipesRenderToTheirLengthAndPeak) {
  // One layer of each kind is mixed, with gliding values (1000>2000), a delayed start and limited
  // lengths, so the length and peak checks cover the sum of the layers and not a single tone.
  const assets::SoundRecipe recipe = assets::parse_sound(SourceText(
      "s.txt", "duration 0.25\npeak 0.5\nseed 4\ntone freq 1000>2000 decay 0.1\nnoise at 0.1 for 0.05 centre 2000 width 900\n"
               "voice for 0.2 pitch 200 formants 700/90 1200>1100/100\n"));
  const std::vector<uint8_t> samples = assets::synthesize(recipe, 8192);
  // 0.25 seconds at 8192 samples a second is 2048 samples.
  ASSERT_EQ(samples.size(), 2048u);
  int loudest = 0;
  // Samples are unsigned bytes with silence at 128, so loudness is the distance from 128 in either
  // direction. Full scale is 128 steps, and a peak of 0.5 gives 64.
  for (uint8_t s : samples) loudest = std::max(loudest, std::abs(static_cast<int>(s) - 128));
  EXPECT_EQ(loudest, 64);  // 0.5 of full scale
  // It starts from rest (an attack) and ends at rest (the release).
  EXPECT_EQ(samples.front(), 128);
  EXPECT_EQ(samples.back(), 128);
  EXPECT_EQ(assets::synthesize(recipe, 8192), samples);  // the same recipe, the same samples
}

TEST(SoundSourceTest, Faults) {
  const auto parse = [](const std::string& text) { assets::parse_sound(SourceText("s.txt", text)); };
  EXPECT_FAULT(parse("duration 2\ntone freq 100\n"), "s.txt:1: a sound lasts 0.1 to 1.5 seconds");
  EXPECT_FAULT(parse("duration 1\ntone amp 1\n"), "a tone needs freq");
  EXPECT_FAULT(parse("duration 1\ntone freq 100 width 3\n"), "'width' does not belong to a tone layer");
  EXPECT_FAULT(parse("duration 1\nvoice pitch 100\n"), "a voice needs formants");
  EXPECT_FAULT(parse("duration 1\ntone freq 100>0\n"), "every point must be above 0");
  // A start equal to the duration is already too late, since no sample would be left for the
  // layer.
  EXPECT_FAULT(parse("duration 1\ntone at 1 freq 100\n"), "a layer starts after the end of the sound");
  EXPECT_FAULT(parse("duration 1\n"), "no layers");
  EXPECT_FAULT(parse("loudness 3\n"), "'loudness' is not a sound setting or layer");
}

// ---- VOC files ----

TEST(VocFileTest, OneBlockOfUnpackedSamples) {
  const std::vector<uint8_t> samples = {128, 200, 50, 128};
  const Bytes file = assets::voc_file_bytes(samples, 8192);
  // The parts are a 26-byte file header, a 6-byte block header, the samples and one terminating
  // byte.
  ASSERT_EQ(file.size(), 26u + 6 + samples.size() + 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), 19), "Creative Voice File");
  EXPECT_EQ(file[19], 0x1A);
  EXPECT_EQ(file[20] | file[21] << 8, 26);       // first block
  EXPECT_EQ(file[22] | file[23] << 8, 0x010A);   // version
  // In the VOC format this word is the complement of the version plus 0x1234, in 16 bits: 0xFEF5 +
  // 0x1234 gives 0x1129. A changed version needs a new check word.
  EXPECT_EQ(file[24] | file[25] << 8, 0x1129);   // check word
  // Block type 1, then a three-byte length of 6, which counts the rate byte, the packing byte and
  // the 4 samples. 134 is the rate byte and the last 0 means unpacked 8-bit samples.
  EXPECT_EQ(Bytes(file.begin() + 26, file.begin() + 32), (Bytes{1, 6, 0, 0, 134, 0}));  // 8,192 Hz
  EXPECT_EQ(Bytes(file.begin() + 32, file.end() - 1), Bytes(samples.begin(), samples.end()));
  EXPECT_EQ(file.back(), 0);  // terminator
}

TEST(VocFileTest, RateBytesAndLimits) {
  EXPECT_EQ(assets::voc_rate_byte(8192), 134);
  // The rate byte is 256 - 1000000 / rate. For 11025 the quotient is about 90.7, and 165 results
  // only when it is rounded to 91; cutting it to 90 would give 166.
  EXPECT_EQ(assets::voc_rate_byte(11025), 165);
  EXPECT_THROW(assets::voc_file_bytes({}, 8192), BuildError);
  // These two sizes lie on either side of the limit: 63993 samples are the most a file takes, and
  // one more is refused, as is an empty sound.
  EXPECT_NO_THROW(assets::voc_file_bytes(std::vector<uint8_t>(63993, 128), 8192));
  EXPECT_THROW(assets::voc_file_bytes(std::vector<uint8_t>(63994, 128), 8192), BuildError);
}

// ---- instrument bank ----

TEST(BankSourceTest, NamesSortedForTheSearchAndTimbresInOrder) {
  // The source is deliberately out of alphabetical order and in mixed case. The last instrument is
  // a drum on voice 10 and gives only a mod operator, which is accepted there.
  const std::vector<assets::BankInstrument> bank = assets::parse_bank(SourceText(
      "b.txt",
      "instrument zither\n  mod mult=3 fb=5 ar=15 tl=20 ws=2\n  car sl=7 eg=1 ksr=1 ws=1\n"
      "instrument Bass\n  mod fm=0\n  car\n"
      "instrument hat drum 10\n  mod dr=9\n"));
  ASSERT_EQ(bank.size(), 3u);
  EXPECT_EQ(bank[0].name, "ZITHER");
  const std::array<uint8_t, 28>& z = bank[0].timbre;
  EXPECT_EQ(z[1], 3);    // mult
  EXPECT_EQ(z[2], 5);    // feedback
  EXPECT_EQ(z[3], 15);   // attack
  EXPECT_EQ(z[8], 20);   // attenuation
  EXPECT_EQ(z[12], 1);   // frequency modulation unless told otherwise
  // The modulator's parameters fill bytes 0 to 12 and the carrier's bytes 13 to 25 in the same
  // order; the two waveforms come last, at 26 and 27.
  EXPECT_EQ(z[13 + 4], 7);
  EXPECT_EQ(z[13 + 5], 1);
  EXPECT_EQ(z[13 + 11], 1);
  EXPECT_EQ(z[26], 2);
  EXPECT_EQ(z[27], 1);
  EXPECT_EQ(bank[1].timbre[12], 0);
  EXPECT_EQ(bank[2].drum_voice, 10);

  const Bytes file = assets::bank_file_bytes(bank);
  // A 20-byte header is followed by a 12-byte name record and a 30-byte timbre record for each
  // instrument.
  ASSERT_EQ(file.size(), 20u + 3 * 12 + 3 * 30);
  EXPECT_EQ(file[8] | file[9] << 8, 3);
  // Only the low two bytes of each offset are read, which is enough for a file of 146 bytes.
  const uint32_t list = file[12] | file[13] << 8, data = file[16] | file[17] << 8;
  // Name records are sorted, while timbres stay in source order. The index in each record joins
  // them: BASS comes first but points to timbre 1, and ZITHER comes last but points to timbre 0.
  const char* order[] = {"BASS", "HAT", "ZITHER"};
  for (int i = 0; i < 3; ++i) {
    const unsigned char* record = &file[list + 12 * i];
    EXPECT_STREQ(reinterpret_cast<const char*>(record + 3), order[i]);
    const int index = record[0] | record[1] << 8;
    EXPECT_EQ(bank[index].name, order[i]);
    // The 28 timbre bytes start after two leading bytes in each 30-byte record.
    EXPECT_TRUE(std::equal(bank[index].timbre.begin(), bank[index].timbre.end(), &file[data + 30 * index + 2]));
  }
}

TEST(BankSourceTest, Faults) {
  const auto parse = [](const std::string& text) { assets::parse_bank(SourceText("b.txt", text)); };
  EXPECT_FAULT(parse("instrument ninechars\n"), "b.txt:1: 'ninechars' is longer than 8 characters");
  // Names are compared after conversion to capitals, so a and A collide.
  EXPECT_FAULT(parse("instrument a\n mod\n car\ninstrument A\n"), "instrument 'A' is given twice");
  EXPECT_FAULT(parse("instrument a\n mod\n car fb=3\n"), "'fb' belongs to the modulator");
  EXPECT_FAULT(parse("instrument a\n mod ar=16\n car\n"), "'16' is outside 0 to 15");
  EXPECT_FAULT(parse("instrument a\n mod speed=1\n car\n"), "'speed' is not an operator parameter");
  // Without a drum voice both operators are required, unlike the hat above.
  EXPECT_FAULT(parse("instrument a\n mod\n"), "instrument 'A' has no car operator");
  EXPECT_FAULT(parse("mod\n"), "an operator before the first instrument");
  EXPECT_FAULT(parse("instrument a drum 5\n"), "'5' is outside 6 to 10");
}
