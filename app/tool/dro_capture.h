// A capture of the FM chip's register writes in the DOSBox Raw OPL v2.0 format: every write
// to a register the chip has, at its emulated time rounded to whole milliseconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wormpit/pc/bus.h"

namespace tool {

class DroCapture : public pc::PortDevice {
 public:
  struct Write {
    int64_t ms;  // absolute emulated time, rounded
    uint8_t reg;
    uint8_t value;
  };

  uint8_t read(uint16_t port, pc::Time t) override;
  // Sees the writes to 388h and 389h.
  void write(uint16_t port, uint8_t value, pc::Time t) override;

  const std::vector<Write>& writes() const { return writes_; }
  // The whole file for a capture that ends at `end` (emulated time).
  std::vector<uint8_t> file(pc::Time end) const;
  bool save(const std::string& path, pc::Time end, std::string& error) const;

 private:
  uint8_t index_ = 0;
  std::vector<Write> writes_;
};

int64_t rounded_ms(pc::Time t);

}  // namespace tool
