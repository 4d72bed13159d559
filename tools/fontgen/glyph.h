// Bitmaps the font generator works on, and the text form ("art") they are kept in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fontgen {

// A 16 x 16 Hangul glyph: bit 15 of a row is the leftmost pixel.
struct Glyph16 {
  std::array<uint16_t, 16> rows{};

  bool Get(int x, int y) const {
    return x >= 0 && x < 16 && y >= 0 && y < 16 && (rows[y] & (0x8000u >> x)) != 0;
  }
  void Set(int x, int y) {
    if (x >= 0 && x < 16 && y >= 0 && y < 16) rows[y] = static_cast<uint16_t>(rows[y] | (0x8000u >> x));
  }
  bool Empty() const {
    for (uint16_t r : rows)
      if (r != 0) return false;
    return true;
  }
  bool operator==(const Glyph16&) const = default;
};

// An 8 x 8 Latin glyph: bit 7 of a row is the leftmost pixel.
struct Glyph8 {
  std::array<uint8_t, 8> rows{};

  bool Get(int x, int y) const {
    return x >= 0 && x < 8 && y >= 0 && y < 8 && (rows[y] & (0x80u >> x)) != 0;
  }
  void Set(int x, int y) {
    if (x >= 0 && x < 8 && y >= 0 && y < 8) rows[y] = static_cast<uint8_t>(rows[y] | (0x80u >> x));
  }
  bool operator==(const Glyph8&) const = default;
};

// Art rows: '#' is ink, '.' is blank.
std::string ArtRow(uint32_t bits, int width);
// "0x12, 0x34," : the bytes of a row, high byte first.
std::string HexBytes(uint32_t bits, int bytes);
// Parses one art row of `width` characters; false if it has another length or other characters.
bool ParseArtRow(const std::string& text, int width, uint32_t& bits);

}  // namespace fontgen
