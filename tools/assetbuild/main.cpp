// wormpit-assets: makes the game's data files from the sources in assets/.
//
//   wormpit-assets ASSETS_DIR DATA_DIR [--sheets DIR] [--icons DIR]
//
// --sheets writes contact sheets of the sprites and a picture of the playfield; --icons the
// programs' icons in the hicolor theme's layout.
//
// The sprites and the palette are made the way the library's own users make them: tiles
// drawn onto a page and grabbed as frames, saved with the library's savers.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "wormpit/runtime/capture.h"
#include "wormpit/pc/files.h"
#include "wormpit/hangul/hangul.h"
#include "wormpit/runtime/session.h"
#include "wormpit/sprite/sprite.h"

#include "tools/assetbuild/bank_source.h"
#include "tools/assetbuild/icons.h"
#include "tools/assetbuild/map_source.h"
#include "tools/assetbuild/palette_source.h"
#include "tools/assetbuild/score_source.h"
#include "tools/assetbuild/sound_source.h"
#include "tools/assetbuild/source_text.h"
#include "tools/assetbuild/tile_source.h"
#include "tools/assetbuild/voc_file.h"

using namespace wormpit;

namespace {

namespace fs = std::filesystem;
using namespace assets;

// Every sound plays at this rate, whatever its file says.
constexpr int kSampleRate = 8192;
constexpr const char* kSounds[] = {"ting", "ouk", "yeah", "laugh", "coin"};

struct Build {
  fs::path assets;
  fs::path data;
  fs::path sheets;  // contact sheets of the sprites, when not empty
  fs::path icons;   // the programs' icons, when not empty

  SourceText source(const std::string& name) const { return SourceText::load((assets / name).string()); }
  std::string output(const std::string& name) const { return (data / name).string(); }
};

// What the game draws: frames 0 to 20 of the playfield as single cells, and frame 3 of the
// background as a 16 x 16 tile.
void check_tiles(const Build& b, const std::vector<TileFrame>& playfield, const std::vector<TileFrame>& background) {
  constexpr int kCellFrames = 21;
  if (playfield.size() < kCellFrames) {
    b.source("ru_tiles.txt").fail("has " + std::to_string(playfield.size()) + " frames; the game draws 0 to 20");
  }
  for (const TileFrame& tile : playfield) {
    if (tile.width != 8 || tile.height != 8) {
      b.source("ru_tiles.txt").fail("frame " + std::to_string(tile.number) + " is not 8 x 8");
    }
  }
  if (background.size() < 4 || background[3].width != 16 || background[3].height != 16) {
    b.source("rubase_tiles.txt").fail("frame 3, the background tile, must be 16 x 16");
  }
}

void make_map(const Build& b, const std::vector<TileFrame>& playfield_tiles) {
  const SourceText source = b.source("map.txt");
  const MapGrid grid = parse_map(source);
  for (int i = 0; i < kMapColumns * kMapRows; ++i) {
    const int code = grid.cells[i];
    if (code != 0 && code - 1 >= static_cast<int>(playfield_tiles.size())) {
      source.fail("cell code " + std::to_string(code) + " (column " + std::to_string(i % kMapColumns) + ", row " +
                  std::to_string(i / kMapColumns) + ") has no frame " + std::to_string(code - 1) + " in ru_tiles.txt");
    }
  }
  write_file(b.output("ru.map"), map_file_bytes(grid));
}

void make_sounds(const Build& b) {
  for (const char* name : kSounds) {
    const SoundRecipe recipe = parse_sound(b.source(std::string("sounds/") + name + ".txt"));
    write_file(b.output(std::string(name) + ".voc"), voc_file_bytes(synthesize(recipe, kSampleRate), kSampleRate));
  }
}

void make_music(const Build& b) {
  const SourceText bank_source = b.source("music/standard.txt");
  const std::vector<BankInstrument> bank = parse_bank(bank_source);
  const SourceText score_source = b.source("music/gunis.txt");
  const CompiledScore score = compile_score(score_source);
  std::set<std::string> names;
  for (const BankInstrument& instrument : bank) names.insert(instrument.name);
  for (std::string name : score.instruments) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!names.count(name)) score_source.fail("instrument '" + name + "' is not in music/standard.txt");
  }
  write_file(b.output("standard.bnk"), bank_file_bytes(bank));
  write_file(b.output("gunis.ims"), ims_file_bytes(score));
}

// The library's savers form their own names ("ru.KOL"); the game asks for "ru.kol". The
// host's own rename, since the library's finds "ru.KOL" again under any case.
void rename_saved(const std::string& formed, const std::string& wanted) {
  const std::string saved = pc::resolve_name(formed);
  if (saved == wanted) return;
  std::error_code error;
  fs::rename(saved, wanted, error);
  if (error) throw BuildError(saved + ": cannot be renamed to " + wanted + ": " + error.message());
}

