// What the music tests share: a headless machine with a log of the FM chip's register writes,
// and builders for score and bank files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "wormpit/runtime/session.h"
#include "tests/platform_sound/port_log.h"

namespace music_test {

using Bytes = std::vector<uint8_t>;

struct RegisterWrite {
  uint8_t reg;
  uint8_t value;
  pc::Time time;
};

inline pc::Options headless() {
  pc::Options o;
  o.headless = true;
  return o;
}

// The chip's register writes in order, from the port traffic at 388h/389h.
inline std::vector<RegisterWrite> registers(const sound_test::PortLog& log) {
  std::vector<RegisterWrite> out;
  uint8_t index = 0;
  for (const sound_test::PortWrite& w : log.writes) {
    if (w.port == 0x388) index = w.value;
    if (w.port == 0x389) out.push_back({index, w.value, w.time});
  }
  return out;
}

inline std::vector<std::pair<uint8_t, uint8_t>> pairs(const sound_test::PortLog& log) {
  std::vector<std::pair<uint8_t, uint8_t>> out;
  for (const RegisterWrite& w : registers(log)) out.emplace_back(w.reg, w.value);
  return out;
}

inline void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, static_cast<uint16_t>(v));
  put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// An IMS file: the header fields the player reads, the stream, and the instrument names.
struct Score {
  uint8_t mode = 0;
  int16_t tempo = 120;
  Bytes stream;
  std::vector<std::string> names;

  Bytes file() const {
    Bytes header(71, 0);
    put32(header, 42, static_cast<uint32_t>(stream.size()));
    header[58] = mode;
    put16(header, 60, static_cast<uint16_t>(tempo));
    // Byte by byte: inserting whole ranges after the header trips GCC 12's bounds warnings
    // at -O3.
    Bytes b;
    for (uint8_t byte : header) b.push_back(byte);
    for (uint8_t byte : stream) b.push_back(byte);
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(names.size()));
    b.push_back(static_cast<uint8_t>(names.size() >> 8));
    for (const std::string& n : names) {
      Bytes name(9, 0);
      std::copy(n.begin(), n.end(), name.begin());
      b.insert(b.end(), name.begin(), name.end());
    }
    return b;
  }
};

// 28 timbre values: the first operator's 13 parameters, the second's, the two wave selects.
using Timbre = std::vector<uint8_t>;

// A plain sine: the modulator silent, the carrier loud, sustained and quickly released.
inline Timbre sine_timbre() {
  return {0, 1, 0, 15, 0, 1, 0, 5,  63, 0, 0, 0, 1,
          0, 1, 0, 15, 0, 1, 0, 10, 0,  0, 0, 0, 0,
          0, 0};
}

// A BNK file: names sorted as the search needs them, each with its timbre.
inline Bytes bank_file(std::vector<std::pair<std::string, Timbre>> instruments) {
  std::sort(instruments.begin(), instruments.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const uint32_t list = 28, data = list + 12 * static_cast<uint32_t>(instruments.size());
  Bytes b(data, 0);
  put16(b, 8, static_cast<uint16_t>(instruments.size()));
  put32(b, 12, list);
  put32(b, 16, data);
  for (size_t i = 0; i < instruments.size(); ++i) {
    put16(b, list + 12 * i, static_cast<uint16_t>(i));
    std::copy(instruments[i].first.begin(), instruments[i].first.end(), b.begin() + static_cast<long>(list + 12 * i + 3));
  }
  for (const auto& [name, timbre] : instruments) {
    b.push_back(0);
    b.push_back(0);
    b.insert(b.end(), timbre.begin(), timbre.end());
  }
  return b;
}

class TempDir {
 public:
  TempDir() : path_(std::filesystem::temp_directory_path() / ("music_test_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string write(const std::string& name, const Bytes& bytes) const {
    const std::string p = (path_ / name).string();
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }
  std::string path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace music_test
