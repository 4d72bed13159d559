// Tile art as text: a legend gives each character a palette entry, then each frame is a grid
// of those characters, one row a line.
//
//   legend
//     .  0            # character, palette entry (number or name)
//     o  blue.3
//   frame 0  anything after the number describes the frame
//   ..oo..
//   .oooo.
//
// Frames are numbered from 0 in order; every row of a frame has the same width. "#" starts
// a comment, so it is no tile character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetbuild/palette_source.h"
#include "tools/assetbuild/source_text.h"

namespace assets {

struct TileFrame {
  int number = 0;
  std::string description;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row by row, palette entries
};

std::vector<TileFrame> parse_tiles(const SourceText& source, const PaletteTable& palette);

}  // namespace assets