// Lays the tiles out on a page in rows, as on an artist's sheet, and grabs each as a frame.
void make_sprite(const std::vector<TileFrame>& tiles, const std::string& base, const std::string& source_name) {
  std::vector<uint8_t> page(kPageSize, 0);
  Sprite sprite;
  int x = 0, y = 0, row_height = 0;
  for (const TileFrame& tile : tiles) {
    if (x + tile.width > kScreenWidth) {
      x = 0;
      y += row_height + 1;
      row_height = 0;
    }
    if (y + tile.height > kScreenHeight) {
      std::fill(page.begin(), page.end(), 0);
      y = 0;
    }
    Screen::PutImage(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(tile.width),
                     static_cast<int16_t>(tile.height), tile.pixels.data(), page.data());
    if (sprite.AddFrame(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + tile.width - 1),
                        static_cast<int16_t>(y + tile.height - 1), page.data()) != 0) {
      throw BuildError(source_name + ": frame " + std::to_string(tile.number) + " could not be grabbed");
    }
    x += tile.width + 1;
    row_height = std::max(row_height, tile.height);
  }
  if (sprite.SaveSpr(base.c_str()) != 0) throw BuildError(base + ".kol: the sprite could not be saved");
  rename_saved(base + ".KOL", base + ".kol");
}

void make_palette(const PaletteTable& table) {
  std::copy(table.rgb.begin(), table.rgb.end(), palette);
  if (Screen::SavePal("ru", 2) != 0) throw BuildError("ru.pal: the palette could not be saved");
  rename_saved("ru.PAL", "ru.pal");
}

// Every frame of a sprite file as the library loads it, 4 times enlarged, on grey. (A new
// Screen reads the colour registers into `palette`, so the colours come from the table.)
void write_sheet(const std::string& kol, const PaletteTable& table, const std::string& png) {
  constexpr int kScale = 4, kColumns = 8, kGap = 2;
  Sprite sprite;
  if (sprite.LoadSprFile(kol.c_str()) != 0) throw BuildError(kol + ": cannot be loaded back");
  int cell_w = 0, cell_h = 0;
  for (const SprFrame& f : sprite.frame) {
    cell_w = std::max<int>(cell_w, f.xLen);
    cell_h = std::max<int>(cell_h, f.yLen);
  }
  cell_w += kGap;
  cell_h += kGap;
  const int columns = std::min<int>(kColumns, sprite.frameNum);
  const int rows = (sprite.frameNum + columns - 1) / columns;
  const int width = columns * cell_w + kGap, height = rows * cell_h + kGap;
  std::vector<uint8_t> rgb(static_cast<size_t>(width * height * kScale * kScale * 3), 96);
  for (int i = 0; i < sprite.frameNum; ++i) {
    const SprFrame& f = sprite.frame[static_cast<size_t>(i)];
    const int left = kGap + (i % columns) * cell_w, top = kGap + (i / columns) * cell_h;
    for (int py = 0; py < f.yLen; ++py) {
      for (int px = 0; px < f.xLen; ++px) {
        const uint8_t index = f.image[static_cast<size_t>(py * f.xLen + px)];
        for (int k = 0; k < kScale * kScale; ++k) {
          const size_t at = (static_cast<size_t>((top + py) * kScale + k / kScale) * static_cast<size_t>(width * kScale) +
                             static_cast<size_t>((left + px) * kScale + k % kScale)) * 3;
          for (int c = 0; c < 3; ++c) rgb[at + static_cast<size_t>(c)] = pc::dac_to_8bit(table.rgb[index * 3 + c]);
        }
      }
    }
  }
  std::string error;
  if (!pc::write_png(png, rgb.data(), width * kScale, height * kScale, 3, error)) throw BuildError(png + ": " + error);
}

