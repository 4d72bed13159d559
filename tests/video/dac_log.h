// Records the colour register writes of the running machine with their emulated times and
// replays them, so a test can see the colours a timed effect showed after each of its steps.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "wormpit/pc/machine.h"

class DacLog : public pc::PortDevice {
 public:
  using Table = std::array<uint8_t, 768>;

  // The machine owns the log, so it lives as long as the machine can write to it.
  static DacLog& attach(pc::Machine& m) {
    auto log = std::make_unique<DacLog>();
    DacLog& ref = *log;
    m.observe(0x3C8, &ref);
    m.observe(0x3C9, &ref);
    m.adopt(std::move(log));
    return ref;
  }
  uint8_t read(uint16_t, pc::Time) override { return 0xFF; }
  void write(uint16_t port, uint8_t value, pc::Time t) override { writes_.push_back({port, value, t}); }

  // Port writes take no emulated time, so the writes of one step share a time and a step's
  // Delay separates it from the next. Returns the DAC after each group of writes, starting
  // from `start`.
  std::vector<Table> Steps(const Table& start) const {
    std::vector<Table> steps;
    Table dac = start;
    int index = 0, component = 0;
    for (size_t i = 0; i < writes_.size(); ++i) {
      const Write& w = writes_[i];
      if (w.port == 0x3C8) {
        index = w.value;
        component = 0;
      } else {
        dac[index * 3 + component] = w.value;
        if (++component == 3) {
          component = 0;
          index = (index + 1) & 0xFF;
        }
      }
      if (i + 1 == writes_.size() || writes_[i + 1].time != w.time) steps.push_back(dac);
    }
    return steps;
  }
  // Times of the steps, as Steps() groups them.
  std::vector<pc::Time> StepTimes() const {
    std::vector<pc::Time> times;
    for (size_t i = 0; i < writes_.size(); ++i) {
      if (i + 1 == writes_.size() || writes_[i + 1].time != writes_[i].time) times.push_back(writes_[i].time);
    }
    return times;
  }
  size_t size() const { return writes_.size(); }
  void clear() { writes_.clear(); }

 private:
  struct Write {
    uint16_t port;
    uint8_t value;
    pc::Time time;
  };
  std::vector<Write> writes_;
};
