// Interrupt sources at the rates their divisors give, with nothing lost over long spans.
#include <gtest/gtest.h>

#include "tests/platform/machine_fixture.h"

namespace {

// Counts how often emulated interrupt handlers run over a span of machine time and compares the
// count with the figure the divisor or rate select gives. A test puts a handler on its vector,
// programs the timer or clock through its ports, advances the machine to a fixed end time and
// reads the counters. The handlers are plain functions without captures, so they share their
// counts through these globals, which the fixture clears. The last test needs no machine and
// checks the time conversions against 128-bit arithmetic.
std::atomic<int64_t> g_irq0{0}, g_irq8{0}, g_system_ticks{0};
pc::Isr g_system_timer = nullptr;
uint32_t g_accumulator = 0;
uint32_t g_rate = 65536;

void count_irq0() {
  ++g_irq0;
  // Without this end of interrupt, IRQ 0 would stay in service and hold back its own next request
  // and every line below it.
  pc::outp(0x20, 0x20);
}

void count_irq8() {
  ++g_irq8;
  // Reading register C takes back the clock's request; until then it raises no other. IRQ 8
  // arrives through the slave controller, so both controllers need an end of interrupt.
  pc::outp(0x70, 0x0C);
  pc::inp(0x71);
  pc::outp(0xA0, 0x20);
  pc::outp(0x20, 0x20);
}

// A handler that keeps the system's routine at its own rate, as a music clock does.
void chaining_irq0() {
  ++g_irq0;
  // At 16384 the sum passes 0xFFFF on every fourth interrupt, and the remainder is carried on so
  // no fraction of a tick is lost. A rate of 65536 masks to 0 and would never overflow, hence its
  // own test in the condition.
  g_accumulator += g_rate & 0xFFFF;
  if (g_accumulator > 0xFFFF || g_rate == 65536) {
    g_accumulator &= 0xFFFF;
    // The system's routine ends the interrupt itself, so only the other branch writes to port
    // 0x20.
    pc::chain(g_system_timer);
  } else {
    pc::outp(0x20, 0x20);
  }
}

class ClockTest : public pc_test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    g_irq0 = g_irq8 = g_system_ticks = 0;
    g_accumulator = 0;
  }
};

TEST_F(ClockTest, Channel0CountsExactlyOverAnHour) {
  pc::setvect(pc::kVectorTimer, count_irq0);
  for (uint32_t divisor : {1000u, 1193u, 4096u, 11931u, 59659u, 65535u, 65536u}) {
    g_irq0 = 0;
    const pc::Time start = m().time();
    program_channel0(divisor);
    advance(start + 3600 * pc::kSecond);
    // One division over the whole hour leaves out just the last unfinished period, so even a
    // single lost or extra interrupt fails the test.
    const int64_t expected = 3600 * pc::kPitHz / divisor;
    EXPECT_EQ(g_irq0, expected) << "divisor " << divisor;
  }
}

TEST_F(ClockTest, RtcRateSelects) {
  pc::setvect(pc::kVectorRtc, count_irq8);
  // Bit 0 of the slave's mask is IRQ 8; the other lines keep their state.
  pc::outp(0xA1, pc::inp(0xA1) & 0xFE);
  pc::outp(0x70, 0x0B);
  pc::outp(0x71, 0x42);
  for (int rate = 1; rate <= 15; ++rate) {
    pc::outp(0x70, 0x0A);
    pc::outp(0x71, static_cast<uint8_t>(0x20 | rate));
    g_irq8 = 0;
    const pc::Time start = m().time();
    advance(start + 4 * pc::kSecond);
    // Selects 1 and 2 do not follow the shift: they give 256 and 128 Hz. From 3 on it holds, with
    // 32768 >> 2 = 8192 Hz, down to 2 Hz at 15.
    const int64_t hz = rate == 1 ? 256 : rate == 2 ? 128 : 32768 >> (rate - 1);
    EXPECT_EQ(g_irq8, 4 * hz) << "rate select " << rate;
  }
  pc::outp(0x70, 0x0A);
  pc::outp(0x71, 0x20);  // rate select 0 stops it
  g_irq8 = 0;
  advance(m().time() + pc::kSecond);
  EXPECT_EQ(g_irq8, 0);
}

TEST_F(ClockTest, UnacknowledgedClockRaisesNoFurtherInterrupt) {
  pc::setvect(pc::kVectorRtc, [] {
    ++g_irq8;  // no read of register C
    pc::outp(0xA0, 0x20);
    pc::outp(0x20, 0x20);
  });
  pc::outp(0xA1, pc::inp(0xA1) & 0xFE);
  pc::outp(0x70, 0x0A);
  pc::outp(0x71, 0x23);
  pc::outp(0x70, 0x0B);
  pc::outp(0x71, 0x42);
  advance(m().time() + pc::kSecond / 10);
  EXPECT_EQ(g_irq8, 1);
}

TEST_F(ClockTest, MaskedClockIsNotDelivered) {
  pc::setvect(pc::kVectorRtc, count_irq8);
  pc::outp(0xA1, pc::inp(0xA1) | 0x01);
  pc::outp(0x70, 0x0A);
  pc::outp(0x71, 0x23);
  pc::outp(0x70, 0x0B);
  pc::outp(0x71, 0x42);
  // The handler would acknowledge the clock properly, so a count of zero can come only from the
  // mask bit.
  advance(m().time() + pc::kSecond / 10);
  EXPECT_EQ(g_irq8, 0);
}

