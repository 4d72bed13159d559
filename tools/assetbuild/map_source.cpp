/*
 * Turns the text form of the playfield map into cell codes, then into the bytes of the map file.
 * parse_map goes over the lines once, with two flags as its state: legend lines fill a lookup
 * table and grid lines are translated through it at once, so the whole legend has to stand before
 * the first row.
 */
#include "tools/assetbuild/map_source.h"

#include <algorithm>

namespace assets {

MapGrid parse_map(const SourceText& source) {
  std::array<int, 256> legend;
  // -1 marks a character without a code, since 0 is a valid code.
  legend.fill(-1);
  MapGrid grid;
  int rows = 0;
  bool in_legend = false;
  bool in_grid = false;
  for (const SourceLine& line : source.lines()) {
    if (line.words[0] == "legend" && !in_grid) {
      in_legend = true;
    } else if (line.words[0] == "grid" && !in_grid) {
      in_legend = false;
      in_grid = true;
    } else if (in_legend) {
      if (line.words.size() != 2 || line.words[0].size() != 1) source.fail(line, "expected: CHARACTER CODE");
      legend[static_cast<unsigned char>(line.words[0][0])] =
          static_cast<int>(source.integer(line, line.words[1], 0, 127));
    } else if (in_grid) {
      // Checked before the row is stored, as a 26th row would run past the end of cells.
      if (rows == kMapRows) source.fail(line, "more than " + std::to_string(kMapRows) + " rows");
      if (line.words.size() != 1 || line.words[0].size() != kMapColumns) {
        source.fail(line, "a row must be " + std::to_string(kMapColumns) + " characters without blanks");
      }
      for (int c = 0; c < kMapColumns; ++c) {
        const int code = legend[static_cast<unsigned char>(line.words[0][c])];
        if (code < 0) source.fail(line, std::string("'") + line.words[0][c] + "' is not in the legend");
        grid.cells[rows * kMapColumns + c] = static_cast<uint8_t>(code);
      }
      ++rows;
    } else {
      source.fail(line, "expected 'legend' or 'grid'");
    }
  }
  if (rows != kMapRows) source.fail("the grid has " + std::to_string(rows) + " rows, not " + std::to_string(kMapRows));
  return grid;
}

std::vector<unsigned char> map_file_bytes(const MapGrid& grid) {
  std::vector<unsigned char> bytes(4 + grid.cells.size(), 0);
  // Both sizes are below 256, so their high bytes, 1 and 3, keep the 0 from the fill.
  bytes[0] = kMapColumns;
  bytes[2] = kMapRows;
  std::copy(grid.cells.begin(), grid.cells.end(), bytes.begin() + 4);
  return bytes;
}

}  // namespace assets
