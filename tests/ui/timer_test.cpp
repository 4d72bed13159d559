// Delay and the clock-interrupt tick counter on the virtual PC's emulated clock.
#include "wormpit/dos/timer.h"

#include <gtest/gtest.h>

#include <optional>

#include "wormpit/runtime/session.h"

using namespace wormpit;

namespace {

class TimerTest : public ::testing::Test {
 protected:
  // The default of -1 is for tests that end by themselves; a test whose wait cannot end passes a
  // limit in emulated milliseconds.
  explicit TimerTest(int64_t time_limit_ms = -1) {
    pc::Options o;
    o.headless = true;
    o.time_limit_ms = time_limit_ms;
    session_.emplace(o);
  }
  // Emulated time taken by f, in refresh edges (32,768 a second).
  template <typename F>
  double edges_taken(F f) {
    const pc::Time start = pc::now();
    f();
    return static_cast<double>(pc::now() - start) / pc::kRefreshEdge;
  }
  uint8_t read_rtc(uint8_t index) {
    // Port 0x70 selects the clock chip's register, so it must be written before port 0x71 is read.
    pc::outp(0x70, index);
    return pc::inp(0x71);
  }

  std::optional<pc::Session> session_;
};

TEST_F(TimerTest, DelayLastsItsCountOfRefreshEdges) {
  struct Case {
    int16_t ms;
    double edges;
  };
  // The count is ms * 32768 / 1000, truncated: 70 ms gives 2293.76, so 2293 edges. Zero and
  // negative delays take no time.
  for (const Case c : {Case{70, 2293}, Case{40, 1310}, Case{100, 3276}, Case{1, 32}, Case{0, 0}, Case{-5, 0},
                       Case{1000, 32768}}) {
    EXPECT_EQ(edges_taken([&] { Delay(c.ms); }), c.edges) << c.ms;
  }
}

TEST_F(TimerTest, TickCounterRunsAt256HzAndStopsCleanly) {
  const pc::Isr system = pc::getvect(pc::kVectorRtc);
  const uint8_t mask_before = pc::inp(0xA1);
  ASSERT_EQ(mask_before & 1, 1);
  // Unmasked before, masked after: ResetTimer always leaves IRQ 8 masked.
  pc::outp(0xA1, static_cast<uint8_t>(mask_before & ~1));
  Timer = 0;
  SetTimer(8);
  EXPECT_EQ(pc::getvect(pc::kVectorRtc), TimerInt);
  EXPECT_EQ(oldRTC, system);
  // Bit 7 is the chip's own update flag and is masked out. Rate 8 gives 32768 >> 7 = 256
  // interrupts a second.
  EXPECT_EQ(read_rtc(0x0A) & 0x7F, 0x28);
  // 0x40 enables the periodic interrupt; 0x02 is the 24-hour mode, which must still be set after
  // ResetTimer.
  EXPECT_EQ(read_rtc(0x0B), 0x42);
  EXPECT_EQ(pc::inp(0xA1) & 1, 0);
  pc::wait_until(pc::now() + pc::kSecond);
  EXPECT_NEAR(Timer.load(), 256, 1);

  ResetTimer();
  EXPECT_EQ(pc::getvect(pc::kVectorRtc), system);
  EXPECT_EQ(read_rtc(0x0B), 0x02);
  EXPECT_EQ(pc::inp(0xA1) & 1, 1);
  const int32_t stopped_at = Timer;
  // A counter still running would gain 64 ticks in this quarter second.
  pc::wait_until(pc::now() + pc::kSecond / 4);
  EXPECT_EQ(Timer.load(), stopped_at);
}

TEST_F(TimerTest, SetTimerKeepsTheCount) {
  Timer = 1000;
  SetTimer(8);
  // An eighth of a second adds 256 / 8 = 32 ticks to the 1000 already there.
  pc::wait_until(pc::now() + pc::kSecond / 8);
  ResetTimer();
  EXPECT_NEAR(Timer.load(), 1032, 1);
}

TEST_F(TimerTest, OneFrameDelayWaitsWholeTicks) {
  SetTimer(8);
  // 256 / 30 = 8.53 ticks, truncated to 8; the first tick may come at once.
  const double edges = edges_taken([] { OneFrameDelay(30.0f); });
  EXPECT_EQ(Timer.load(), 8);
  // One tick is 32768 / 256 = 128 edges. Eight ticks span more than seven periods, and at most
  // eight, depending on where in a period the wait began.
  EXPECT_GT(edges, 7 * 128);
  EXPECT_LE(edges, 8 * 128);
  // 256 / 300 truncates to 0 ticks, and zero or negative rates do not wait either, yet the count
  // is still cleared from 77.
  for (float rate : {0.0f, 300.0f, -25.0f}) {
    Timer = 77;
    EXPECT_EQ(edges_taken([&] { OneFrameDelay(rate); }), 0) << rate;
    EXPECT_EQ(Timer.load(), 0);
  }
  ResetTimer();
}

TEST_F(TimerTest, TotalFrameDelayWaitsForTheFrameFromTheLastReset) {
  SetTimer(8);
  Timer = 0;
  // Ticks per frame are truncated before multiplying: 256 / 25 = 10.24 becomes 10, so frame 10 is
  // due at tick 100, not 102.
  TotalFrameDelay(10, 25.0f);
  EXPECT_EQ(Timer.load(), 100);
  // Frame 5 is long due: no wait, and the count is not reset.
  EXPECT_EQ(edges_taken([] { TotalFrameDelay(5, 25.0f); }), 0);
  EXPECT_EQ(Timer.load(), 100);
  EXPECT_EQ(edges_taken([] { TotalFrameDelay(500, 0.0f); }), 0);
  ResetTimer();
}

class StoppedTimerTest : public TimerTest {
 protected:
  // SetTimer is not called in this fixture's test, so the count stands still and only the limit of
  // 2000 ms ends the wait.
  StoppedTimerTest() : TimerTest(2000) {}
};

TEST_F(StoppedTimerTest, FrameWaitWithoutTheClockEndsOnlyWithTheProgram) {
  EXPECT_THROW(OneFrameDelay(25.0f), pc::QuitRequest);
  EXPECT_EQ(pc::time_to_ms(pc::now()), 2000);
}

}  // namespace