TEST_F(ClockTest, ChainedSystemRoutineKeepsItsRate) {
  // The old vector has to be read before it is replaced, or the handler would chain to itself.
  g_system_timer = pc::getvect(pc::kVectorTimer);
  pc::setvect(pc::kVectorTimer, chaining_irq0);
  for (uint32_t divisor : {16384u, 1193u, 65536u}) {
    g_rate = divisor;
    g_accumulator = 0;
    g_irq0 = 0;
    const uint32_t ticks_before = pc::bda_read32(pc::kBdaTickCount);
    const pc::Time start = m().time();
    program_channel0(divisor);
    advance(start + 3600 * pc::kSecond);
    const int64_t irqs = 3600 * pc::kPitHz / divisor;
    EXPECT_EQ(g_irq0, irqs);
    const uint32_t ticks = pc::bda_read32(pc::kBdaTickCount) - ticks_before;
    EXPECT_EQ(ticks, static_cast<uint32_t>(irqs * divisor / 65536)) << "divisor " << divisor;
    // One tick in an hour moves the rate by about 0.00028, so the tolerance covers some three
    // ticks.
    EXPECT_NEAR(ticks / 3600.0, 18.2065, 0.001);
  }
}

TEST_F(ClockTest, RefreshWaitLastsItsEdges) {
  for (int32_t edges : {2293, 1310, 32}) {
    const pc::Time start = pc::now();
    pc::wait_refresh_edges(edges);
    EXPECT_EQ(pc::now() - start, edges * pc::kRefreshEdge);
  }
  // The time is multiplied by 1000 before the conversion, which drops fractions, so that the
  // quotient keeps thousandths of a millisecond.
  EXPECT_NEAR(pc::time_to_ms(2293 * pc::kRefreshEdge * 1000) / 1000.0, 69.98, 0.01);
  const pc::Time start = pc::now();
  pc::wait_refresh_edges(0);
  pc::wait_refresh_edges(-5);
  EXPECT_EQ(pc::now(), start);
}

TEST_F(ClockTest, RefreshBitToggles32768TimesASecond) {
  int rising = 0;
  bool last = pc::inp(0x61) & 0x10;
  // Each level of the bit lasts 1/65536 second and is sampled about four times, so no edge falls
  // between two samples.
  const pc::Time step = pc::kSecond / 65536 / 4;
  const pc::Time start = m().time();
  for (pc::Time t = start; t < start + pc::kSecond / 8; t += step) {
    advance(t);
    const bool bit = pc::inp(0x61) & 0x10;
    if (bit && !last) ++rising;
    last = bit;
  }
  EXPECT_NEAR(rising, 32768 / 8, 1);
}

}  // namespace

namespace {

// The conversions between emulated time, milliseconds and output samples, in 64 bits, against
// the exact product taken in 128: at the edges of each unit, at the ends of the range a script
// may name, and at spread-out values between.
TEST(TimeConversions, AreExactOverTheWholeRange) {
  __extension__ typedef __int128 Exact;
  const int64_t latest = pc::ms_to_time(pc::kLatestMs);
  std::vector<int64_t> times = {0, 1, pc::kSecond - 1, pc::kSecond, pc::kSecond + 1, latest - 1, latest,
                                INT64_MAX / 2, -1, -pc::kSecond - 1};
  // Past the range (a limit of 2^40 ms) the result keeps the exact product's low 64 bits.
  std::vector<int64_t> counts = {0, 1, 999, 1000, 1001, pc::kOutputRate - 1, pc::kOutputRate, pc::kLatestMs,
                                 INT64_C(1) << 40};
  // A xorshift sequence from a fixed seed: the values are spread out, yet a failure repeats on the
  // next run.
  for (uint64_t x = 0x9E3779B97F4A7C15u, i = 0; i < 20000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    times.push_back(static_cast<int64_t>(x % static_cast<uint64_t>(latest)));
    counts.push_back(static_cast<int64_t>(x % static_cast<uint64_t>(pc::kLatestMs)));
  }
  for (int64_t t : times) {
    ASSERT_EQ(pc::time_to_ms(t), static_cast<int64_t>(static_cast<Exact>(t) * 1000 / pc::kSecond)) << t;
    ASSERT_EQ(pc::output_sample_at(t), static_cast<int64_t>(static_cast<Exact>(t) * pc::kOutputRate / pc::kSecond))
        << t;
  }
  for (int64_t n : counts) {
    ASSERT_EQ(pc::ms_to_time(n), static_cast<int64_t>(static_cast<Exact>(n) * pc::kSecond / 1000)) << n;
    const int64_t sample = n / 20;  // samples of the same span as the milliseconds
    const Exact product = static_cast<Exact>(sample) * pc::kSecond;
    // The expected time is rounded up, as it is the first instant at which output_sample_at()
    // gives this sample; rounded down, it could still belong to the one before.
    ASSERT_EQ(pc::output_sample_time(sample), static_cast<int64_t>((product + pc::kOutputRate - 1) / pc::kOutputRate))
        << sample;
  }
}

}  // namespace
