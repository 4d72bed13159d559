#include "wormpit/music/music_clock.h"

#include <cstring>

#include "wormpit/pc/stack_switch.h"

namespace wormpit {

std::atomic<uint32_t> clkRate{65536};
std::atomic<uint16_t> clkAccumulator{0};
std::atomic<pc::Isr> clkOldVector{nullptr};
std::atomic<uint16_t> clkCountdown{0};
std::atomic<uint8_t> clkBusy{0};
uint8_t clkStack[kClkStackSize];

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint32_t kFullDivisor = 65536;
constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint8_t kChannel0SquareWave = 0x36;  // channel 0, low then high byte, mode 3

struct StackFill {
  StackFill() { std::memset(clkStack, 'S', sizeof clkStack); }
} g_stack_fill;

void program_channel0(uint32_t divisor) {
  pc::outp(kPitControl, kChannel0SquareWave);
  pc::outp(kPitChannel0, static_cast<uint8_t>(divisor & 0xFF));
  pc::outp(kPitChannel0, static_cast<uint8_t>((divisor >> 8) & 0xFF));
}

// Runs a change with interrupts disabled and puts the flag back as it was.
template <typename Change>
void guarded(Change change) {
  const bool was_enabled = pc::interrupts_enabled();
  pc::disable();
  change();
  if (was_enabled) pc::enable();
}

// Steps 5 to 7 of a tick whose countdown ran out: `TimeOut` and as many more calls as its
// results and the ticks that passed meanwhile ask for.
void run_time_outs() {
  for (;;) {
    clkBusy.store(1, kRelaxed);
    pc::enable();
    const uint16_t next = TimeOut();
    pc::disable();
    clkBusy.store(0, kRelaxed);
    // Ticks that arrived while it ran drove the countdown below zero.
    const uint16_t overrun = static_cast<uint16_t>(0 - clkCountdown.load(kRelaxed));
    if (overrun < next) {
      clkCountdown.store(static_cast<uint16_t>(next - overrun), kRelaxed);
      return;
    }
    clkCountdown.store(0, kRelaxed);
  }
}

}  // namespace

void ClkInterrupt() {
  const uint32_t rate = clkRate.load(kRelaxed);
  const uint32_t sum = clkAccumulator.load(kRelaxed) + (rate & 0xFFFF);
  clkAccumulator.store(static_cast<uint16_t>(sum), kRelaxed);
  if (sum > 0xFFFF || rate == kFullDivisor) {
    pc::chain(clkOldVector.load(kRelaxed));  // the system routine ends the interrupt itself
  } else {
    pc::outp(0x20, 0x20);
  }
  const uint16_t left = static_cast<uint16_t>(clkCountdown.load(kRelaxed) - 1);
  clkCountdown.store(left, kRelaxed);
  if (left != 0 || clkBusy.load(kRelaxed)) return;
  pc::run_on_stack(clkStack, sizeof clkStack, run_time_outs);
  pc::enable();
}

void Clk_install() {
  program_channel0(kFullDivisor);
  clkRate.store(kFullDivisor, kRelaxed);
  clkAccumulator.store(0, kRelaxed);
  clkBusy.store(0, kRelaxed);
  // Installed twice, the handler would chain to itself for ever: the first old vector stays.
  if (pc::getvect(pc::kVectorTimer) != ClkInterrupt) clkOldVector.store(pc::getvect(pc::kVectorTimer), kRelaxed);
  pc::leaves_screen_alone(ClkInterrupt);
  pc::setvect(pc::kVectorTimer, ClkInterrupt);
}

void Clk_uninstall() {
  guarded([] {
    program_channel0(kFullDivisor);
    clkRate.store(kFullDivisor, kRelaxed);
  });
  // Without an installation there is nothing to put back.
  if (pc::Isr old = clkOldVector.exchange(nullptr, kRelaxed)) pc::setvect(pc::kVectorTimer, old);
}

void SetClkRate(uint16_t divisor) {
  guarded([divisor] {
    const uint32_t rate = divisor == 0 ? kFullDivisor : divisor;
    clkRate.store(rate, kRelaxed);
    program_channel0(rate);
  });
}

void StartTimeOut(uint16_t ticks) {
  guarded([ticks] { clkCountdown.store(ticks, kRelaxed); });
}

void SetInt(int16_t flag) {
  if (flag == 0) {
    pc::disable();
  } else {
    pc::enable();
  }
}

}  // namespace wormpit
