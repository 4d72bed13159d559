#include "wormpit/pc/sound/opl2.h"

#include <algorithm>

namespace pc {

namespace {

// The chip's own level: the emulator's 16-bit samples span the output's full scale, so one
// operator at full level reaches about an eighth of it.
constexpr float kGain = 1.0f / 32768.0f;

constexpr uint8_t kRegTest = 0x01;
constexpr uint8_t kRegTimer1 = 0x02;
constexpr uint8_t kRegTimer2 = 0x03;
constexpr uint8_t kRegTimerControl = 0x04;
constexpr uint8_t kWaveSelectEnable = 0x20;
constexpr uint8_t kStatusIrq = 0x80;
constexpr uint8_t kStatusTimer1 = 0x40;
constexpr uint8_t kStatusTimer2 = 0x20;
// The unused low bits of the status register read as 06h on this chip.
constexpr uint8_t kStatusUnused = 0x06;

bool is_slot_offset(uint8_t offset) { return offset < 0x16 && (offset & 7) < 6; }
bool is_wave_register(uint8_t index) { return index >= 0xE0 && is_slot_offset(index & 0x1F); }

}  // namespace

Opl2::Opl2(FmEngine engine) : Opl2(make_fm_synthesizer(engine)) {}

Opl2::Opl2(std::unique_ptr<FmSynthesizer> synthesizer) : synth_(std::move(synthesizer)) {
  timers_[0].step = kSecond * 80 / 1000000;
  timers_[1].step = kSecond * 320 / 1000000;
}

Opl2::~Opl2() = default;

bool Opl2::has_register(uint8_t index) {
  switch (index >> 5) {
    case 0:
      return index == 0x01 || index == 0x02 || index == 0x03 || index == 0x04 || index == 0x08;
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
      return is_slot_offset(index & 0x1F);
    case 5:
      return (index & 0x0F) < 9 || index == 0xBD;
    case 6:
      return index < 0xD0 && (index & 0x0F) < 9;
    default:
      return false;
  }
}

Time Opl2::period(int timer) const {
  const uint8_t preset = registers_[timer == 0 ? kRegTimer1 : kRegTimer2];
  return (256 - preset) * timers_[timer].step;
}

void Opl2::update_timers(Time chip_t) {
  for (int i = 0; i < 2; ++i) {
    Timer& timer = timers_[i];
    if (!timer.running || chip_t < timer.next_overflow) continue;
    if (!timer.masked) timer.flag = true;
    const Time p = period(i);
    timer.next_overflow += ((chip_t - timer.next_overflow) / p + 1) * p;
  }
}

void Opl2::write_control(uint8_t value, Time chip_t) {
  update_timers(chip_t);
  if (value & 0x80) {  // resets both flags; the other bits are not looked at
    timers_[0].flag = timers_[1].flag = false;
    return;
  }
  for (int i = 0; i < 2; ++i) {
    Timer& timer = timers_[i];
    timer.masked = value & (i == 0 ? 0x40 : 0x20);
    if (timer.masked) timer.flag = false;
    const bool start = value & (1 << i);
    if (start && !timer.running) timer.next_overflow = chip_t + period(i);
    timer.running = start;
  }
}

uint8_t Opl2::read(uint16_t port, Time t) {
  const Time chip_t = chip_time(t);
  ++bus_cycles_;
  if (port != kIndexPort) return 0xFF;
  update_timers(chip_t);
  const bool t1 = timers_[0].flag, t2 = timers_[1].flag;
  return static_cast<uint8_t>((t1 || t2 ? kStatusIrq : 0) | (t1 ? kStatusTimer1 : 0) |
                              (t2 ? kStatusTimer2 : 0) | kStatusUnused);
}

// Each read takes its bus cycle; the timers' flags, once set, stay set, so the status at the
// last read is all that the reads before it could have changed.
uint8_t Opl2::read_repeated(uint16_t port, Time t, int count) {
  bus_cycles_ += count - 1;
  return read(port, t);
}

void Opl2::write(uint16_t port, uint8_t value, Time t) {
  if (port == kIndexPort) {
    index_ = value;
    return;
  }
  if (port != kDataPort) return;
  const uint8_t index = index_;
  if (index == kRegTimerControl) {
    write_control(value, chip_time(t));
    registers_[index] = value;
    return;
  }
  if (index == kRegTimer1 || index == kRegTimer2) update_timers(chip_time(t));
  registers_[index] = value;
  if (!has_register(index)) return;
  if (index == kRegTest) {
    const bool enabled = value & kWaveSelectEnable;
    if (enabled != wave_select_enabled_) {
      wave_select_enabled_ = enabled;
      // The synthesizers always honour the waveform registers: give them the true values
      // only while the chip would use them.
      for (int r = 0xE0; r <= 0xF5; ++r) {
        if (is_wave_register(static_cast<uint8_t>(r))) forward(static_cast<uint8_t>(r), registers_[r]);
      }
    }
    return;
  }
  forward(index, value);
}

void Opl2::forward(uint8_t index, uint8_t value) {
  if (is_wave_register(index) && !wave_select_enabled_) value = 0;
  // The chip ran on while it rested; the write lands after those samples.
  if (rested_ > 0) {
    synth_->rest(rested_);
    rested_ = 0;
  }
  synth_->write(index, value);
  silent_ = false;
}

bool Opl2::quiet() const { return synth_->at_rest(); }

void Opl2::render(float* mix, size_t count, int64_t) {
  // A chip whose every envelope is at rest outputs nothing until it is written again (the
  // samples it rests through are made up, without their output, at that write); the card's
  // output capacitor settles all the same.
  if (!silent_ && quiet()) silent_ = true;
  if (silent_) rested_ += static_cast<int64_t>(count);
  if (silent_ && coupling_.at_rest()) return;
  if (silent_) {
    for (size_t i = 0; i < count; ++i) mix[i] += coupling_.step(0.0f);
    return;
  }
  std::array<int16_t, 256> chip;
  for (size_t done = 0; done < count;) {
    const size_t n = std::min(count - done, chip.size());
    synth_->generate_block(chip.data(), n);
    for (size_t i = 0; i < n; ++i) mix[done + i] += coupling_.step(static_cast<float>(chip[i]) * kGain);
    done += n;
  }
}

}  // namespace pc
