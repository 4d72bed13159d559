#include "app/tool/dro_capture.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "wormpit/pc/files.h"
#include "wormpit/pc/sound/opl2.h"

namespace tool {

namespace {

constexpr char kSignature[] = "DBRAWOPL";
constexpr uint8_t kHardwareOpl2 = 0;
constexpr uint8_t kFormatInterleaved = 0;
constexpr uint8_t kNoCompression = 0;
constexpr int64_t kShortDelayLimit = 256;  // a short delay covers 1 to 256 ms

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The delay pairs for `ms` milliseconds.
void put_delay(std::vector<uint8_t>& pairs, int64_t ms, uint8_t short_code, uint8_t long_code) {
  while (ms > 0) {
    if (ms > kShortDelayLimit) {
      const int64_t steps = std::min<int64_t>(ms / kShortDelayLimit, 256);
      pairs.push_back(long_code);
      pairs.push_back(static_cast<uint8_t>(steps - 1));
      ms -= steps * kShortDelayLimit;
    } else {
      pairs.push_back(short_code);
      pairs.push_back(static_cast<uint8_t>(ms - 1));
      ms = 0;
    }
  }
}

}  // namespace

int64_t rounded_ms(pc::Time t) { return (static_cast<pc::Wide>(t) * 1000 + pc::kSecond / 2) / pc::kSecond; }

uint8_t DroCapture::read(uint16_t, pc::Time) { return 0xFF; }

void DroCapture::write(uint16_t port, uint8_t value, pc::Time t) {
  if (port == pc::Opl2::kIndexPort) {
    index_ = value;
  } else if (port == pc::Opl2::kDataPort && pc::Opl2::has_register(index_)) {
    writes_.push_back({rounded_ms(t), index_, value});
  }
}

std::vector<uint8_t> DroCapture::file(pc::Time end) const {
  // Codes in the order the registers were first written; the two delay codes follow them.
  std::array<int, 256> code_of;
  code_of.fill(-1);
  std::vector<uint8_t> codemap;
  for (const Write& w : writes_) {
    if (code_of[w.reg] < 0) {
      code_of[w.reg] = static_cast<int>(codemap.size());
      codemap.push_back(w.reg);
    }
  }
  const uint8_t short_code = static_cast<uint8_t>(codemap.size());
  const uint8_t long_code = static_cast<uint8_t>(codemap.size() + 1);
  std::vector<uint8_t> pairs;
  int64_t at = 0;
  for (const Write& w : writes_) {
    put_delay(pairs, w.ms - at, short_code, long_code);
    at = w.ms;
    pairs.push_back(static_cast<uint8_t>(code_of[w.reg]));
    pairs.push_back(w.value);
  }
  const int64_t end_ms = std::max(rounded_ms(end), at);
  put_delay(pairs, end_ms - at, short_code, long_code);

  std::vector<uint8_t> out(kSignature, kSignature + 8);
  put16(out, 2);
  put16(out, 0);
  put32(out, static_cast<uint32_t>(pairs.size() / 2));
  put32(out, static_cast<uint32_t>(end_ms));
  out.push_back(kHardwareOpl2);
  out.push_back(kFormatInterleaved);
  out.push_back(kNoCompression);
  out.push_back(short_code);
  out.push_back(long_code);
  out.push_back(static_cast<uint8_t>(codemap.size()));
  out.insert(out.end(), codemap.begin(), codemap.end());
  out.insert(out.end(), pairs.begin(), pairs.end());
  return out;
}

bool DroCapture::save(const std::string& path, pc::Time end, std::string& error) const {
  const std::vector<uint8_t> bytes = file(end);
  pc::ReplacingFile out(path);
  if (!out.is_open() || !out.write(bytes.data(), bytes.size()) || !out.commit()) {
    error = "cannot write '" + path + "': " + out.failure();
    return false;
  }
  return true;
}

}  // namespace tool
