#include "wormpit/pc/devices.h"

#include <algorithm>

namespace pc {

// ---- VGA ---------------------------------------------------------------------------------

namespace {

// The standard VGA default colour table, built from its known structure: the 16 EGA colours,
// a 16-step grey ramp, then 24-step hue circles at three intensities and three saturations,
// and 8 blacks.
std::array<uint8_t, 768> build_default_colours() {
  std::array<uint8_t, 768> c{};
  auto set = [&c](int i, uint8_t r, uint8_t g, uint8_t b) {
    c[i * 3] = r;
    c[i * 3 + 1] = g;
    c[i * 3 + 2] = b;
  };
  for (int i = 0; i < 16; ++i) {
    const uint8_t bright = (i & 8) ? 0x15 : 0;
    const uint8_t r = static_cast<uint8_t>(((i & 4) ? 0x2A : 0) + bright);
    uint8_t g = static_cast<uint8_t>(((i & 2) ? 0x2A : 0) + bright);
    const uint8_t b = static_cast<uint8_t>(((i & 1) ? 0x2A : 0) + bright);
    if (i == 6) g = 0x15;  // brown, not dark yellow
    set(i, r, g, b);
  }
  static constexpr uint8_t kGrey[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                        0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
  for (int i = 0; i < 16; ++i) set(16 + i, kGrey[i], kGrey[i], kGrey[i]);
  // Levels from "off" to "full" for each intensity (high, medium, low) and saturation.
  static constexpr uint8_t kLevels[3][3][5] = {
      {{0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F}},
      {{0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C}},
      {{0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}}};
  int index = 32;
  for (const auto& intensity : kLevels) {
    for (const auto& lv : intensity) {
      // Around the circle from blue: red rises, blue falls, green rises, red falls,
      // blue rises, green falls; each leg takes four steps.
      int r = 0, g = 0, b = 4;
      // Each pair names a component (0 red, 1 green, 2 blue) and its direction. A leg moves it
      // between levels 0 and 4, so the six legs stay inside lv and end where they began.
      const int legs[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
      for (const auto& leg : legs) {
        for (int step = 0; step < 4; ++step) {
          set(index++, lv[r], lv[g], lv[b]);
          int* component = leg[0] == 0 ? &r : leg[0] == 1 ? &g : &b;
          *component += leg[1];
        }
      }
    }
  }
  return c;  // entries 248-255 stay black
}

}  // namespace

const std::array<uint8_t, 768>& Vga::default_colours() {
  static const std::array<uint8_t, 768> table = build_default_colours();
  return table;
}

Vga::Vga() : dac_(default_colours()) {}

void Vga::set_mode(uint8_t mode) {
  mode_ = mode;
  ++write_chances_;
  if (!(mode & 0x80)) memory_.fill(0);
  dac_ = default_colours();
  read_index_ = write_index_ = 0;
  read_component_ = write_component_ = 0;
  ++dac_version_;
}

uint8_t Vga::read(uint16_t port, Time) {
  switch (port) {
    case 0x3C7:
      return last_index_was_read_ ? 0x03 : 0x00;
    case 0x3C8:
      return write_index_;
    case 0x3C9: {
      // Three reads give red, green and blue of one entry, then the index moves on. Reading and
      // writing keep separate positions, so one does not disturb the other.
      const uint8_t v = dac_[read_index_ * 3 + read_component_];
      if (++read_component_ == 3) {
        read_component_ = 0;
        ++read_index_;
      }
      return v;
    }
    default:
      return 0xFF;
  }
}

void Vga::write(uint16_t port, uint8_t value, Time) {
  switch (port) {
    case 0x3C7:
      read_index_ = value;
      read_component_ = 0;
      last_index_was_read_ = true;
      break;
    case 0x3C8:
      write_index_ = value;
      write_component_ = 0;
      last_index_was_read_ = false;
      break;
    case 0x3C9:
      dac_[write_index_ * 3 + write_component_] = value & 0x3F;
      ++dac_version_;
      if (++write_component_ == 3) {
        write_component_ = 0;
        ++write_index_;
      }
      break;
    default:
      break;
  }
}

// ---- interrupt controllers ------------------------------------------------------------------

uint8_t Pic::read(uint16_t port, Time) {
  const int chip = port >= 0xA0 ? 1 : 0;
  return (port & 1) ? mask_[chip] : request_[chip];
}

void Pic::write(uint16_t port, uint8_t value, Time) {
  const int chip = port >= 0xA0 ? 1 : 0;
  if (port & 1) {
    mask_[chip] = value;
    return;
  }
  if (value == 0x20 && service_[chip] != 0) {
    // Non-specific end of interrupt: the highest-priority request in service ends.
    const uint8_t s = service_[chip];
    // Lower bits have higher priority, so clearing the lowest set bit ends the most urgent
    // interrupt: 06h becomes 04h.
    service_[chip] = static_cast<uint8_t>(s & (s - 1));
  }
}

// A request is one bit: raised again before it is acknowledged, it still yields one interrupt.
void Pic::raise(int irq) { request_[irq >> 3] |= static_cast<uint8_t>(1u << (irq & 7)); }

void Pic::acknowledge(int irq) {
  const uint8_t bit = static_cast<uint8_t>(1u << (irq & 7));
  request_[irq >> 3] &= static_cast<uint8_t>(~bit);
  service_[irq >> 3] |= bit;
  if (irq >= 8) service_[0] |= 0x04;
}


// ---- interval timer and port 61h ----------------------------------------------------------

Pit::Pit(Pic& pic) : pic_(pic), next_irq0_(65536 * kPitTick) {}

void Pit::load(int channel, uint32_t count, Time t) {
  Channel& ch = channel_[channel];
  ch.divisor = count == 0 ? 65536 : count;
  ch.loaded_at = t;
  // A count written takes effect at once.
  if (channel == 0) next_irq0_ = t + static_cast<Time>(ch.divisor) * kPitTick;
}

// Adds the period to the due time, not to the time of the call, so a late call does not make the
// clock drift.
void Pit::fire_irq0() {
  pic_.raise(0);
  next_irq0_ += static_cast<Time>(channel_[0].divisor) * kPitTick;
}

// Works the count out from the ticks since loading instead of stepping it. In mode 0 it runs on
// past zero: 100 loaded and 101 ticks gone reads 65,535. In mode 3, 1,000 loaded and 600 ticks
// gone gives 1,200 mod 1,000 = 200 and reads 800.
uint16_t Pit::current_count(int channel, Time t) const {
  const Channel& ch = channel_[channel];
  const int64_t elapsed = (t - ch.loaded_at) / kPitTick;
  if (ch.mode == 0) {
    const int64_t left = static_cast<int64_t>(ch.divisor) - elapsed;
    return static_cast<uint16_t>(left);
  }
  const int64_t step = ch.mode == 3 ? 2 : 1;  // mode 3 counts down by two, twice a period
  const int64_t period = ch.divisor;
  const int64_t in_period = (elapsed * step) % period;
  return static_cast<uint16_t>(period - in_period);
}

// Mode 0 goes high once the count has run out and stays so; the other modes give a square wave
// whose high half takes the odd tick: divisor 5 is 3 high, 2 low.
bool Pit::channel2_output(Time t) const {
  const Channel& ch = channel_[2];
  const int64_t elapsed = (t - ch.loaded_at) / kPitTick;
  if (ch.mode == 0) return elapsed >= ch.divisor;
  const int64_t in_period = elapsed % ch.divisor;
  return in_period < (ch.divisor + 1) / 2;
}

uint8_t Pit::read(uint16_t port, Time t) {
  if (port == 0x61) {
    // Bit 4 toggles at each memory refresh: 32,768 rising edges a second.
    const bool refresh = ((t / (kRefreshEdge / 2)) & 1) != 0;
    return static_cast<uint8_t>((port61_ & 0x0F) | (refresh ? 0x10 : 0) |
                                (channel2_output(t) ? 0x20 : 0));
  }
  if (port < 0x40 || port > 0x42) return 0xFF;
  Channel& ch = channel_[port - 0x40];
  const uint16_t value = ch.latched ? ch.latch : current_count(port - 0x40, t);
  uint8_t result;
  if (ch.access == 2) {
    result = static_cast<uint8_t>(value >> 8);
    ch.latched = false;
  } else if (ch.access == 1) {
    result = static_cast<uint8_t>(value);
    ch.latched = false;
  } else {
    // Low byte first, then high. A latched count is released only after the high byte, so both
    // halves belong to the same moment.
    result = ch.latch_high_next ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
    if (ch.latch_high_next) ch.latched = false;
    ch.latch_high_next = !ch.latch_high_next;
  }
  return result;
}

void Pit::write(uint16_t port, uint8_t value, Time t) {
  if (port == 0x61) {
    port61_ = value & 0x0F;
    return;
  }
  if (port == 0x43) {
    const int channel = value >> 6;
    if (channel == 3 || channel == 1) return;  // read-back and the refresh channel: not modelled
    Channel& ch = channel_[channel];
    const uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch command
      ch.latch = current_count(channel, t);
      ch.latched = true;
      ch.latch_high_next = false;
      return;
    }
    ch.access = access;
    ch.mode = static_cast<uint8_t>((value >> 1) & 7);
    if (ch.mode > 5) ch.mode &= 3;
    // The next data byte is taken as a low byte, even if half a count had been written before.
    ch.expect_high = false;
    return;
  }
  if (port < 0x40 || port > 0x42) return;
  const int channel = port - 0x40;
  Channel& ch = channel_[channel];
  switch (ch.access) {
    case 1:
      load(channel, value, t);
      break;
    case 2:
      load(channel, static_cast<uint32_t>(value) << 8, t);
      break;
    default:
      // The old divisor runs on until the second byte: A9h then 04h loads 1,193, on channel 0
      // about 1,000 interrupts a second.
      if (!ch.expect_high) {
        ch.low = value;
        ch.expect_high = true;
      } else {
        ch.expect_high = false;
        load(channel, static_cast<uint32_t>(ch.low) | (static_cast<uint32_t>(value) << 8), t);
      }
      break;
  }
}

// ---- real-time clock ---------------------------------------------------------------------------

Rtc::Rtc(Pic& pic) : pic_(pic) {}

// Length of the periodic interrupt in cycles of the 32,768 Hz crystal; 0 means none. Rate 6 gives
// 32 cycles, or 1,024 Hz, and rate 15 gives 16,384, or 2 Hz.
int64_t Rtc::period_cycles(uint8_t rate_select) {
  rate_select &= 0x0F;
  if (rate_select == 0) return 0;
  if (rate_select <= 2) return rate_select == 1 ? 128 : 256;  // 256 Hz and 128 Hz, as on the chip
  return int64_t{1} << (rate_select - 1);
}

Time Rtc::next_event_after(Time t) const {
  const int64_t cycles = period_cycles(reg_a_);
  if (cycles == 0) return -1;
  // The divider chain runs on: periodic edges sit on whole multiples of the period.
  const Time period = cycles * kPitHz;
  // Strictly later than t, even when t is itself an edge; otherwise fire_periodic would schedule
  // the same event again.
  return (t / period + 1) * period;
}

void Rtc::reschedule(Time t) {
  period_ = period_cycles(reg_a_) * kPitHz;
  next_event_ = next_event_after(t);
}

void Rtc::fire_periodic(Time t) {
  const bool was_asserted = reg_c_ & 0x80;
  reg_c_ |= 0x40;
  if (reg_b_ & 0x40) reg_c_ |= 0x80;
  if (!was_asserted && (reg_c_ & 0x80)) pic_.raise(8);
  // Fired at its edge, the next is a period on (the edges sit on whole periods); no division
  // at each of the sample player's thousands of interrupts a second.
  next_event_ = t == next_event_ && period_ > 0 ? t + period_ : next_event_after(t);
}

uint32_t Rtc::time_of_day(Time t) const {
  return static_cast<uint32_t>((time_of_day_ + t / kSecond) % 86400);
}

namespace {
uint8_t bcd(uint32_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }
}  // namespace

uint8_t Rtc::read(uint16_t port, Time t) {
  if (port == 0x70) return index_;
  // The time of day only for its registers: the sample player reads register C thousands of
  // times a second.
  auto tod = [this, t] { return time_of_day(t); };
  const bool binary = reg_b_ & 0x04;
  auto encode = [binary](uint32_t v) { return binary ? static_cast<uint8_t>(v) : bcd(v); };
  switch (index_ & 0x7F) {
    case 0x00:
      return encode(tod() % 60);
    case 0x02:
      return encode(tod() / 60 % 60);
    case 0x04:
      return encode(tod() / 3600);
    case 0x0A:
      return reg_a_ & 0x7F;  // update-in-progress never reads as set
    case 0x0B:
      return reg_b_;
    case 0x0C: {
      const uint8_t value = reg_c_;
      reg_c_ = 0;  // reading register C acknowledges the interrupt
      return value;
    }
    case 0x0D:
      return 0x80;  // battery good
    default:
      return 0;
  }
}

void Rtc::write(uint16_t port, uint8_t value, Time t) {
  if (port == 0x70) {
    index_ = value;
    return;
  }
  switch (index_ & 0x7F) {
    case 0x0A:
      reg_a_ = value & 0x7F;
      reschedule(t);
      break;
    case 0x0B:
      reg_b_ = value;
      if (next_event_ < 0) reschedule(t);
      break;
    default:
      break;
  }
}

// ---- keyboard controller ----------------------------------------------------------------------

KeyboardController::KeyboardController(Pic& pic) : pic_(pic) {}

uint8_t KeyboardController::read(uint16_t port, Time) {
  if (port == 0x60) {
    full_ = false;
    return output_;  // the byte stays readable until the next one arrives
  }
  return full_ ? 0x1D : 0x1C;  // status: system flag, output buffer full bit 0
}

void KeyboardController::write(uint16_t, uint8_t, Time) {}

void KeyboardController::key(uint16_t code, bool down, Time t) {
  if (down) {
    typematic_.press(code, t);
  } else {
    typematic_.release(code);
  }
  queue_key_bytes(code, down);
}

void KeyboardController::queue_key_bytes(uint16_t code, bool down) {
  uint8_t bytes[6];
  const int n = key_bytes(code, down, bytes);
  pending_.insert(pending_.end(), bytes, bytes + n);
}

void KeyboardController::run_to(Time t) {
  while (typematic_.next_repeat() >= 0 && typematic_.next_repeat() <= t) {
    queue_key_bytes(typematic_.take_repeat(), true);
  }
  if (pending_.empty() || !line_free()) return;
  output_ = pending_.front();
  pending_.pop_front();
  full_ = true;
  pic_.raise(1);
}

// Writes the bytes a keyboard sends for a press or release and returns how many, at most 6, which
// out must have room for. Ordinary keys set bit 7 on release, so 1Eh becomes 9Eh. Pause sends its
// whole sequence on the press and nothing on release.
int key_bytes(uint16_t code, bool down, uint8_t out[6]) {
  if (code == kKeyPause) {
    if (!down) return 0;
    const uint8_t seq[6] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    std::copy(seq, seq + 6, out);
    return 6;
  }
  if (code == kKeyPrintScreen) {
    const uint8_t make[4] = {0xE0, 0x2A, 0xE0, 0x37};
    const uint8_t brk[4] = {0xE0, 0xB7, 0xE0, 0xAA};
    std::copy(down ? make : brk, (down ? make : brk) + 4, out);
    return 4;
  }
  int n = 0;
  if (code & kExtended) out[n++] = 0xE0;
  out[n++] = static_cast<uint8_t>((code & 0x7F) | (down ? 0 : 0x80));
  return n;
}

void Typematic::press(uint16_t code, Time t) {
  if (held_ && code_ == code) return;  // a host repeat: ours are generated
  // Pause sends no release, so counting it as held would leave it repeating.
  held_ = code != kKeyPause;
  code_ = code;
  next_ = t + kDelay;
}

void Typematic::release(uint16_t code) {
  // Releasing an older key does not stop the repeat of the one pressed last.
  if (held_ && code_ == code) held_ = false;
}

uint16_t Typematic::take_repeat() {
  next_ += kPeriod;
  return code_;
}

}  // namespace pc
