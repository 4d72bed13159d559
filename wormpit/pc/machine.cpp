#include "wormpit/pc/machine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "wormpit/pc/bios.h"
#include "wormpit/pc/sound/sound_devices.h"

namespace pc {

// ---- time conversions ------------------------------------------------------------------------

namespace {

// a * b / c, truncated towards zero as a division of the exact product is, in 64 bits: with
// a = q c + r it is q b + r b / c, and r b stays below c b, which fits for every pair of rates
// used here. A result past 64 bits wraps (C++ keeps the low 64 bits of the exact value).
constexpr int64_t scaled(int64_t a, int64_t b, int64_t c) {
  return static_cast<int64_t>(static_cast<uint64_t>(a / c) * static_cast<uint64_t>(b) +
                              static_cast<uint64_t>(a % c * b / c));
}

}  // namespace

Time ms_to_time(int64_t ms) { return scaled(ms, kSecond, 1000); }

int64_t time_to_ms(Time t) { return scaled(t, 1000, kSecond); }

int64_t output_sample_at(Time t) { return scaled(t, kOutputRate, kSecond); }

Time output_sample_time(int64_t sample) {
  // The first emulated moment at which the sample is due (ceiling of its exact time); samples
  // count from 0.
  const int64_t part = sample % kOutputRate * kSecond;
  return static_cast<int64_t>(static_cast<uint64_t>(sample / kOutputRate) * static_cast<uint64_t>(kSecond) +
                              static_cast<uint64_t>((part + kOutputRate - 1) / kOutputRate));
}

// ---- mixer ------------------------------------------------------------------------------------

namespace {

// The output stage passes the mix unchanged up to the knee (2.5 dB below full scale) and
// bends what lies above it smoothly towards full scale, which only a sum thousands of times
// full scale would reach (all the devices together come to about twice it): music at the
// chip's full level with the effects on top rounds off instead of clipping.
constexpr float kKnee = 0.75f;

// The curve joins the straight part at the knee without a step: 1.0 lies 0.25 above it and becomes
// 0.75 + 0.25 * 0.25 / 0.5 = 0.875, and 2.0 becomes about 0.958. The magnitude never passes 1, so
// scaling by 32767 stays within 16 bits.
float soft_limit(float v) {
  const float over = std::fabs(v) - kKnee;
  if (over <= 0.0f) return v;
  constexpr float kRoom = 1.0f - kKnee;
  return std::copysign(kKnee + kRoom * over / (over + kRoom), v);
}

}  // namespace

void Mixer::remove(SoundSource* source) {
  std::erase_if(sources_, [source](const Source& s) { return s.source == source; });
}

// Sources add to the buffer they are handed, so at gain 1 they can share the mix directly. Any
// other gain needs a zeroed buffer of its own, or the scaling would also hit the sources mixed
// before.
void Mixer::render_source(const Source& s, size_t count) {
  const float g = gain(s.group);
  if (g == 1.0f) {
    s.source->render(scratch_.data(), count, rendered_);
    return;
  }
  // Rendered even when silent, so the device's own state goes on as if heard.
  group_scratch_.assign(count, 0.0f);
  s.source->render(group_scratch_.data(), count, rendered_);
  for (size_t i = 0; i < count; ++i) scratch_[i] += g * group_scratch_[i];
}

void Mixer::render_sound_to(int64_t end) {
  const size_t count = static_cast<size_t>(end - rendered_);
  scratch_.assign(count, 0.0f);
  for (const Source& s : sources_) render_source(s, count);
  const size_t start = pending_.size();
  pending_.resize(start + count);
  for (size_t i = 0; i < count; ++i) {
    const float v = soft_limit(scratch_[i]) * 32767.0f;
    pending_[start + i] = static_cast<int16_t>(std::lrint(v));
  }
  if (capture_) capture_->put(pending_.data() + start, count);
  if (!played_) pending_.resize(start);
  rendered_ = end;
}

std::vector<int16_t> Mixer::take() {
  std::vector<int16_t> out;
  out.swap(pending_);
  return out;
}

// Hands out the oldest samples first and keeps the rest. When fewer than `count` are waiting, the
// tail of `out` is left untouched and the result tells how many were written.
size_t Mixer::take(int16_t* out, size_t count) {
  const size_t n = std::min(count, pending_.size());
  std::copy(pending_.begin(), pending_.begin() + static_cast<long>(n), out);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
  return n;
}

// ---- machine ----------------------------------------------------------------------------------

namespace {
Machine* g_machine = nullptr;
// The interrupt flag. The machine runs on the program's thread alone (its handlers at the
// program's waits and poll points), so the flag is the program's or the running handler's.
int g_handler_depth = 0;
bool g_handler_if = false;
bool g_program_if_cleared = false;
}  // namespace

Machine& machine() {
  if (!g_machine) {
    std::fputs("wormpit: the virtual PC is not running\n", stderr);
    std::abort();
  }
  return *g_machine;
}

void set_machine(Machine* m) { g_machine = m; }
bool in_handler() { return g_handler_depth > 0; }

Machine::Machine(FmEngine fm) {
  attach(0x20, 0x21, &pic);
  attach(0xA0, 0xA1, &pic);
  attach(0x40, 0x43, &pit);
  attach(0x61, 0x61, &pit);
  attach(0x70, 0x71, &rtc);
  attach(0x60, 0x60, &keyboard);
  attach(0x64, 0x64, &keyboard);
  attach(0x3C7, 0x3C9, &vga);
  install_sound_devices(*this, fm);
  install_bios(*this);
}

Machine::~Machine() = default;

// The last device attached to a port owns it. Ports from 400h up have no owner slot and are passed
// over.
void Machine::attach(uint16_t first, uint16_t last, PortDevice* device) {
  for (uint32_t p = first; p <= last && p < owners_.size(); ++p) owners_[p] = device;
}

void Machine::observe(uint16_t port, PortDevice* device) {
  observers_.emplace_back(port, device);
  observed_.set(port);
}

uint8_t Machine::in(uint16_t port) {
  PortDevice* device = port < owners_.size() ? owners_[port] : nullptr;
  return device ? device->read(port, time()) : 0xFF;
}

uint8_t Machine::in_repeated(uint16_t port, int count) {
  PortDevice* device = port < owners_.size() ? owners_[port] : nullptr;
  return device ? device->read_repeated(port, time(), count) : 0xFF;
}

void Machine::out(uint16_t port, uint8_t value) {
  const Time t = time();
  // A handler's writes all come at one instant: the sound is rendered up to it at the first.
  if (t != sound_rendered_at_) {
    mixer.render_to_time(t);
    sound_rendered_at_ = t;
  }
  if (port < owners_.size() && owners_[port]) owners_[port]->write(port, value, t);
  if (!observed_[port]) return;
  for (const auto& [observed, device] : observers_) {
    if (observed == port) device->write(port, value, t);
  }
}

void Machine::advance_to(Time t) {
  for (;;) {
    const Time due = next_event();
    if (due > t) break;
    mixer.render_to_time(due);
    time_.store(due, std::memory_order_relaxed);
    if (pit.next_irq0() == due) pit.fire_irq0();
    if (rtc.next_event() == due) rtc.fire_periodic(due);
    if (keyboard.next_event(due) == due) keyboard.run_to(due);
    deliver_pending();
    // The mouse's reports of an instant go after the keyboard's bytes, as its interrupt would.
    // The program's handler may have drawn.
    if (keyboard.next_event(due) != due && mouse.next_event(due) == due && mouse.run()) vga.note_write_chance();
  }
  if (t > time()) {
    mixer.render_to_time(t);
    time_.store(t, std::memory_order_relaxed);
  }
}

void Machine::deliver_pending() {
  for (int irq = pic.deliverable(); irq >= 0; irq = pic.deliverable()) {
    pic.acknowledge(irq);
    const uint8_t vector = static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + (irq - 8));
    Isr handler = vectors[vector].load(std::memory_order_relaxed);
    if (!handler) continue;
    const LineHandler& known = line_handler(irq, handler);
    if (!known.system) program_interrupts_.fetch_add(1, std::memory_order_relaxed);
    HandlerScope scope;
    if (!known.system && !known.screen_free) vga.note_write_chance();
    handler();
  }
}

