// The virtual PC's own cost: emulated time with interrupt sources running.
#include <benchmark/benchmark.h>

#include "wormpit/pc/pc.h"
#include "wormpit/runtime/session.h"

namespace {

void count_tick() { pc::outp(0x20, 0x20); }

// One emulated minute with timer channel 0 at about 1,000 Hz, the rate of a fast score.
void BM_EmulatedMinuteAt1kHz(benchmark::State& state) {
  pc::Options o;
  o.headless = true;
  pc::Session session(o);
  pc::setvect(pc::kVectorTimer, count_tick);
  pc::outp(0x43, 0x36);
  pc::outp(0x40, 1193 & 0xFF);
  pc::outp(0x40, 1193 >> 8);
  for (auto _ : state) {
    session.machine().advance_to(session.machine().time() + 60 * pc::kSecond);
  }
}
BENCHMARK(BM_EmulatedMinuteAt1kHz)->Unit(benchmark::kMillisecond);

// Headless waits as the play loop makes them: 70 ms at a time.
void BM_HeadlessDelay70ms(benchmark::State& state) {
  pc::Options o;
  o.headless = true;
  o.time_limit_ms = INT64_C(1) << 40;
  pc::Session session(o);
  for (auto _ : state) pc::wait_refresh_edges(2293);
}
BENCHMARK(BM_HeadlessDelay70ms)->Unit(benchmark::kMicrosecond);

}  // namespace
