// The palette as a table: one entry a line (index, red, green, blue, name), or a ramp of
// entries between two colours. Every one of the 256 entries is given exactly once.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "tools/assetbuild/source_text.h"

namespace assets {

struct PaletteTable {
  std::array<uint8_t, 768> rgb{};     // DAC values 0 to 63
  std::map<std::string, int> names;  // entry names, ramps as "name.0", "name.1", ...

  // An entry by name or by number ("143"); -1 when there is none.
  int find(const std::string& word) const;
};

// Lines:  INDEX R G B NAME
//         ramp FIRST LAST R G B R G B NAME   (linear from the first colour to the second)
//         cube FIRST LEVELS NAME             (every mix of LEVELS even steps of red, green,
//                                             blue, blue changing fastest; "NAME.r.g.b")
PaletteTable parse_palette(const SourceText& source);

}  // namespace assets
