// Records the writes that reach chosen ports of the running machine, with their emulated
// times, so a test can check the traffic a module produces.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "wormpit/pc/machine.h"

namespace sound_test {

struct PortWrite {
  uint16_t port;
  uint8_t value;
  pc::Time time;
  bool operator==(const PortWrite& o) const { return port == o.port && value == o.value; }
};

// The machine owns the log, so it lives as long as the machine can write to it.
class PortLog : public pc::PortDevice {
 public:
  static PortLog& attach(pc::Machine& m, std::initializer_list<uint16_t> ports) {
    auto log = std::make_unique<PortLog>();
    PortLog& ref = *log;
    for (uint16_t p : ports) m.observe(p, &ref);
    m.adopt(std::move(log));
    return ref;
  }
  uint8_t read(uint16_t, pc::Time) override { return 0xFF; }
  void write(uint16_t port, uint8_t value, pc::Time t) override { writes.push_back({port, value, t}); }

  std::vector<uint8_t> values(uint16_t port) const {
    std::vector<uint8_t> out;
    for (const PortWrite& w : writes) {
      if (w.port == port) out.push_back(w.value);
    }
    return out;
  }
  void clear() { writes.clear(); }

  std::vector<PortWrite> writes;
};

}  // namespace sound_test
