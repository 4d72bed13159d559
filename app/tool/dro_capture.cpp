/*
 * Turns a timed stream of chip register writes into a capture file. Index port writes only select
 * a register; data port writes become code and value pairs in a temporary file, preceded by pairs
 * for the time elapsed. Register codes are handed out on first use, so the header, code table and
 * final delay codes can be produced only in save(), which copies the pairs behind them.
 */
#include "app/tool/dro_capture.h"

#include <algorithm>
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
// The delay codes follow the register codes, so they are known only at the end: the pairs
// hold these stand-ins until then. The chip has far fewer registers than 254.
constexpr uint8_t kShortDelayStandIn = 0xFE;
constexpr uint8_t kLongDelayStandIn = 0xFF;

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

int64_t rounded_ms(pc::Time t) { return (static_cast<pc::Wide>(t) * 1000 + pc::kSecond / 2) / pc::kSecond; }

DroCapture::DroCapture() : pairs_(std::tmpfile()) {
  if (!pairs_) error_ = errno;
  code_of_.fill(-1);
}

DroCapture::~DroCapture() {
  if (pairs_) std::fclose(pairs_);
}

uint8_t DroCapture::read(uint16_t, pc::Time) { return 0xFF; }

void DroCapture::write(uint16_t port, uint8_t value, pc::Time t) {
  if (port == pc::Opl2::kIndexPort) {
    index_ = value;
  } else if (port == pc::Opl2::kDataPort && pc::Opl2::has_register(index_)) {
    // The absolute time is rounded, not each gap, so rounding errors do not add up: writes at 0.4,
    // 0.8 and 1.2 ms land on 0, 1 and 1.
    const int64_t ms = start_held_ ? at_ms_ : rounded_ms(t);
    put_delay(ms - at_ms_);
    at_ms_ = ms;
    if (code_of_[index_] < 0) {
      code_of_[index_] = static_cast<int>(codemap_.size());
      codemap_.push_back(index_);
    }
    put_pair(static_cast<uint8_t>(code_of_[index_]), value);
  }
}

void DroCapture::hold_start() { start_held_ = true; }

void DroCapture::begin_at(pc::Time t) {
  if (!start_held_) return;
  start_held_ = false;
  // The clock jumps here without a put_delay(), so the skipped time leaves no pairs, and save()
  // subtracts start_ms_ from the length. The max keeps the clock from running backwards.
  start_ms_ = std::max(rounded_ms(t), at_ms_);
  at_ms_ = start_ms_;
}

void DroCapture::put_pair(uint8_t code, uint8_t value) {
  const uint8_t pair[2] = {code, value};
  // The first error sticks and stops later writes, which also keeps a null pairs_ from being used.
  if (error_ == 0 && std::fwrite(pair, 1, 2, pairs_) != 2) error_ = errno;
  ++pair_count_;
}

void DroCapture::put_delay(int64_t ms) {
  while (ms > 0) {
    if (ms > kShortDelayLimit) {
      // A long delay pair covers 1 to 256 steps of 256 ms, stored less one. For 1000 ms, 3 steps
      // are stored as 2, and the remaining 232 ms become a short delay stored as 231.
      const int64_t steps = std::min<int64_t>(ms / kShortDelayLimit, 256);
      put_pair(kLongDelayStandIn, static_cast<uint8_t>(steps - 1));
      ms -= steps * kShortDelayLimit;
    } else {
      put_pair(kShortDelayStandIn, static_cast<uint8_t>(ms - 1));
      ms = 0;
    }
  }
}

bool DroCapture::save(const std::string& path, pc::Time end, std::string& error) {
  const int64_t end_ms = std::max(rounded_ms(end), at_ms_);
  // The closing delay must come before the header is built, because it raises pair_count_.
  put_delay(end_ms - at_ms_);
  at_ms_ = end_ms;
  const auto short_code = static_cast<uint8_t>(codemap_.size());
  const auto long_code = static_cast<uint8_t>(codemap_.size() + 1);
  std::vector<uint8_t> header(kSignature, kSignature + 8);
  put16(header, 2);
  put16(header, 0);
  put32(header, pair_count_);
  put32(header, static_cast<uint32_t>(end_ms - start_ms_));
  header.insert(header.end(), {kHardwareOpl2, kFormatInterleaved, kNoCompression, short_code, long_code,
                               static_cast<uint8_t>(codemap_.size())});
  header.insert(header.end(), codemap_.begin(), codemap_.end());

  pc::ReplacingFile out(path);
  out.write(header.data(), header.size());
  if (error_ == 0 && (std::fflush(pairs_) != 0 || std::fseek(pairs_, 0, SEEK_SET) != 0)) error_ = errno;
  uint8_t block[1 << 16];
  size_t got = 0;
  while (error_ == 0 && (got = std::fread(block, 1, sizeof block, pairs_)) > 0) {
    // Only even offsets hold codes; a value byte of 0xFE or 0xFF must stay as it is. The even
    // block size keeps pairs from being split between full blocks.
    for (size_t i = 0; i + 1 < got; i += 2) {
      if (block[i] == kShortDelayStandIn) block[i] = short_code;
      if (block[i] == kLongDelayStandIn) block[i] = long_code;
    }
    out.write(block, got);
  }
  if (error_ == 0 && std::ferror(pairs_)) error_ = errno;
  if (error_ != 0) {
    error = "cannot write '" + path + "': " + std::strerror(error_);
    return false;
  }
  if (!out.commit()) {
    error = "cannot write '" + path + "': " + out.failure();
    return false;
  }
  return true;
}

}  // namespace tool
