// The asset builder's text sources from any bytes at all: each parser either gives its
// result or a fault naming the line, and never reads outside its input or runs away.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/assetbuild/bank_source.h"
#include "tools/assetbuild/map_source.h"
#include "tools/assetbuild/palette_source.h"
#include "tools/assetbuild/score_source.h"
#include "tools/assetbuild/sound_source.h"
#include "tools/assetbuild/tile_source.h"

namespace {

const assets::PaletteTable& SomePalette() {
  static const assets::PaletteTable table =
      assets::parse_palette(assets::SourceText("palette", "0 0 0 0 black\nramp 1 255 0 0 0 63 63 63 grey\n"));
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the parser; the rest is the source.
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const assets::SourceText source("input", text);
  try {
    switch (data[0] % 6) {
      case 0:
        assets::ims_file_bytes(assets::compile_score(source));
        break;
      case 1:
        assets::bank_file_bytes(assets::parse_bank(source));
        break;
      case 2: {
        // Short sounds only, so each input stays quick.
        const assets::SoundRecipe recipe = assets::parse_sound(source);
        if (recipe.duration <= 0.2 && recipe.layers.size() <= 4) assets::synthesize(recipe, 8192);
        break;
      }
      case 3:
        assets::parse_tiles(source, SomePalette());
        break;
      case 4:
        assets::map_file_bytes(assets::parse_map(source));
        break;
      default:
        assets::parse_palette(source);
        break;
    }
  } catch (const assets::BuildError&) {
  }
  return 0;
}
