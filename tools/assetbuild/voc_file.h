// VOC sample files: the 26-byte header, one sound data block of unpacked 8-bit samples, and
// the terminator block.
#pragma once

#include <cstdint>
#include <vector>

namespace assets {

// The rate byte of a sound data block: 256 - 1,000,000 / rate, rounded.
uint8_t voc_rate_byte(int rate);

// A single-block file. Throws BuildError when the samples do not fit the game's player
// (at most 63,993 samples: its buffer holds 64,000 bytes with the block header and the
// terminator).
std::vector<unsigned char> voc_file_bytes(const std::vector<uint8_t>& samples, int rate);

}  // namespace assets
