// The playfield map as a text grid: a legend gives each character a cell code, then 25 rows
// of 40 characters follow the word "grid".
//
//   legend
//     .  0      # character, cell code 0 to 127
//     =  12
//   grid
//   ========================================
//   ...
// "#" starts a comment, so it is no grid character.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/assetbuild/source_text.h"

namespace assets {

inline constexpr int kMapColumns = 40;
inline constexpr int kMapRows = 25;

struct MapGrid {
  std::array<uint8_t, kMapColumns * kMapRows> cells{};  // row-major, row 0 first
};

MapGrid parse_map(const SourceText& source);

// The map file: a 4-byte header (columns and rows as 16-bit little-endian numbers), then the
// 1000 cell codes.
std::vector<unsigned char> map_file_bytes(const MapGrid& grid);

}  // namespace assets
