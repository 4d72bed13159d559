/*
 * Builds a 256-entry colour table with its name index from text lines, and looks entries up in it.
 * Ramp and cube lines are expanded into single entries, so every entry passes through define,
 * which refuses an index or a name given twice. parse_palette looks for gaps only after the last
 * line, so the lines can come in any order.
 */
#include "tools/assetbuild/palette_source.h"

#include <cmath>
#include <cstdlib>

namespace assets {

// A name wins over a number, so an entry named "7" hides index 7. strtol stops at the first
// character it cannot use: "12x" leaves end on the x and gives -1. The empty word needs its own
// test, as it would otherwise pass for 0.
int PaletteTable::find(const std::string& word) const {
  const auto named = names.find(word);
  if (named != names.end()) return named->second;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (!word.empty() && *end == '\0' && v >= 0 && v <= 255) return static_cast<int>(v);
  return -1;
}

namespace {

struct PaletteParser {
  const SourceText& source;
  PaletteTable table;
  std::array<int, 256> defined_at{};  // line of the definition, 0 while undefined

  void define(const SourceLine& line, int index, const std::array<long, 3>& rgb, const std::string& name) {
    if (defined_at[index] != 0) {
      source.fail(line, "entry " + std::to_string(index) + " is already given on line " +
                            std::to_string(defined_at[index]));
    }
    if (!table.names.emplace(name, index).second) source.fail(line, "the name '" + name + "' is already used");
    defined_at[index] = line.number;
    for (int c = 0; c < 3; ++c) table.rgb[index * 3 + c] = static_cast<uint8_t>(rgb[c]);
  }

  std::array<long, 3> colour(const SourceLine& line, size_t first) const {
    return {source.integer(line, line.words[first], 0, 63), source.integer(line, line.words[first + 1], 0, 63),
            source.integer(line, line.words[first + 2], 0, 63)};
  }

  void entry(const SourceLine& line) {
    if (line.words.size() != 5) source.fail(line, "expected: INDEX RED GREEN BLUE NAME");
    const int index = static_cast<int>(source.integer(line, line.words[0], 0, 255));
    define(line, index, colour(line, 1), line.words[4]);
  }

  void cube(const SourceLine& line) {
    if (line.words.size() != 4) source.fail(line, "expected: cube FIRST LEVELS NAME");
    const int first = static_cast<int>(source.integer(line, line.words[1], 0, 255));
    // At least 2 levels keep the divisor levels - 1 above zero; 6 levels make 216 entries, which
    // fit when FIRST is at most 40.
    const int levels = static_cast<int>(source.integer(line, line.words[2], 2, 6));
    if (first + levels * levels * levels > 256) source.fail(line, "the cube does not fit below entry 256");
    int index = first;
    for (int r = 0; r < levels; ++r) {
      for (int g = 0; g < levels; ++g) {
        for (int b = 0; b < levels; ++b) {
          // With 4 levels the steps are 0, 21, 42 and 63; with 6 levels, 12.6 rounds to 13 and
          // 25.2 to 25.
          const auto level = [&](int l) { return std::lround(63.0 * l / (levels - 1)); };
          define(line, index++, {level(r), level(g), level(b)},
                 line.words[3] + "." + std::to_string(r) + "." + std::to_string(g) + "." + std::to_string(b));
        }
      }
    }
  }

  void ramp(const SourceLine& line) {
    if (line.words.size() != 10) source.fail(line, "expected: ramp FIRST LAST R G B R G B NAME");
    const int first = static_cast<int>(source.integer(line, line.words[1], 0, 255));
    // LAST has to be above FIRST, so steps is at least 1 and can divide.
    const int last = static_cast<int>(source.integer(line, line.words[2], first + 1, 255));
    const std::array<long, 3> from = colour(line, 3);
    const std::array<long, 3> to = colour(line, 6);
    const int steps = last - first;
    for (int i = 0; i <= steps; ++i) {
      std::array<long, 3> c{};
      // From 0 to 63 in 4 steps this gives 0, 16, 32, 47 and 63, so both end colours are met
      // exactly.
      for (int k = 0; k < 3; ++k) c[k] = std::lround(from[k] + (to[k] - from[k]) * static_cast<double>(i) / steps);
      define(line, first + i, c, line.words[9] + "." + std::to_string(i));
    }
  }
};

}  // namespace

PaletteTable parse_palette(const SourceText& source) {
  PaletteParser parser{source, {}, {}};
  for (const SourceLine& line : source.lines()) {
    if (line.words[0] == "ramp") {
      parser.ramp(line);
    } else if (line.words[0] == "cube") {
      parser.cube(line);
    } else {
      parser.entry(line);
    }
  }
  for (int i = 0; i < 256; ++i) {
    if (parser.defined_at[i] == 0) source.fail("entry " + std::to_string(i) + " is not given");
  }
  return parser.table;
}

}  // namespace assets
