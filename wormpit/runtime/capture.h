// Writing what the machine showed and played: RGB pictures as PNG, sound as WAV.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wormpit/pc/files.h"
#include "wormpit/pc/machine.h"

namespace pc {

// Writes width x height pixels of 3 (RGB) or 4 (RGBA) bytes. False with `error` set on failure.
bool write_png(const std::string& path, const uint8_t* pixels, int width, int height, int channels,
               std::string& error);
// Reads a PNG as 8-bit RGBA. A picture wider or higher than the limits is refused from its
// header, before anything is allocated for it.
bool read_png(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height, std::string& error,
              int max_width = 8192, int max_height = 8192);

// ---- WAV: 16-bit PCM mono, written as the sound is made -------------------------------------

// Where a capture's bytes go: a file, or (in tests) anything that takes bytes.
class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  virtual bool write(const void* data, size_t size) = 0;
  // Writes over bytes written before, then goes on at the end.
  virtual bool write_at(uint64_t offset, const void* data, size_t size) = 0;
};

// The format keeps its sizes in 32 bits: the RIFF chunk's (36 + the sound's bytes) must fit,
// in whole samples.
inline constexpr uint64_t kWavMostDataBytes = (uint64_t{UINT32_MAX} - 36) & ~uint64_t{1};
inline constexpr uint64_t kWavMostSamples = kWavMostDataBytes / 2;
inline constexpr size_t kWavHeaderSize = 44;
// The header for `data_bytes` of sound (held to the most the format takes).
std::array<uint8_t, kWavHeaderSize> wav_header(uint64_t data_bytes, int rate);
// How many of `count` more samples fit after `written` ones.
uint64_t wav_samples_that_fit(uint64_t written, uint64_t count);

// Writes a placeholder header at once, the samples as they come, and the sizes at finish().
// Sound past the format's limit is left out: the file stops at it, whole.
class WavStream : public SampleSink {
 public:
  WavStream(ByteOutput& out, int rate);
  void put(const int16_t* samples, size_t count) override;
  // Writes the header's sizes. False when any write failed.
  bool finish();
  uint64_t samples() const { return samples_; }
  // Sound came that the format could not hold.
  bool reached_limit() const { return reached_limit_; }

 private:
  bool write_samples(const int16_t* samples, size_t count);

  ByteOutput& out_;
  int rate_;
  uint64_t samples_ = 0;
  bool reached_limit_ = false;
  bool failed_ = false;
};

// A WAV file written as the sound is made. The file is begun at once, so a target that
// cannot be written is known before the run; it replaces the target whole when closed.
class WavFile : public SampleSink {
 public:
  WavFile(const std::string& path, int rate);
  bool is_open() const { return file_.is_open(); }
  // Why it could not be begun or written (the system's text).
  std::string failure() const { return file_.failure(); }
  void put(const int16_t* samples, size_t count) override { stream_.put(samples, count); }
  // Finishes the file. False with `error` set when it could not be written, or when the sound
  // passed the format's limit (the file then holds what came before it).
  bool close(std::string& error);

 private:
  class Output : public ByteOutput {
   public:
    explicit Output(ReplacingFile& file) : file_(file) {}
    bool write(const void* data, size_t size) override { return file_.write(data, size); }
    bool write_at(uint64_t offset, const void* data, size_t size) override {
      return file_.write_at(offset, data, size);
    }

   private:
    ReplacingFile& file_;
  };

  std::string path_;
  int rate_;
  ReplacingFile file_;
  Output output_{file_};
  WavStream stream_;
};

// The picture on the screen: frame buffer through the colour registers, 6-bit to 8-bit.
void frame_to_rgb(const uint8_t* frame, const uint8_t* dac, uint8_t* rgb);
inline uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace pc
