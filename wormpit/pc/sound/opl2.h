// The FM chip at 388h/389h: the register index latch, the data writes forwarded to an
// emulated synthesizer (the reference emulator or our own core) at its own sample rate, the
// two timers with their status register, and the wave-select enable bit of register 01h. Its
// output reaches the mix at the chip's own level through the card's coupling capacitor.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "wormpit/pc/bus.h"
#include "wormpit/pc/sound/fm_synthesizer.h"
#include "wormpit/pc/sound/output_filter.h"

namespace pc {

class Opl2 : public PortDevice, public SoundSource {
 public:
  static constexpr uint16_t kIndexPort = 0x388;
  static constexpr uint16_t kDataPort = 0x389;
  // One read of the status port took about one bus cycle on the ISA bus.
  static constexpr Time kBusCycle = kSecond / 1000000;

  explicit Opl2(FmEngine engine = preferred_fm_engine());
  explicit Opl2(std::unique_ptr<FmSynthesizer> synthesizer);
  ~Opl2() override;

  uint8_t read(uint16_t port, Time t) override;
  uint8_t read_repeated(uint16_t port, Time t, int count) override;
  void write(uint16_t port, uint8_t value, Time t) override;
  void render(float* mix, size_t count, int64_t first) override;

  // The last value written to a register (what the chip was told, before any gating).
  uint8_t reg(uint8_t index) const { return registers_[index]; }
  // Whether the chip has a register at this index.
  static bool has_register(uint8_t index);

 private:
  struct Timer {
    Time step = 0;            // one count of the timer
    bool running = false;
    bool masked = false;
    bool flag = false;
    Time next_overflow = 0;   // chip time
  };
  Time chip_time(Time t) const { return t + bus_cycles_ * kBusCycle; }
  void update_timers(Time chip_t);
  void write_control(uint8_t value, Time chip_t);
  Time period(int timer) const;
  void forward(uint8_t index, uint8_t value);
  bool quiet() const;

  std::unique_ptr<FmSynthesizer> synth_;
  std::array<uint8_t, 256> registers_{};
  uint8_t index_ = 0;
  int64_t bus_cycles_ = 0;
  std::array<Timer, 2> timers_{};
  bool wave_select_enabled_ = false;
  bool silent_ = true;  // nothing has sounded since the last check found every envelope at rest
  int64_t rested_ = 0;  // samples not made since then
  DcBlock coupling_;    // the output capacitor: the chip's output carries a steady level
};

}  // namespace pc
