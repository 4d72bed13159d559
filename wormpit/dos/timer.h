// Waiting: `Delay`, a wait in milliseconds counted in refresh edges, which needs no interrupt;
// and a tick counter on the real-time clock's periodic interrupt with two frame-pacing waits.
// The sound-effects player takes over the same clock interrupt while a sound plays, so the
// tick counter must not run then.
#pragma once

#include <atomic>
#include <cstdint>

#include "wormpit/pc/pc.h"

namespace wormpit {

// Periodic clock interrupts counted since it was last set to 0.
extern std::atomic<int32_t> Timer;
// The handler that held vector 0x70 before `SetTimer`.
extern pc::Isr oldRTC;

// The tick rate the frame waits assume: rate select 8 of `SetTimer`.
inline constexpr float kTimerHz = 256.0f;

// The handler on vector 0x70; never called directly.
void TimerInt();
// Installs `TimerInt` and starts the periodic interrupt at rate select `resolution` (1 to 15:
// 32,768 / 2^(r - 1) Hz from 3 up). `Timer` is not reset.
void SetTimer(int8_t resolution);
// Stops the periodic interrupt, masks IRQ 8 and puts the old handler back.
void ResetTimer();

// Waits about `milliSecond` ms: (ms x 32,768 / 1000) rising edges of the refresh bit.
// 0 or less returns at once.
void Delay(int16_t milliSecond);
// Sets `Timer` to 0 and waits one frame, 256 / `numFrame` ticks.
void OneFrameDelay(float numFrame);
// Waits until frame `frameNum` is due, n x (256 / `numFrame`) ticks after `Timer` was last 0.
void TotalFrameDelay(int16_t frameNum, float numFrame);

}  // namespace wormpit
