/*
 * Converts glyph rows between bit masks and text, as art or hex bytes, and loads whole files for
 * the generator.
 */
#include <fstream>
#include <sstream>

#include "tools/fontgen/font_generator.h"
#include "tools/fontgen/glyph.h"

namespace fontgen {

std::string ArtRow(uint32_t bits, int width) {
  std::string row(static_cast<size_t>(width), '.');
  // The leftmost character is the highest of the `width` bits: 0x81 at width 8 gives "#......#".
  for (int x = 0; x < width; ++x)
    if (bits & (1u << (width - 1 - x))) row[static_cast<size_t>(x)] = '#';
  return row;
}

std::string HexBytes(uint32_t bits, int bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) {
    const uint32_t byte = (bits >> (8 * i)) & 0xFF;
    out += "0x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
    out += ",";
    if (i > 0) out += " ";
  }
  return out;
}

bool ParseArtRow(const std::string& text, int width, uint32_t& bits) {
  if (text.size() != static_cast<size_t>(width)) return false;
  bits = 0;
  for (char c : text) {
    if (c != '#' && c != '.') return false;
    // Shifting first leaves the first character in the highest bit, matching ArtRow; after a bad
    // character `bits` holds a partial row.
    bits = (bits << 1) | (c == '#' ? 1u : 0u);
  }
  return true;
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read '" + path + "'";
    return false;
  }
  std::ostringstream all;
  // An empty file sets failbit on `all`, but the result is still true with empty text.
  all << in.rdbuf();
  text = all.str();
  return true;
}

}  // namespace fontgen
