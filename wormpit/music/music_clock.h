// The music clock: timer channel 0 reprogrammed to the rate the music needs, the system's own
// timer routine still called 18.2 times a second, and the score player's `TimeOut` called on
// a private stack whenever its countdown of ticks runs out. `TimeOut` returns the ticks until
// it wants to run again, so events are scheduled one by one without a queue.
#pragma once

#include <atomic>
#include <cstdint>

#include "wormpit/pc/pc.h"

namespace wormpit {

// Divisor of channel 0, 1 to 65,536 (17 bits: 65,536 is the divisor 0 of the chip).
extern std::atomic<uint32_t> clkRate;
// Sum of the divisors of all ticks, modulo 65,536; its carry calls the system routine.
extern std::atomic<uint16_t> clkAccumulator;
// Vector 8 before installation.
extern std::atomic<pc::Isr> clkOldVector;
// Ticks left until the next call of `TimeOut`.
extern std::atomic<uint16_t> clkCountdown;
// Non-zero while `TimeOut` runs.
extern std::atomic<uint8_t> clkBusy;

// The private stack `TimeOut` runs on, filled with "S" at program load. It holds much more
// than the 512 bytes the clock once had: the player and the driver are ordinary compiled code.
inline constexpr size_t kClkStackSize = 64 * 1024;
extern uint8_t clkStack[kClkStackSize];

void Clk_install();
void Clk_uninstall();
// 0 means 65,536.
void SetClkRate(uint16_t divisor);
void StartTimeOut(uint16_t ticks);
// 0 disables interrupts, anything else enables them.
void SetInt(int16_t flag);
// The handler on vector 8; never called directly.
void ClkInterrupt();

// The score player's routine: plays what is due and returns the ticks until its next call.
uint16_t TimeOut();

}  // namespace wormpit
