/*
 * Saves pictures as PNG and sound as WAV, and reads PNG pictures back. Both writers send their
 * bytes to a ReplacingFile, which takes the target's place only at commit(), the last step after
 * the writing has succeeded. Sound is streamed: a header with zero sizes goes out first, the
 * samples follow, and finish() writes the header again with the true sizes. Failures come back as
 * false with a text. Without libpng the picture functions remain and only report that they are not
 * available.
 */
#include "wormpit/runtime/capture.h"

#ifdef WORMPIT_WITH_PNG
#include <png.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pc {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

#ifdef WORMPIT_WITH_PNG
// libpng reports an error by jumping out of its calls. Its message is kept here, and the
// functions that call libpng hold nothing whose destruction a jump would skip: what they need
// is made before them and destroyed after.
struct PngMessage {
  char text[160] = "";
};

// Copies the text because libpng may have built it in a local buffer that the jump discards;
// beyond 159 characters it is cut. It must not return, as libpng does not expect to go on after an
// error.
[[noreturn]] void keep_png_error(png_structp png, png_const_charp message) {
  auto* kept = static_cast<PngMessage*>(png_get_error_ptr(png));
  std::snprintf(kept->text, sizeof kept->text, "%s", message);
  png_longjmp(png, 1);
}

struct PngRead {
  PngMessage message;
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngRead() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, keep_png_error, nullptr);
    // Info stays null when either creation fails, so callers need to test only info.
    if (png) info = png_create_info_struct(png);
  }
  ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct PngWrite {
  PngMessage message;
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngWrite() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, keep_png_error, nullptr);
    if (png) info = png_create_info_struct(png);
  }
  ~PngWrite() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

bool read_png_size(PngRead& r, std::FILE* file, png_uint_32& width, png_uint_32& height) {
  // Returns 0 when first called and nonzero when keep_png_error jumps back here. Each function
  // that calls libpng sets its own target, since a jump into a function that has returned is
  // undefined.
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_init_io(r.png, file);
  png_read_info(r.png, r.info);
  width = png_get_image_width(r.png, r.info);
  height = png_get_image_height(r.png, r.info);
  return true;
}

// Reads the image as 8-bit RGBA into rows made for it.
bool read_png_rows(PngRead& r, png_bytep* rows) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  // The steps together give four bytes a pixel for the various PNG kinds: palettes and small grey
  // depths are expanded, 16-bit channels cut to 8, grey spread to RGB, and an opaque alpha added
  // where the picture has none. They must be set before png_read_update_info, which puts them into
  // effect.
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  png_read_image(r.png, rows);
  png_read_end(r.png, nullptr);
  return true;
}

void write_to_file(png_structp png, png_bytep data, png_size_t size) {
  // png_error does not return: it jumps to the setjmp in write_png_rows, which then returns false.
  if (!static_cast<ReplacingFile*>(png_get_io_ptr(png))->write(data, size)) png_error(png, "write failed");
}
// Passed because a null flush function would make libpng install its own, which takes the
// ReplacingFile for a stdio FILE.
void flush_nothing(png_structp) {}

bool write_png_rows(PngWrite& w, ReplacingFile& out, const uint8_t* pixels, int width, int height, int channels) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &out, write_to_file, flush_nothing);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  for (int y = 0; y < height; ++y) {
    // Widening to size_t first keeps the row's offset from being computed in int.
    png_write_row(w.png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width * channels));
  }
  png_write_end(w.png, nullptr);
  return true;
}

#endif

std::string cannot_write(const std::string& path, const std::string& reason) {
  return "cannot write '" + path + "': " + reason;
}

}  // namespace

#ifdef WORMPIT_WITH_PNG
bool write_png(const std::string& path, const uint8_t* pixels, int width, int height, int channels,
               std::string& error) {
  ReplacingFile out(path);
  if (!out.is_open()) {
    error = cannot_write(path, out.failure());
    return false;
  }
  // Made out here, not in write_png_rows, so that a jump back into that function skips no
  // destructor.
  PngWrite w;
  if (!w.info) {
    error = cannot_write(path, "out of memory");
    return false;
  }
  const bool written = write_png_rows(w, out, pixels, width, height, channels);
  if (!written || !out.commit()) {
    // The file's own reason comes first; libpng's text is used when the file reports none, as when
    // libpng itself refused the picture.
    error = cannot_write(path, out.failure().empty() ? std::string(w.message.text) : out.failure());
    return false;
  }
  return true;
}

bool read_png(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height, std::string& error,
              int max_width, int max_height) {
  FilePtr file(open_input(path));
  if (!file) {
    error = "cannot open '" + path + "': " + std::strerror(errno);
    return false;
  }
  PngRead r;
  if (!r.info) {
    error = path + ": out of memory";
    return false;
  }
  png_uint_32 w = 0, h = 0;
  if (!read_png_size(r, file.get(), w, h)) {
    error = path + ": not a readable PNG file (" + r.message.text + ")";
    return false;
  }
  // Also keeps the casts to int below in range. With the default limits, 8192 x 8192 is read and
  // 8193 x 1 is refused.
  if (w > static_cast<png_uint_32>(max_width) || h > static_cast<png_uint_32>(max_height)) {
    error = "'" + path + "' is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; at most " +
            std::to_string(max_width) + " x " + std::to_string(max_height) + " are read";
    return false;
  }
  // From here on a failure leaves the size and rgba already changed, so they count only when the
  // result is true.
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // The rows point into rgba, which must not be resized until the reading is done.
  for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = rgba.data() + static_cast<size_t>(y) * width * 4;
  if (!read_png_rows(r, rows.data())) {
    error = path + ": not a readable PNG file (" + r.message.text + ")";
    return false;
  }
  return true;
}
#else
bool write_png(const std::string& path, const uint8_t*, int, int, int, std::string& error) {
  error = path + ": this build writes no PNG files";
  return false;
}