const Machine::LineHandler& Machine::line_handler(int irq, Isr handler) {
  LineHandler& known = line_handlers_[static_cast<size_t>(irq)];
  if (known.handler != handler) known = {handler, is_system_routine(handler), declared_screen_free(handler)};
  return known;
}

void Machine::declare_leaves_screen_alone(Isr handler) {
  line_handlers_ = {};  // a handler known to draw may be one that says it does not
  for (Isr& slot : screen_free_handlers_) {
    if (slot == handler) return;
    if (!slot) {
      slot = handler;
      return;
    }
  }
}

bool Machine::declared_screen_free(Isr handler) const {
  return std::find(screen_free_handlers_.begin(), screen_free_handlers_.end(), handler) != screen_free_handlers_.end();
}

void Machine::note_handler_run(Isr handler) {
  if (!declared_screen_free(handler) && !is_system_routine(handler)) vga.note_write_chance();
}

void Machine::run_handler(Isr handler) {
  HandlerScope scope;
  note_handler_run(handler);
  handler();
}

HandlerScope::HandlerScope() : saved_if_(g_handler_if) {
  ++g_handler_depth;
  g_handler_if = false;
}

HandlerScope::~HandlerScope() {
  --g_handler_depth;
  g_handler_if = saved_if_;
}

