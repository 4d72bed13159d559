// Byte layout of KOL headers and frame records (little-endian), shared by the loader and
// the writers.
#pragma once

#include <cstdint>
#include <cstring>

#include "wormpit/sprite/sprite.h"

namespace wormpit {

namespace kol {

inline int16_t Int16At(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | (bytes[1] << 8)); }

inline int32_t Int32At(const uint8_t* bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                              (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

inline void PutInt16(uint8_t* bytes, int16_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

inline void PutInt32(uint8_t* bytes, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

inline void EncodeHeader(const SprHeader& header, uint8_t* bytes) {
  std::memcpy(bytes, header.title, 32);
  PutInt16(bytes + 32, header.id);
  PutInt16(bytes + 34, header.frameNum);
  PutInt32(bytes + 36, header.allFrameSize);
  std::memcpy(bytes + 40, header.reserved, 216);
}

inline void DecodeHeader(const uint8_t* bytes, SprHeader& header) {
  std::memcpy(header.title, bytes, 32);
  header.id = Int16At(bytes + 32);
  header.frameNum = Int16At(bytes + 34);
  header.allFrameSize = Int32At(bytes + 36);
  std::memcpy(header.reserved, bytes + 40, 216);
}

// The three size fields that begin a frame record (and an FRM file).
inline constexpr int kRecordSizeFields = 6;

}  // namespace kol

}  // namespace wormpit
