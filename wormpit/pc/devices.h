// The built-in devices of the virtual PC: VGA, interrupt controllers, interval timer with the
// system control port, real-time clock and keyboard controller.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <deque>

#include "wormpit/pc/bus.h"

namespace pc {

// VGA: the frame buffer and the colour registers (DAC) with their auto-incrementing indexes.
class Vga : public PortDevice {
 public:
  Vga();
  uint8_t read(uint16_t port, Time t) override;
  void write(uint16_t port, uint8_t value, Time t) override;

  void set_mode(uint8_t mode);  // int 10h function 00h
  uint8_t mode() const { return mode_; }
  bool graphics_shown() const { return (mode_ & 0x7F) == 0x13; }

  uint8_t* memory() { return memory_.data(); }
  const std::array<uint8_t, 768>& dac() const { return dac_; }
  // Bumped on every colour register write, so presentation knows when colours changed.
  uint64_t dac_version() const { return dac_version_; }
  // The program writes the frame buffer through pointers, so no write is seen: this count
  // moves instead whenever code that may write it may have run (the program between its
  // waits, a handler that has not said it leaves the screen alone, the mouse driver's user
  // handler, a mode set). A frame found equal to a copy stays so while the count stands.
  uint64_t write_chances() const { return write_chances_; }
  void note_write_chance() { ++write_chances_; }

  static const std::array<uint8_t, 768>& default_colours();

 private:
  std::array<uint8_t, kVideoMemorySize> memory_{};
  std::array<uint8_t, 768> dac_{};
  uint8_t mode_ = 0x03;
  uint8_t read_index_ = 0, write_index_ = 0;
  uint8_t read_component_ = 0, write_component_ = 0;
  bool last_index_was_read_ = false;
  uint64_t dac_version_ = 1;
  uint64_t write_chances_ = 1;
};

// The two cascaded interrupt controllers: masks, requests and in-service bits.
class Pic : public PortDevice {
 public:
  uint8_t read(uint16_t port, Time t) override;
  void write(uint16_t port, uint8_t value, Time t) override;

  void raise(int irq);  // an edge on the line: the request is latched
  // The highest-priority request that may be delivered now, or -1.
  int deliverable() const {
    const uint8_t slave = request_[1] & ~mask_[1] & above_service(service_[1]);
    // The slave reaches the CPU through the master's line 2, whose own request is never used.
    const uint8_t lines = ((request_[0] & ~0x04) | (slave ? 0x04 : 0)) & ~mask_[0] & above_service(service_[0]);
    if (lines == 0) return -1;
    const int line = std::countr_zero(lines);
    return line == 2 ? 8 + std::countr_zero(slave) : line;
  }
  void acknowledge(int irq);  // the CPU takes the request: it goes in service
  bool in_service(int irq) const { return service_[irq >> 3] & (1u << (irq & 7)); }
  bool requested(int irq) const { return request_[irq >> 3] & (1u << (irq & 7)); }
  uint16_t mask() const { return static_cast<uint16_t>(mask_[0] | (mask_[1] << 8)); }

 private:
  // The lines of a controller that may still be delivered: those of higher priority (lower
  // number) than the highest-priority line in service.
  static uint8_t above_service(uint8_t service) {
    return service == 0 ? 0xFF : static_cast<uint8_t>((service & -service) - 1);
  }
  // [0] master (IRQ 0-7), [1] slave (IRQ 8-15, cascaded on master IRQ 2).
  std::array<uint8_t, 2> mask_{0xB8, 0xBF};
  std::array<uint8_t, 2> request_{0, 0};
  std::array<uint8_t, 2> service_{0, 0};
};

// Interval timer (channels 0 and 2) and the system control port 61h.
class Pit : public PortDevice {
 public:
  explicit Pit(Pic& pic);
  uint8_t read(uint16_t port, Time t) override;
  void write(uint16_t port, uint8_t value, Time t) override;

  // Channel 0 drives IRQ 0; the next edge is due at this time.
  Time next_irq0() const { return next_irq0_; }
  void fire_irq0();
  uint32_t divisor(int channel) const { return channel_[channel].divisor; }
  uint8_t mode(int channel) const { return channel_[channel].mode; }
  // Channel 2's output and the speaker bits, for the speaker model.
  bool channel2_output(Time t) const;
  Time channel2_loaded_at() const { return channel_[2].loaded_at; }
  uint8_t port61() const { return port61_; }

