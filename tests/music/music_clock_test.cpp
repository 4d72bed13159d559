// The clock alone, with a TimeOut of the test's own in place of the score player's.
#include "wormpit/music/music_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "wormpit/runtime/session.h"
#include "tests/platform_sound/port_log.h"

using namespace wormpit;

namespace {

struct Call {
  pc::Time time;
  bool on_private_stack;
};

// What the test's TimeOut does: its results in turn, and something to do while it runs.
std::deque<uint16_t> g_results;
std::function<void()> g_during_call;
std::vector<Call> g_calls;
int g_depth = 0, g_deepest = 0;

bool on_private_stack() {
  const uint8_t here = 0;
  return &here >= clkStack && &here < clkStack + kClkStackSize;
}

}  // namespace

// The music clock's callback, which the score player defines in a program.
uint16_t wormpit::TimeOut() {
  ++g_depth;
  g_deepest = std::max(g_deepest, g_depth);
  g_calls.push_back({pc::machine().time(), on_private_stack()});
  if (g_during_call) g_during_call();
  --g_depth;
  if (g_results.empty()) return 0xFFFF;
  const uint16_t next = g_results.front();
  g_results.pop_front();
  return next;
}

namespace {

pc::Options headless() {
  pc::Options o;
  o.headless = true;
  return o;
}

class MusicClockTest : public ::testing::Test {
 protected:
  MusicClockTest() : session_(headless()) {
    g_results.clear();
    g_during_call = nullptr;
    g_calls.clear();
    g_depth = g_deepest = 0;
    clkCountdown.store(0);
    Clk_install();
  }
  ~MusicClockTest() override { Clk_uninstall(); }

  pc::Machine& m() { return session_.machine(); }
  pc::Time tick() const { return static_cast<pc::Time>(clkRate.load()) * pc::kPitTick; }
  // Runs the machine until just after the next clock tick.
  pc::Time next_tick() {
    const pc::Time at = m().pit.next_irq0();
    pc::wait_until(at + 1);
    return at;
  }

  pc::Session session_;
};

TEST_F(MusicClockTest, InstallsOnVector8AndUninstallPutsTheSystemBack) {
  const pc::Isr system = clkOldVector.load();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(pc::getvect(pc::kVectorTimer), ClkInterrupt);
  EXPECT_EQ(m().pit.divisor(0), 65536u);
  Clk_install();  // a second installation keeps the system's routine to chain to
  EXPECT_EQ(clkOldVector.load(), system);
  const uint32_t ticks = pc::bda_read32(pc::kBdaTickCount);
  next_tick();
  EXPECT_EQ(pc::bda_read32(pc::kBdaTickCount), ticks + 1);
  Clk_uninstall();
  EXPECT_EQ(pc::getvect(pc::kVectorTimer), system);
  Clk_uninstall();  // nothing installed: the system's routine stays
  EXPECT_EQ(pc::getvect(pc::kVectorTimer), system);
  Clk_install();
}

TEST_F(MusicClockTest, ProgramsChannel0InSquareWaveModeLowByteFirst) {
  sound_test::PortLog& log = sound_test::PortLog::attach(m(), {0x40, 0x43});
  SetClkRate(1657);
  SetClkRate(0);
  EXPECT_EQ(log.values(0x43), (std::vector<uint8_t>{0x36, 0x36}));
  EXPECT_EQ(log.values(0x40), (std::vector<uint8_t>{0x79, 0x06, 0x00, 0x00}));
  EXPECT_EQ(m().pit.divisor(0), 65536u);
  EXPECT_EQ(clkRate.load(), 65536u);
  EXPECT_TRUE(pc::interrupts_enabled());
}

TEST_F(MusicClockTest, SystemRoutineKeepsItsRateAtEveryDivisor) {
  struct Case {
    uint16_t divisor;
    int ticks;
  };
  const Case cases[] = {{0, 40}, {16384, 400}, {1193, 5000}, {1000, 3000}, {40000, 300}};
  for (const Case& c : cases) {
    SetClkRate(c.divisor);
    const uint32_t divisor = c.divisor == 0 ? 65536 : c.divisor;
    const uint32_t bios_before = pc::bda_read32(pc::kBdaTickCount);
    const uint32_t accumulator = clkAccumulator.load();
    for (int i = 0; i < c.ticks; ++i) next_tick();
    // The system routine runs once per carry of the sum of divisors (every tick at 65,536).
    const uint64_t expected = divisor == 65536 ? c.ticks : (accumulator + uint64_t{divisor} * c.ticks) >> 16;
    EXPECT_EQ(pc::bda_read32(pc::kBdaTickCount) - bios_before, expected) << c.divisor;
  }
  EXPECT_TRUE(g_calls.empty());  // never armed
}

TEST_F(MusicClockTest, ResultsScheduleTheNextCall) {
  SetClkRate(1193);
  g_results = {0, 0, 1, 3, 2, 0xFFFF};
  StartTimeOut(2);
  next_tick();
  const pc::Time armed_tick = next_tick();
  for (int i = 0; i < 10; ++i) next_tick();
  ASSERT_EQ(g_calls.size(), 6u);
  // 0 plays again within the same tick; 1 at the next; 3 three ticks on.
  const pc::Time t = tick();
  const std::vector<pc::Time> expected{armed_tick, armed_tick, armed_tick, armed_tick + t, armed_tick + 4 * t,
                                       armed_tick + 6 * t};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(g_calls[i].time, expected[i]) << i;
  for (const Call& c : g_calls) EXPECT_TRUE(c.on_private_stack);
}

TEST_F(MusicClockTest, OverrunCallsAgainAtOnceAndIsNotCarriedOver) {
  SetClkRate(1193);
  // The first call takes three ticks and asks for two: it is called again at once; that one
  // asks for 5, counted from its end.
  g_results = {2, 5, 0xFFFF};
  bool slow = true;
  g_during_call = [&] {
    if (!slow) return;
    slow = false;
    pc::machine().advance_to(pc::machine().time() + 3 * tick());
  };
  StartTimeOut(1);
  const pc::Time first = next_tick();
  for (int i = 0; i < 8; ++i) next_tick();
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].time, first);
  EXPECT_EQ(g_calls[1].time, first + 3 * tick());
  EXPECT_EQ(g_calls[2].time, first + 8 * tick());
  EXPECT_EQ(g_deepest, 1);  // the ticks meanwhile did not call it again
}

TEST_F(MusicClockTest, BusyFlagKeepsANestedTickFromCallingAgain) {
  SetClkRate(1193);
  g_results = {4, 0xFFFF};
  bool once = true;
  g_during_call = [&] {
    if (!once) return;
    once = false;
    clkCountdown.store(1);  // the next tick would end the countdown
    pc::machine().advance_to(pc::machine().time() + tick());
  };
  StartTimeOut(1);
  const pc::Time first = next_tick();
  for (int i = 0; i < 6; ++i) next_tick();
  EXPECT_EQ(g_deepest, 1);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].time, first + tick() + 4 * tick());
}

TEST_F(MusicClockTest, UnarmedCountdownWaitsTheFull65536Ticks) {
  SetClkRate(16);  // fast ticks, to get there quickly
  for (int i = 0; i < 65535; ++i) m().advance_to(m().pit.next_irq0());
  EXPECT_TRUE(g_calls.empty());
  m().advance_to(m().pit.next_irq0());
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST(MusicClockStack, PrivateStackIsFilledAtLoad) {
  // The far end of the stack, which no call reaches, still holds the fill.
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(clkStack[i], 'S');
}

}  // namespace
