// Writing what the machine showed and played: RGB pictures as PNG, sound as WAV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// Writes width x height pixels of 3 (RGB) or 4 (RGBA) bytes. False with `error` set on failure.
bool write_png(const std::string& path, const uint8_t* pixels, int width, int height, int channels,
               std::string& error);
// Reads a PNG as 8-bit RGBA.
bool read_png(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height, std::string& error);
// 16-bit PCM mono.
bool write_wav(const std::string& path, const std::vector<int16_t>& samples, int rate, std::string& error);

// The picture on the screen: frame buffer through the colour registers, 6-bit to 8-bit.
void frame_to_rgb(const uint8_t* frame, const uint8_t* dac, uint8_t* rgb);
inline uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace pc
