/*
 * Reduces a run's output to text that a test can check. The comparison loads both files as lines
 * and stops at the first difference, so its answer stays one short message. The digest checks a
 * WAV header, then hashes the samples a second at a time into lines; a caller writes those to a
 * file and hands it to the comparison.
 */
#include "tests/golden/golden_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace golden {

namespace {

// An empty file and a missing one both give no lines, so readable tells them apart. It is taken
// before the loop, which leaves the stream in a failed state.
std::vector<std::string> read_lines(const std::string& path, bool& readable) {
  std::ifstream in(path);
  readable = static_cast<bool>(in);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Little-endian, read from the highest byte down: bytes 10 27 give 0x2710. The cast stops bytes
// from 0x80 up being sign-extended.
uint32_t le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

std::string hex64(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace

std::string first_difference(const std::string& committed, const std::string& made) {
  bool committed_readable = false, made_readable = false;
  const std::vector<std::string> want = read_lines(committed, committed_readable);
  const std::vector<std::string> got = read_lines(made, made_readable);
  if (!committed_readable) return "cannot read " + committed;
  if (!made_readable) return "cannot read " + made;
  // Runs to the end of the longer file; the two length checks must come before either line is
  // indexed.
  for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
    const std::string where = made + " line " + std::to_string(i + 1);
    if (i >= got.size()) return where + ": the run ended; " + committed + " goes on with\n  " + want[i];
    if (i >= want.size()) return where + ": " + committed + " ended; the run goes on with\n  " + got[i];
    if (want[i] == got[i]) continue;
    size_t column = 0;
    while (column < want[i].size() && column < got[i].size() && want[i][column] == got[i][column]) ++column;
    return where + " differs from character " + std::to_string(column + 1) + ":\n  committed: " + want[i] +
           "\n  this run:  " + got[i];
  }
  return "";
}

bool wav_digest(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The canonical 44-byte header our captures write: RIFF, a 16-byte fmt chunk, then data.
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
      bytes.compare(36, 4, "data") != 0 || le(bytes, 20, 2) != 1 || le(bytes, 34, 2) != 16) {
    error = path + " is no 16-bit PCM WAV file";
    return false;
  }
  const uint32_t rate = le(bytes, 24, 4), channels = le(bytes, 22, 2), data_size = le(bytes, 40, 4);
  // A zero rate would stall the loop below and zero channels would divide by zero. The subtraction
  // cannot wrap, since 44 bytes are known to be there.
  if (rate == 0 || channels == 0 || data_size > bytes.size() - 44) {
    error = path + ": its header names no rate, no channels or more data than the file holds";
    return false;
  }
  const size_t frame = 2 * channels, frames = data_size / frame, second = rate;
  lines = {"rate " + std::to_string(rate) + " channels " + std::to_string(channels) + " frames " + std::to_string(frames)};
  // 25 frames at rate 10 give 0-9, 10-19 and 20-24.
  for (size_t first = 0; first < frames; first += second) {
    const size_t last = std::min(frames, first + second);
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (size_t at = 44 + first * frame; at < 44 + last * frame; ++at) {
      hash = (hash ^ static_cast<uint8_t>(bytes[at])) * 0x100000001b3ULL;
    }
    lines.push_back("frames " + std::to_string(first) + "-" + std::to_string(last - 1) + " " + hex64(hash));
  }
  return true;
}

}  // namespace golden