bool read_png(const std::string& path, std::vector<uint8_t>&, int&, int&, std::string& error, int, int) {
  error = path + ": this build reads no PNG files";
  return false;
}
#endif

// ---- WAV ------------------------------------------------------------------------------------

std::array<uint8_t, kWavHeaderSize> wav_header(uint64_t data_bytes, int rate) {
  const auto data = static_cast<uint32_t>(std::min(data_bytes, kWavMostDataBytes));
  std::array<uint8_t, kWavHeaderSize> header{};
  auto put32 = [&header](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&header](int at, uint16_t v) {
    header[static_cast<size_t>(at)] = static_cast<uint8_t>(v);
    header[static_cast<size_t>(at + 1)] = static_cast<uint8_t>(v >> 8);
  };
  std::memcpy(header.data(), "RIFF", 4);
  // Counts what follows this field: the 44 header bytes less the first 8, plus the sound. Two
  // samples make 4 data bytes, a size of 40 here and a file of 48.
  put32(4, 36 + data);
  std::memcpy(header.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, static_cast<uint32_t>(rate));
  // Bytes per second, at two bytes a sample: 44,100 gives 88,200.
  put32(28, static_cast<uint32_t>(rate) * 2);
  put16(32, 2);
  put16(34, 16);
  std::memcpy(header.data() + 36, "data", 4);
  put32(40, data);
  return header;
}

uint64_t wav_samples_that_fit(uint64_t written, uint64_t count) {
  // The comparison comes first because the unsigned subtraction would wrap past the limit. With 3
  // samples of room left, a count of 5 gives 3.
  return written >= kWavMostSamples ? 0 : std::min(count, kWavMostSamples - written);
}

WavStream::WavStream(ByteOutput& out, int rate) : out_(out), rate_(rate) {
  const auto header = wav_header(0, rate_);
  failed_ = !out_.write(header.data(), header.size());
}

void WavStream::put(const int16_t* samples, size_t count) {
  const uint64_t fit = wav_samples_that_fit(samples_, count);
  if (fit < count) reached_limit_ = true;
  // A failed write is remembered: later samples are dropped and finish() reports it.
  if (fit == 0 || failed_) return;
  failed_ = !write_samples(samples, static_cast<size_t>(fit));
  samples_ += fit;
}

bool WavStream::write_samples(const int16_t* samples, size_t count) {
  // WAV samples are stored low byte first, so a little-endian host writes them as they lie in
  // memory. Otherwise they are turned in blocks of 2,048: 1234h becomes 34h, 12h.
  if constexpr (std::endian::native == std::endian::little) {
    return out_.write(samples, count * 2);
  } else {
    uint8_t bytes[4096];
    for (size_t done = 0; done < count;) {
      const size_t n = std::min(count - done, sizeof bytes / 2);
      for (size_t i = 0; i < n; ++i) {
        const auto v = static_cast<uint16_t>(samples[done + i]);
        bytes[i * 2] = static_cast<uint8_t>(v);
        bytes[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
      }
      if (!out_.write(bytes, n * 2)) return false;
      done += n;
    }
    return true;
  }
}

bool WavStream::finish() {
  const auto header = wav_header(samples_ * 2, rate_);
  if (!failed_) failed_ = !out_.write_at(0, header.data(), header.size());
  return !failed_;
}

WavFile::WavFile(const std::string& path, int rate)
    : path_(path), rate_(rate), file_(path), stream_(output_, rate) {}

bool WavFile::close(std::string& error) {
  // A stream that failed is not committed.
  if (!stream_.finish() || !file_.commit()) {
    error = cannot_write(path_, file_.failure());
    return false;
  }
  // The file is already in place here; false only tells that its sound is cut short.
  if (stream_.reached_limit()) {
    const uint64_t seconds = stream_.samples() / static_cast<uint64_t>(rate_);
    error = "'" + path_ + "' holds only the first " + std::to_string(seconds) +
            " seconds: a WAV file holds at most 4 GiB of sound";
    return false;
  }
  return true;
}

void frame_to_rgb(const uint8_t* frame, const uint8_t* dac, uint8_t* rgb) {
  // Converts the 256 colours once instead of once per pixel; a full 63 becomes 252 + 3 = 255. The
  // frame must hold 64,000 bytes and rgb have room for 192,000.
  uint8_t table[768];
  for (int i = 0; i < 768; ++i) table[i] = dac_to_8bit(dac[i]);
  for (int i = 0; i < 64000; ++i) std::memcpy(rgb + i * 3, table + frame[i] * 3, 3);
}

}  // namespace pc
