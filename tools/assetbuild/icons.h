// The programs' icons, drawn from the game's own sprites: a 16 x 16 picture enlarged by whole
// factors, pixel for pixel, to the sizes of the hicolor icon theme.
#pragma once

#include <string>

#include "tools/assetbuild/palette_source.h"

namespace assets {

inline constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// Writes DIR/hicolor/SIZExSIZE/apps/wormpit.png and wormpit-workshop.png at every size, from
// the sprite files in DATA_DIR. Throws BuildError.
void write_icons(const std::string& data_dir, const PaletteTable& table, const std::string& dir);

}  // namespace assets
