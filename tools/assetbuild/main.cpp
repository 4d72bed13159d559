// wormpit-assets: makes the game's data files from the sources in assets/.
//
//   wormpit-assets ASSETS_DIR DATA_DIR
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "tools/assetbuild/bank_source.h"
#include "tools/assetbuild/map_source.h"
#include "tools/assetbuild/palette_source.h"
#include "tools/assetbuild/score_source.h"
#include "tools/assetbuild/sound_source.h"
#include "tools/assetbuild/source_text.h"
#include "tools/assetbuild/tile_source.h"
#include "tools/assetbuild/voc_file.h"

namespace {

namespace fs = std::filesystem;
using namespace assets;

// Every sound plays at this rate, whatever its file says.
constexpr int kSampleRate = 8192;
constexpr const char* kSounds[] = {"ting", "ouk", "yeah", "laugh", "coin"};

struct Build {
  fs::path assets;
  fs::path data;

  SourceText source(const std::string& name) const { return SourceText::load((assets / name).string()); }
  std::string output(const std::string& name) const { return (data / name).string(); }
};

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

int build(const Build& b) {
  fs::create_directories(b.data);
  const PaletteTable palette = parse_palette(b.source("palette.txt"));
  const std::vector<TileFrame> playfield = parse_tiles(b.source("ru_tiles.txt"), palette);
  make_map(b, playfield);
  make_sounds(b);
  make_music(b);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: wormpit-assets ASSETS_DIR DATA_DIR\n", stderr);
    return 2;
  }
  try {
    return build({argv[1], argv[2]});
  } catch (const BuildError& e) {
    std::fprintf(stderr, "wormpit-assets: %s\n", e.what());
  } catch (const fs::filesystem_error& e) {
    std::fprintf(stderr, "wormpit-assets: %s\n", e.what());
  }
  return 1;
}