// The playfield as the game composes it: the background covered with frame 3 of rubase.kol,
// the map's cells, obstacles, food and items, both worms, and the status strip.
void write_playfield(const fs::path& data, const PaletteTable& table, const std::string& png) {
  constexpr int kScale = 3;
  Sprite base, ru;
  if (base.LoadSprFile((data / "rubase.kol").string().c_str()) != 0 ||
      ru.LoadSprFile((data / "ru.kol").string().c_str()) != 0) {
    throw BuildError("the sprites cannot be loaded back");
  }
  std::vector<uint8_t> page(kPageSize, 0);
  for (int16_t y = 0; y < kScreenHeight; y += 16) {
    for (int16_t x = 0; x < kScreenWidth; x += 16) base.PutImageClip(x, y, 3, page.data());
  }
  const std::vector<unsigned char> map = read_file((data / "ru.map").string());
  std::vector<uint8_t> cells(map.begin() + 4, map.end());
  // A game a little under way: obstacles (20), food (11) and two items (21).
  const int placed[][3] = {{4, 3, 20},   {9, 5, 20},   {17, 3, 20},  {23, 9, 20},  {31, 4, 20}, {6, 16, 20},
                           {14, 19, 20}, {27, 17, 20}, {34, 21, 20}, {20, 13, 20}, {11, 10, 20}, {36, 8, 20},
                           {8, 21, 11},  {25, 6, 11},  {33, 14, 11}, {15, 15, 11}, {21, 20, 21}, {29, 11, 21}};
  for (const auto& p : placed) cells[static_cast<size_t>(p[1] * kMapColumns + p[0])] = static_cast<uint8_t>(p[2]);
  for (int r = 0; r < kMapRows; ++r) {
    for (int c = 0; c < kMapColumns; ++c) {
      const int code = cells[static_cast<size_t>(r * kMapColumns + c)];
      if (code != 0) ru.PutSpr(static_cast<int16_t>(8 * c), static_cast<int16_t>(8 * r), static_cast<int16_t>(code - 1), page.data());
    }
  }
  // Worms: body segments first, the head last (frames 3 and 4 blue, 7 and 9 red).
  const int blue[][2] = {{26, 12}, {27, 12}, {28, 12}, {28, 11}, {28, 10}, {29, 10}};
  const int red[][2] = {{12, 7}, {11, 7}, {10, 7}, {9, 7}, {9, 8}, {9, 9}, {8, 9}};
  for (int i = 5; i >= 0; --i) {
    ru.PutSprClip(static_cast<int16_t>(8 * blue[i][0]), static_cast<int16_t>(8 * blue[i][1]), i == 0 ? 3 : 4, page.data());
  }
  for (int i = 6; i >= 0; --i) {
    ru.PutSprClip(static_cast<int16_t>(8 * red[i][0]), static_cast<int16_t>(8 * red[i][1]), i == 0 ? 7 : 9, page.data());
  }
  currentScr = page.data();
  Screen::Bar(0, 0, 319, 7, 0, 1);
  currentScr = displayScr;
  Hangul text;
  text.Screen(page.data());
  text.Out("Score 0120 Life 5", 160, 0, static_cast<char>(143), 0);
  text.Out("Score 0300 Life 4", 0, 0, 55, 0);
  std::vector<uint8_t> rgb(static_cast<size_t>(kPageSize) * kScale * kScale * 3);
  for (int y = 0; y < kScreenHeight * kScale; ++y) {
    for (int x = 0; x < kScreenWidth * kScale; ++x) {
      const uint8_t index = page[static_cast<size_t>((y / kScale) * kScreenWidth + x / kScale)];
      for (int c = 0; c < 3; ++c) {
        rgb[(static_cast<size_t>(y) * kScreenWidth * kScale + static_cast<size_t>(x)) * 3 + static_cast<size_t>(c)] =
            pc::dac_to_8bit(table.rgb[index * 3 + c]);
      }
    }
  }
  std::string error;
  if (!pc::write_png(png, rgb.data(), kScreenWidth * kScale, kScreenHeight * kScale, 3, error)) {
    throw BuildError(png + ": " + error);
  }
}

int build(const Build& b) {
  fs::create_directories(b.data);
  const PaletteTable table = parse_palette(b.source("palette.txt"));
  const std::vector<TileFrame> playfield = parse_tiles(b.source("ru_tiles.txt"), table);
  const std::vector<TileFrame> background = parse_tiles(b.source("rubase_tiles.txt"), table);
  check_tiles(b, playfield, background);
  make_map(b, playfield);
  make_sounds(b);
  make_music(b);

  // The library's savers take short names in the current directory.
  pc::Options options;
  options.headless = true;
  pc::Session session(options);
  const fs::path start = fs::current_path();
  fs::current_path(b.data);
  make_palette(table);
  make_sprite(playfield, "ru", "ru_tiles.txt");
  make_sprite(background, "rubase", "rubase_tiles.txt");
  fs::current_path(start);
  if (!b.sheets.empty()) {
    fs::create_directories(b.sheets);
    write_sheet((b.data / "ru.kol").string(), table, (b.sheets / "ru_sheet.png").string());
    write_sheet((b.data / "rubase.kol").string(), table, (b.sheets / "rubase_sheet.png").string());
    write_playfield(b.data, table, (b.sheets / "playfield.png").string());
  }
  if (!b.icons.empty()) write_icons(b.data.string(), table, b.icons.string());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  pc::report_file_size_limit_as_error();
  const char* usage = "usage: wormpit-assets ASSETS_DIR DATA_DIR [--sheets DIR] [--icons DIR]\n";
  if (argc < 3 || argc % 2 == 0) {
    std::fputs(usage, stderr);
    return 2;
  }
  Build b{fs::absolute(argv[1]), fs::absolute(argv[2]), {}, {}};
  for (int i = 3; i < argc; i += 2) {
    if (std::strcmp(argv[i], "--sheets") == 0) {
      b.sheets = fs::absolute(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--icons") == 0) {
      b.icons = fs::absolute(argv[i + 1]);
    } else {
      std::fputs(usage, stderr);
      return 2;
    }
  }
  try {
    return build(b);
  } catch (const BuildError& e) {
    std::fprintf(stderr, "wormpit-assets: %s\n", e.what());
  } catch (const fs::filesystem_error& e) {
    std::fprintf(stderr, "wormpit-assets: %s\n", e.what());
  }
  return 1;
}
