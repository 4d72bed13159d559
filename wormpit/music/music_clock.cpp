#include "wormpit/music/music_clock.h"

#ifndef __EMSCRIPTEN__
#include <ucontext.h>
#endif

#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WORMPIT_ASAN_FIBERS 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define WORMPIT_ASAN_FIBERS 1
#endif
#ifdef WORMPIT_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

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

#ifndef __EMSCRIPTEN__
ucontext_t g_interrupted;  // the context the handler switched away from
ucontext_t g_private;
#endif
#ifdef WORMPIT_ASAN_FIBERS
const void* g_interrupted_bottom = nullptr;
size_t g_interrupted_size = 0;
#endif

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

#ifdef __EMSCRIPTEN__
// WebAssembly has no stack to switch to: the calls run on the interrupted one.
void call_on_private_stack() { run_time_outs(); }
#else
void private_stack_entry() {
#ifdef WORMPIT_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(nullptr, &g_interrupted_bottom, &g_interrupted_size);
#endif
  run_time_outs();
#ifdef WORMPIT_ASAN_FIBERS
  __sanitizer_start_switch_fiber(nullptr, g_interrupted_bottom, g_interrupted_size);
#endif
}

// Switches to the private stack for the calls of `TimeOut` and back to the interrupted one.
void call_on_private_stack() {
  getcontext(&g_private);
  g_private.uc_stack.ss_sp = clkStack;
  g_private.uc_stack.ss_size = sizeof clkStack;
  g_private.uc_link = &g_interrupted;
  makecontext(&g_private, private_stack_entry, 0);
#ifdef WORMPIT_ASAN_FIBERS
  void* fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&fake_stack, clkStack, sizeof clkStack);
#endif
  swapcontext(&g_interrupted, &g_private);
#ifdef WORMPIT_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
}
#endif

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
  call_on_private_stack();
  pc::enable();
}

void Clk_install() {
  program_channel0(kFullDivisor);
  clkRate.store(kFullDivisor, kRelaxed);
  clkAccumulator.store(0, kRelaxed);
  clkBusy.store(0, kRelaxed);
  // Installed twice, the handler would chain to itself for ever: the first old vector stays.
  if (pc::getvect(pc::kVectorTimer) != ClkInterrupt) clkOldVector.store(pc::getvect(pc::kVectorTimer), kRelaxed);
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
