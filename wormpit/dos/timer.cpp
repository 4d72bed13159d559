#include "wormpit/dos/timer.h"

#include <cmath>

namespace wormpit {

std::atomic<int32_t> Timer{0};
pc::Isr oldRTC = nullptr;

namespace {

constexpr uint16_t kRtcIndex = 0x70;
constexpr uint16_t kRtcData = 0x71;
constexpr uint8_t kRegisterA = 0x0A;
constexpr uint8_t kRegisterB = 0x0B;
constexpr uint8_t kRegisterC = 0x0C;
constexpr uint8_t kTimeBase32k = 0xA0;    // register A: 32.768 kHz time base (bit 7 reads only)
constexpr uint8_t kPeriodicOn = 0x42;     // register B: periodic interrupt, 24-hour mode
constexpr uint8_t kPeriodicOff = 0x02;    // register B: 24-hour mode only
constexpr uint16_t kSlaveMask = 0xA1;
constexpr uint8_t kIrq8Bit = 0x01;
constexpr int32_t kEdgesPerSecond = 32768;

void write_rtc(uint8_t index, uint8_t value) {
  pc::outp(kRtcIndex, index);
  pc::outp(kRtcData, value);
}

// Frame length in ticks, truncated toward zero to 16 bits. A count too large for 16 bits
// (a rate far below one frame a second) is held at the 16-bit limit.
int16_t frame_ticks(float numFrame) {
  const float ticks = std::trunc(kTimerHz / numFrame);
  if (!(ticks < 32767.0f)) return 32767;
  if (ticks <= -32768.0f) return -32768;
  return static_cast<int16_t>(ticks);
}

void wait_for_timer(int32_t ticks) {
  while (Timer.load(std::memory_order_relaxed) < ticks) pc::idle();
}

}  // namespace

void TimerInt() {
  pc::disable();
  Timer.fetch_add(1, std::memory_order_relaxed);
  // Reading register C acknowledges the clock, which otherwise raises no further interrupt.
  pc::outp(kRtcIndex, kRegisterC);
  pc::inp(kRtcData);
  pc::outp(0xA0, 0x20);
  pc::outp(0x20, 0x20);
  pc::enable();
}

void SetTimer(int8_t resolution) {
  pc::disable();
  oldRTC = pc::getvect(pc::kVectorRtc);
  pc::leaves_screen_alone(TimerInt);
  pc::setvect(pc::kVectorRtc, TimerInt);
  pc::outp(kSlaveMask, static_cast<uint8_t>(pc::inp(kSlaveMask) & ~kIrq8Bit));
  write_rtc(kRegisterA, static_cast<uint8_t>(kTimeBase32k | resolution));
  write_rtc(kRegisterB, kPeriodicOn);
  pc::enable();
}

void ResetTimer() {
  pc::disable();
  write_rtc(kRegisterB, kPeriodicOff);
  pc::outp(kSlaveMask, static_cast<uint8_t>(pc::inp(kSlaveMask) | kIrq8Bit));
  pc::setvect(pc::kVectorRtc, oldRTC);
  pc::enable();
}

void Delay(int16_t milliSecond) {
  const int32_t count = static_cast<int32_t>(milliSecond) * kEdgesPerSecond / 1000;
  // One wait for the whole count of edges, not one per edge: nothing spins.
  if (count > 0) pc::wait_refresh_edges(count);
}

void OneFrameDelay(float numFrame) {
  Timer = 0;
  if (numFrame == 0.0f) return;
  wait_for_timer(frame_ticks(numFrame));
}

void TotalFrameDelay(int16_t frameNum, float numFrame) {
  if (numFrame == 0.0f) return;
  wait_for_timer(static_cast<int32_t>(frameNum) * frame_ticks(numFrame));
}

}  // namespace wormpit
