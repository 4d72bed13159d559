// A capture of the FM chip's register writes in the DOSBox Raw OPL v2.0 format: every write
// to a register the chip has, at its emulated time rounded to whole milliseconds.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "wormpit/pc/bus.h"

namespace tool {

// The pairs are written to a temporary file as the writes come, so a long capture takes no
// more memory than a short one; the file is made whole by save().
class DroCapture : public pc::PortDevice {
 public:
  DroCapture();
  ~DroCapture() override;
  DroCapture(const DroCapture&) = delete;
  DroCapture& operator=(const DroCapture&) = delete;

  uint8_t read(uint16_t port, pc::Time t) override;
  // Sees the writes to 388h and 389h.
  void write(uint16_t port, uint8_t value, pc::Time t) override;

  // The writes from now on come at the capture's start, without the time between them, until
  // begin_at() says where the capture's time begins.
  void hold_start();
  void begin_at(pc::Time t);
  // Writes the whole file for a capture that ends at `end` (emulated time).
  bool save(const std::string& path, pc::Time end, std::string& error);

 private:
  void put_pair(uint8_t code, uint8_t value);
  void put_delay(int64_t ms);

  std::FILE* pairs_;  // the pairs so far, delays with stand-in codes
  int error_ = 0;     // errno of the first write to it that failed
  uint32_t pair_count_ = 0;
  int64_t at_ms_ = 0;  // the time of the last write
  int64_t start_ms_ = 0;  // the capture's start
  bool start_held_ = false;
  uint8_t index_ = 0;
  std::array<int, 256> code_of_;
  std::vector<uint8_t> codemap_;  // registers in the order they were first written
};

int64_t rounded_ms(pc::Time t);

}  // namespace tool
