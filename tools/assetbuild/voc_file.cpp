/*
 * Builds a complete VOC file in memory, checking the sample count first and then appending every
 * field in file order, multi-byte values low byte first.
 */
#include "tools/assetbuild/voc_file.h"

#include <cmath>
#include <cstring>
#include <string>

#include "tools/assetbuild/source_text.h"

namespace assets {

namespace {

// The signature text other readers check, ending with the byte 1Ah.
constexpr char kSignature[] = "Creative Voice File\x1A";
// 20 signature bytes plus three 16-bit words.
constexpr uint16_t kHeaderSize = 26;
constexpr uint16_t kVersion = 0x010A;
// The complement is taken as an int: -267 + 4660 = 4393, stored as 0x1129.
constexpr uint16_t kCheck = static_cast<uint16_t>(~kVersion + 0x1234);
// The seven bytes are block type, three of length, rate, packing and terminator.
constexpr size_t kMostSamples = 64000 - 7;

void put16(std::vector<unsigned char>& out, uint16_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

}  // namespace

// For 11025 Hz, 1000000 / 11025 = 90.7 rounds to 91, giving 165.
uint8_t voc_rate_byte(int rate) { return static_cast<uint8_t>(256 - std::lround(1000000.0 / rate)); }

std::vector<unsigned char> voc_file_bytes(const std::vector<uint8_t>& samples, int rate) {
  if (samples.empty() || samples.size() > kMostSamples) {
    throw BuildError("a sound of " + std::to_string(samples.size()) + " samples does not fit a sample block (1 to " +
                     std::to_string(kMostSamples) + ")");
  }
  // strlen drops the closing NUL, which would push the header past 26 bytes.
  std::vector<unsigned char> out(kSignature, kSignature + std::strlen(kSignature));
  put16(out, kHeaderSize);
  put16(out, kVersion);
  put16(out, kCheck);
  const uint32_t block_length = static_cast<uint32_t>(samples.size()) + 2;  // rate and packing bytes too
  out.push_back(1);  // sound data
  out.push_back(static_cast<unsigned char>(block_length & 0xFF));
  out.push_back(static_cast<unsigned char>((block_length >> 8) & 0xFF));
  out.push_back(static_cast<unsigned char>(block_length >> 16));
  out.push_back(voc_rate_byte(rate));
  out.push_back(0);  // unpacked 8-bit
  out.insert(out.end(), samples.begin(), samples.end());
  out.push_back(0);  // terminator
  return out;
}

}  // namespace assets
