#include "wormpit/runtime/capture.h"

#ifdef WORMPIT_WITH_PNG
#include <png.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "wormpit/pc/files.h"

namespace pc {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
}  // namespace

#ifdef WORMPIT_WITH_PNG
bool write_png(const std::string& path, const uint8_t* pixels, int width, int height, int channels,
               std::string& error) {
  ReplacingFile out(path);
  if (!out.is_open()) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = path + ": out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = path + ": cannot write the PNG";
    return false;
  }
  png_init_io(png, out.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width * channels));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (!out.commit()) {
    error = path + ": cannot write the file";
    return false;
  }
  return true;
}

bool read_png(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height, std::string& error) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = path + ": out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": not a readable PNG file";
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  width = static_cast<int>(png_get_image_width(png, info));
  height = static_cast<int>(png_get_image_height(png, info));
  rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = rgba.data() + static_cast<size_t>(y) * width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

#else
bool write_png(const std::string& path, const uint8_t*, int, int, int, std::string& error) {
  error = path + ": this build writes no PNG files";
  return false;
}

bool read_png(const std::string& path, std::vector<uint8_t>&, int&, int&, std::string& error) {
  error = path + ": this build reads no PNG files";
  return false;
}
#endif

bool write_wav(const std::string& path, const std::vector<int16_t>& samples, int rate, std::string& error) {
  ReplacingFile out(path);
  if (!out.is_open()) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  uint8_t header[44];
  auto put32 = [&header](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&header](int at, uint16_t v) {
    header[at] = static_cast<uint8_t>(v);
    header[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::memcpy(header, "RIFF", 4);
  put32(4, 36 + data_bytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, static_cast<uint32_t>(rate));
  put32(28, static_cast<uint32_t>(rate) * 2);
  put16(32, 2);
  put16(34, 16);
  std::memcpy(header + 36, "data", 4);
  put32(40, data_bytes);
  std::vector<uint8_t> body(data_bytes);
  for (size_t i = 0; i < samples.size(); ++i) {
    body[i * 2] = static_cast<uint8_t>(samples[i]);
    body[i * 2 + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
  }
  if (!out.write(header, sizeof header) || !out.write(body.data(), body.size()) || !out.commit()) {
    error = path + ": cannot write the file";
    return false;
  }
  return true;
}

void frame_to_rgb(const uint8_t* frame, const uint8_t* dac, uint8_t* rgb) {
  uint8_t table[768];
  for (int i = 0; i < 768; ++i) table[i] = dac_to_8bit(dac[i]);
  for (int i = 0; i < 64000; ++i) std::memcpy(rgb + i * 3, table + frame[i] * 3, 3);
}

}  // namespace pc
