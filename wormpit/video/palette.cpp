// The colour registers (DAC ports 3C7h, 3C8h, 3C9h) and PAL files.
#include <algorithm>
#include <cstdio>

#include "wormpit/pc/files.h"
#include "wormpit/pc/pc.h"
#include "wormpit/dos/filename.h"
#include "wormpit/video/screen.h"

namespace wormpit {

namespace {

constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr int kColours = 256;
constexpr size_t kTableSize = 768;

// Entries start .. start + len - 1 that lie inside the 256-entry table, so a range running
// past either end never touches memory beyond the caller's 768 bytes.
int RangeEnd(int start, int len) {
  const int end = start + len;
  return end < kColours ? end : kColours;
}

void StoreInTable(int entry, uint8_t r, uint8_t g, uint8_t b) {
  if (entry < 0 || entry >= kColours) return;
  palette[entry * 3] = r;
  palette[entry * 3 + 1] = g;
  palette[entry * 3 + 2] = b;
}

}  // namespace

void Screen::GetPalette(uint8_t* pal, int16_t start, int16_t len) {
  if (start < 0) return;
  pc::outp(kDacReadIndex, static_cast<uint8_t>(start));
  for (int i = start * 3; i < RangeEnd(start, len) * 3; ++i) pal[i] = pc::inp(kDacData);
}

void Screen::SetPalette(const uint8_t* pal, int16_t start, int16_t len) {
  if (start < 0) return;
  pc::outp(kDacWriteIndex, static_cast<uint8_t>(start));
  for (int i = start * 3; i < RangeEnd(start, len) * 3; ++i) pc::outp(kDacData, pal[i]);
}

void Screen::GetRGB(uint8_t color, uint8_t* r, uint8_t* g, uint8_t* b) {
  pc::outp(kDacReadIndex, color);
  *r = pc::inp(kDacData);
  *g = pc::inp(kDacData);
  *b = pc::inp(kDacData);
}

void Screen::SetRGB(uint8_t color, uint8_t r, uint8_t g, uint8_t b, uint8_t set) {
  pc::outp(kDacWriteIndex, color);
  if (set & 1) {
    pc::outp(kDacData, r);
    pc::outp(kDacData, g);
    pc::outp(kDacData, b);
  }
  if (set & 2) StoreInTable(color, r, g, b);
}

void Screen::FillRGB(int16_t start, int16_t len, uint8_t r, uint8_t g, uint8_t b, uint8_t set) {
  if (start < 0) return;
  pc::outp(kDacWriteIndex, static_cast<uint8_t>(start));
  for (int entry = start; entry < RangeEnd(start, len); ++entry) {
    if (set & 1) {
      pc::outp(kDacData, r);
      pc::outp(kDacData, g);
      pc::outp(kDacData, b);
    }
    if (set & 2) StoreInTable(entry, r, g, b);
  }
}

void Screen::FillColor(uint8_t color, int16_t start, int16_t len, uint8_t set) {
  uint8_t r, g, b;
  GetRGB(color, &r, &g, &b);
  FillRGB(start, len, r, g, b, set);
}

uint8_t Screen::ColorSearch(uint8_t r, uint8_t g, uint8_t b) {
  uint8_t table[kTableSize];
  GetPalette(table, 0, kColours);
  uint16_t best = 60000;
  uint8_t result = 0;
  for (int i = 0; i < kColours; ++i) {
    const int dr = table[i * 3] - r, dg = table[i * 3 + 1] - g, db = table[i * 3 + 2] - b;
    const uint16_t distance = static_cast<uint16_t>(dr * dr + dg * dg + db * db);
    if (distance < best) {
      result = static_cast<uint8_t>(i);
      best = distance;
      if (distance == 0) break;
    }
  }
  return result;
}

// ---- PAL files -----------------------------------------------------------------------------

int16_t Screen::SavePal(const char* file, uint8_t save) {
  char name[16];
  ChangeFileExt(file, name, "PAL");
  return SavePalFile(name, save);
}

// The table goes to a temporary file that replaces the old one only once it is complete, so
// a failed write keeps the palette that was there.
int16_t Screen::SavePalFile(const char* path, uint8_t save) {
  pc::ReplacingFile out(path);
  if (!out.is_open()) {
    std::printf("<%s> open error ..!!", path);
    return -1;
  }
  uint8_t table[kTableSize];
  if (save == 2) {
    std::copy(palette, palette + kTableSize, table);
  } else {
    GetPalette(table, 0, kColours);
  }
  if (!out.write(table, kTableSize) || !out.commit()) {
    std::puts("Writing Error ..");
    return -1;
  }
  return 0;
}

int16_t Screen::LoadPal(const char* file, uint8_t set, uint8_t* pal) {
  char name[16];
  ChangeFileExt(file, name, "PAL");
  return LoadPalFile(name, set, pal);
}

// A file shorter than 768 bytes fills only the entries it holds; the others keep the colours
// they had (in pal, or in the DAC).
int16_t Screen::LoadPalFile(const char* path, uint8_t set, uint8_t* pal) {
  std::FILE* in = pc::open_file(path, "rb");
  if (in == nullptr) {
    std::printf("<%s> open error ...!!", path);
    return -1;
  }
  bool failed = false;
  if (set & 2) {
    failed = std::fread(pal, 1, kTableSize, in) < kTableSize && std::ferror(in) != 0;
  } else if (set & 1) {
    uint8_t table[kTableSize];
    GetPalette(table, 0, kColours);
    failed = std::fread(table, 1, kTableSize, in) < kTableSize && std::ferror(in) != 0;
    if (!failed) SetPalette(table, 0, kColours);
  }
  if (failed) {
    std::puts("Reading Error..");
    std::fclose(in);
    return -1;
  }
  if ((set & 3) == 3) SetPalette(pal, 0, kColours);
  std::fclose(in);
  return 0;
}

}  // namespace wormpit
