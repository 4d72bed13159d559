// KOL files put together byte by byte, independently of the library's writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct KolRecord {
  int16_t imageSize, xLen, yLen;
  std::vector<uint8_t> image;
};

// A record of w x h pixels, pixel (i, j) = first + i + w * j (so 0 only where chosen).
inline KolRecord NumberedRecord(int16_t w, int16_t h, uint8_t first) {
  KolRecord r{static_cast<int16_t>(w * h), w, h, {}};
  for (int i = 0; i < w * h; ++i) r.image.push_back(static_cast<uint8_t>(first + i));
  return r;
}

inline void AppendInt16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(static_cast<unsigned>(v) >> 8));
}

// The frame count field follows the records unless given.
inline constexpr int kCountOfRecords = 1 << 20;

inline std::vector<uint8_t> KolBytes(const std::vector<KolRecord>& records, int16_t id = 210,
                                     int frameNum = kCountOfRecords,
                                     const std::string& title = "K K O L Image File...\x1a", int32_t allFrameSize = -1) {
  std::vector<uint8_t> out(256, 0);
  std::memcpy(out.data(), title.data(), title.size() < 32 ? title.size() : 32);
  for (int i = 40; i < 256; ++i) out[i] = static_cast<uint8_t>(i);  // reserved bytes are carried along
  int32_t total = 0;
  for (const auto& r : records) total += r.imageSize;
  if (allFrameSize >= 0) total = allFrameSize;
  out[32] = static_cast<uint8_t>(id);
  out[33] = static_cast<uint8_t>(static_cast<uint16_t>(id) >> 8);
  const int count = frameNum == kCountOfRecords ? static_cast<int>(records.size()) : frameNum;
  out[34] = static_cast<uint8_t>(count);
  out[35] = static_cast<uint8_t>(static_cast<unsigned>(count) >> 8);
  for (int i = 0; i < 4; ++i) out[36 + i] = static_cast<uint8_t>(static_cast<uint32_t>(total) >> (8 * i));
  for (const auto& r : records) {
    AppendInt16(out, r.imageSize);
    AppendInt16(out, r.xLen);
    AppendInt16(out, r.yLen);
    out.insert(out.end(), r.image.begin(), r.image.end());
  }
  return out;
}