 private:
  struct Channel {
    uint8_t access = 3;   // 1 low byte, 2 high byte, 3 low then high
    uint8_t mode = 3;
    uint32_t divisor = 65536;
    bool expect_high = false;
    uint8_t low = 0;
    Time loaded_at = 0;
    bool latched = false;
    uint16_t latch = 0;
    bool latch_high_next = false;
  };
  void load(int channel, uint32_t count, Time t);
  uint16_t current_count(int channel, Time t) const;

  Pic& pic_;
  std::array<Channel, 3> channel_{};
  Time next_irq0_;
  uint8_t port61_ = 0x00;
};

// Real-time clock: registers A, B, C, the periodic interrupt on IRQ 8, and the time of day.
class Rtc : public PortDevice {
 public:
  explicit Rtc(Pic& pic);
  uint8_t read(uint16_t port, Time t) override;
  void write(uint16_t port, uint8_t value, Time t) override;

  // Periodic interrupt rate for a rate select value, in 32,768 Hz cycles per interrupt
  // (0: stopped).
  static int64_t period_cycles(uint8_t rate_select);
  // The next periodic event after t, or -1 while the rate select is 0.
  Time next_event_after(Time t) const;
  Time next_event() const { return next_event_; }
  void fire_periodic(Time t);
  void set_time_of_day(uint32_t seconds) { time_of_day_ = seconds; }
  uint32_t time_of_day(Time t) const;

 private:
  void reschedule(Time t);

  Pic& pic_;
  Time period_ = 0;  // of the periodic interrupt in machine time, 0 while stopped
  uint8_t index_ = 0;
  uint8_t reg_a_ = 0x26;  // 32,768 Hz base, 1,024 Hz periodic rate as the BIOS leaves it
  uint8_t reg_b_ = 0x02;
  uint8_t reg_c_ = 0x00;
  Time next_event_ = -1;
  uint32_t time_of_day_ = 0;
};

// Set-1 byte sequences of a key press or release. `code` is the make code; extended keys
// (the 0E0h-prefixed ones) carry kExtended. Pause and PrintScreen have their own sequences.
inline constexpr uint16_t kExtended = 0x100;
inline constexpr uint16_t kKeyPause = 0x245;        // E1 1D 45 E1 9D C5 on press, nothing on release
inline constexpr uint16_t kKeyPrintScreen = 0x137;  // E0 2A E0 37 / E0 B7 E0 AA
int key_bytes(uint16_t code, bool down, uint8_t out[6]);

// The PC keyboard's typematic repeat: the last key pressed repeats its make code after
// 500 ms, then 10.9 times a second, while it stays held.
class Typematic {
 public:
  static constexpr Time kDelay = kSecond / 2;
  static constexpr Time kPeriod = kSecond * 10 / 109;
  void press(uint16_t code, Time t);
  void release(uint16_t code);
  // The time of the next repeat, or -1.
  Time next_repeat() const { return held_ ? next_ : -1; }
  // Advances past the repeat due at next_repeat(); returns the repeating key.
  uint16_t take_repeat();

 private:
  bool held_ = false;
  uint16_t code_ = 0;
  Time next_ = 0;
};

// Keyboard controller: PC key events in, their set-1 bytes out at port 60h, one per IRQ 1 (the
// next once the line is neither requested nor in service), with the keyboard's typematic
// repeat. The machine runs it at its next event, as it runs the timers.
class KeyboardController : public PortDevice {
 public:
  explicit KeyboardController(Pic& pic);
  uint8_t read(uint16_t port, Time t) override;
  void write(uint16_t port, uint8_t value, Time t) override;

  // A PC key goes down or up at `t`: its bytes wait their turn, and the key repeats while it
  // stays held.
  void key(uint16_t code, bool down, Time t);
  // A byte as a keyboard sends it, behind those waiting.
  void queue(uint8_t byte) { pending_.push_back(byte); }
  bool has_pending() const { return !pending_.empty(); }
  // When the controller has something to do: `now` while a byte waits and IRQ 1 is free, else
  // the next repeat; -1 for nothing.
  Time next_event(Time now) const {
    if (!pending_.empty() && line_free()) return now;
    return typematic_.next_repeat();
  }
  // The next repeat of the held key, or -1.
  Time next_repeat() const { return typematic_.next_repeat(); }
  // Does what is due at `t`: each repeat due adds its make code, and the next byte waiting
  // goes into the output register, raising IRQ 1, if the line is free.
  void run_to(Time t);

 private:
  bool line_free() const { return !pic_.requested(1) && !pic_.in_service(1); }
  void queue_key_bytes(uint16_t code, bool down);

  Pic& pic_;
  Typematic typematic_;
  std::deque<uint8_t> pending_;
  uint8_t output_ = 0;
  bool full_ = false;
};

}  // namespace pc
