// PCX files with 256 colours: version 5, one 8-bit plane, run-length encoded, with the
// 769-byte palette block as the last bytes of the file. Loading puts the image at the
// top-left corner of a page and applies its palette; saving writes a rectangle of a page
// with the colours the colour registers hold.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "wormpit/video/screen.h"

namespace wormpit {

static_assert(std::endian::native == std::endian::little, "PCX fields are read and written as they lie in memory");

// The 128 bytes at the start of the file; numbers are little-endian.
struct PCXHEADER {
  uint8_t maker;    // 0Ah
  uint8_t version;  // 5
  uint8_t code;     // 1: run-length encoded
  uint8_t bpp;      // 8 bits a pixel
  int16_t x1, y1, x2, y2;  // the saved rectangle, inclusive
  int16_t hres, vres;      // width and height
  uint8_t pal[48];         // the 16-colour palette, unused here
  uint8_t vmode;           // 13h
  uint8_t nplanes;         // 1
  int16_t bpl;             // bytes a line: the width
  int16_t palinfo;         // 1
  int16_t shres, svres;
  uint8_t unused[54];
};
static_assert(sizeof(PCXHEADER) == 128 && offsetof(PCXHEADER, vmode) == 64 && offsetof(PCXHEADER, bpl) == 66 &&
              offsetof(PCXHEADER, unused) == 74);

// The last 769 bytes of the file: 0Ch, then 256 entries of red, green, blue (0 to 255).
struct PCXFOOTER {
  uint8_t id;
  uint8_t pal[768];
};
static_assert(sizeof(PCXFOOTER) == 769);

// Every operation returning int16_t gives 0 on success and -1 on failure; the file name is
// used as given. `set` bit 0 writes the colours to the DAC, bit 1 to `palette`.
class Pcx256 : public Screen {
 public:
  Pcx256() : Screen(0x13) {}

  // Reads the header into `header`; a file not starting with 0Ah is rejected with
  // "Not PCX file ( header error )".
  int16_t ReadHeader(const char* filename);
  // Reads the palette block into `footer` and applies it (components divided by 4); a file
  // without the 0Ch marker 769 bytes before its end is rejected with
  // "Not PCX file ( footer error ) ".
  int16_t ReadFooter(const char* filename, int16_t set);
  // Applies the file's palette, then decodes its image onto the page at (0, 0). Lines are
  // the header's width long; nothing is written beyond the page's last byte.
  int16_t Load(const char* filename, uint8_t* screen, int16_t set);
  // Writes the rectangle (corners in any order, on the page) with the colour registers'
  // palette. The file is replaced only once it is complete.
  int16_t Save(const char* filename, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* screen);
  // Fills `header` for the rectangle.
  void MakeHeader(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  // Fills `footer` from the colour registers (read into `palette`), components times 4.
  void MakeFooter();

  // The bytes last read or prepared for writing.
  PCXHEADER header{};
  PCXFOOTER footer{};
};

}  // namespace wormpit