// ---- the operations of pc.h ---------------------------------------------------------------------

void outp(uint16_t port, uint8_t value) { machine().out(port, value); }

uint8_t inp(uint16_t port) { return machine().in(port); }

uint8_t inp_repeated(uint16_t port, int count) { return machine().in_repeated(port, count); }

void disable() {
  if (g_handler_depth > 0) {
    g_handler_if = false;
  } else {
    g_program_if_cleared = true;
  }
}

void enable() {
  if (g_handler_depth > 0) {
    g_handler_if = true;
  } else {
    g_program_if_cleared = false;
  }
}

bool interrupts_enabled() { return g_handler_depth > 0 ? g_handler_if : !g_program_if_cleared; }

Isr getvect(uint8_t vector) { return machine().vectors[vector].load(std::memory_order_relaxed); }

void setvect(uint8_t vector, Isr handler) {
  machine().vectors[vector].store(handler, std::memory_order_relaxed);
}

void chain(Isr handler) {
  if (!handler) return;
  machine().note_handler_run(handler);
  handler();
}

void leaves_screen_alone(Isr handler) { machine().declare_leaves_screen_alone(handler); }

uint8_t bda_read8(uint16_t offset) { return machine().bda[offset & 0xFF].load(std::memory_order_relaxed); }

// Low byte first. Offsets wrap at 256, so a word at FFh takes its high byte from 00h.
uint16_t bda_read16(uint16_t offset) {
  return static_cast<uint16_t>(bda_read8(offset) | (bda_read8(static_cast<uint16_t>(offset + 1)) << 8));
}

uint32_t bda_read32(uint16_t offset) {
  return bda_read16(offset) | (static_cast<uint32_t>(bda_read16(static_cast<uint16_t>(offset + 2))) << 16);
}

void bda_write8(uint16_t offset, uint8_t value) {
  machine().bda[offset & 0xFF].store(value, std::memory_order_relaxed);
}

void bda_write16(uint16_t offset, uint16_t value) {
  bda_write8(offset, static_cast<uint8_t>(value));
  bda_write8(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void bda_write32(uint16_t offset, uint32_t value) {
  bda_write16(offset, static_cast<uint16_t>(value));
  bda_write16(static_cast<uint16_t>(offset + 2), static_cast<uint16_t>(value >> 16));
}

uint8_t* video_memory() { return machine().vga.memory(); }

void int10_set_mode(uint8_t mode) {
  machine().vga.set_mode(mode);
  bda_write8(0x49, mode & 0x7F);
}

uint8_t int10_get_mode() { return machine().vga.mode(); }

void int33(MouseRegs& regs) { machine().mouse.call(regs); }

}  // namespace pc
