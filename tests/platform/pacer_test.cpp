// The pacer over a host whose wall clock and sound device the test moves: how far a wait runs
// the machine, how fast, where the horizon stops it, and which of the device's buffers count
// as late.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "wormpit/pc/machine.h"
#include "wormpit/runtime/pacer.h"

namespace {

using pc::kSecond;
using pc::Time;

constexpr Time kMs = kSecond / 1000;

// A host whose waits pass its wall clock by their timeout in the whole milliseconds a platform
// waits for, and whose device (when it has one) takes a buffer of `buffer` samples each time
// the test says so, or at a sound card's pace as the wall clock passes when it `plays`.
class FakeHost : public pc::Host {
 public:
  Time wall_now() override { return wall; }
  void pump(pc::HostEvents&) override {}
  void wait_event(pc::HostEvents&, Time timeout) override {
    ++waits;
    const Time end = wall + pc::ms_to_time(pc::wait_ms(timeout));
    for (; plays && next_take <= end; next_take += pc::output_sample_time(buffer)) {
      wall = next_take;
      take_buffer();
    }
    wall = end;
  }
  void present(const pc::Picture&) override {}
  int open_audio(int, int buffer_samples) override {
    buffer = buffer_samples;
    return has_device ? buffer : 0;
  }
  void queue_audio(const int16_t*, size_t count) override { audio.queued += static_cast<int64_t>(count); }
  void drop_audio() override { audio.queued = 0; }
  pc::AudioPosition audio_position() override { return audio; }
  // The device takes one buffer now.
  void take_buffer() {
    const bool full = audio.queued >= buffer;
    audio.queued = full ? audio.queued - buffer : 0;
    audio.last_full = full;
    audio.taken_at = wall;
    ++audio.buffers;
    if (!full) ++audio.short_buffers;
  }

  bool has_device = false;
  bool plays = false;
  Time next_take = 0;
  Time wall = 0;
  int waits = 0;
  int buffer = 0;
  pc::AudioPosition audio;
};

struct NoEvents : pc::HostEvents {
  void host_key(uint16_t, bool) override {}
  void host_mouse(int, int, uint16_t) override {}
  void request_quit() override {}
  void repaint() override {}
  Time input_due() const override { return input_at; }
  Time input_at = -1;
};

// A peer's limit that moves by `step` at each wait at it (a message came), and ends the wait on
// being served the `ends_after`th time.
struct MovingHorizon : pc::Horizon {
  Time at = 0;
  Time step = 0;
  int waits = 0;
  int served_times = 0;
  int ends_after = 1000;
  Time limit() override { return at; }
  void wait(Time) override {
    ++waits;
    at += step;
  }
  bool served() override { return ++served_times < ends_after; }
};

class PacerTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::set_machine(&machine_); }
  void TearDown() override { pc::set_machine(nullptr); }
  // The earliest interrupt of a fresh machine is the timer's, 18.2 times a second.
  Time first_interrupt() const { return machine_.next_event(); }
  // The timer interrupts about 1,000 times a second, as a music clock does.
  void fast_timer() {
    machine_.pit.write(0x43, 0x34, machine_.time());
    machine_.pit.write(0x40, 1193 & 0xFF, machine_.time());
    machine_.pit.write(0x40, 1193 >> 8, machine_.time());
  }

  pc::Machine machine_;
  FakeHost host_;
  NoEvents events_;
};

TEST(WaitMsTest, AWaitIsRoundedUpToWholeMillisecondsAndLastsOneAtLeast) {
  struct Case {
    Time timeout;
    int ms;
  };
  for (const Case& c : {Case{-kSecond, 1}, Case{0, 1}, Case{1, 1}, Case{pc::ms_to_time(14), 14},
                        Case{pc::ms_to_time(14) + 1, 15}, Case{kSecond, 1000}, Case{INT64_MAX, INT_MAX}}) {
    EXPECT_EQ(pc::wait_ms(c.timeout), c.ms) << c.timeout;
  }
}

TEST_F(PacerTest, APacedWaitSleepsOnceUntilItsEnd) {
  pc::Pacer pacer(host_, machine_, true, 512);  // no device: the wall clock paces
  // Both before the first interrupt, each within one sleep's longest, the second off the
  // milliseconds.
  for (const Time wake : {pc::ms_to_time(30), pc::ms_to_time(50) + 7}) {
    ASSERT_LT(wake, first_interrupt());
    host_.waits = 0;
    pacer.run_to(wake, events_);
    EXPECT_EQ(machine_.time(), wake);
    EXPECT_EQ(host_.waits, 1) << "a wait that ends early costs the program another wake";
  }
}

// The host sleeps until what is noticed: the wait's end, or where the caller says a look at the
// picture before it will find nothing, the end it gives; input due wakes it earlier.
TEST_F(PacerTest, APacedWaitWakesTheHostForWhatIsNoticedAndRunsTheRestOnWaking) {
  struct Case {
    Time wake, awake_at, input;
    Time woke;  // the wall clock when the machine stood at the wake
  };
  for (const Case& c : {Case{10 * kMs, -1, -1, 10 * kMs}, Case{10 * kMs, 40 * kMs, -1, 40 * kMs},
                        Case{10 * kMs, 40 * kMs, 25 * kMs, 25 * kMs}, Case{10 * kMs, 400 * kMs, -1, 50 * kMs}}) {
    pc::Machine machine;
    pc::set_machine(&machine);
    FakeHost host;  // no device: the wall clock paces
    pc::Pacer pacer(host, machine, true, 512);
    events_.input_at = c.input;
    ASSERT_LT(c.wake, machine.next_event());
    pacer.run_to(c.wake, events_, c.awake_at);
    EXPECT_EQ(machine.time(), c.wake) << c.awake_at;
    // The host rounds a sleep up to its whole milliseconds.
    EXPECT_GE(host.wall, c.woke) << c.awake_at;
    EXPECT_LT(host.wall, c.woke + kMs) << c.awake_at;
    EXPECT_EQ(host.waits, 1) << c.awake_at;
  }
  pc::set_machine(&machine_);
  events_.input_at = -1;
}

// A program woken by its music clock a thousand times a second, with the device playing: the
// host wakes for the sound the device needs next, about 32 times a second with a buffer of
// 512 samples and the lead, and the device never runs short.
TEST_F(PacerTest, WhileTheDevicePlaysTheHostWakesForItsSoundNotForEachInterrupt) {
  host_.has_device = true;
  host_.plays = true;
  pc::Pacer pacer(host_, machine_, true, 512);
  fast_timer();
  while (machine_.time() < kSecond) pacer.run_to(machine_.time() + kSecond / 20, events_);
  const int waits_before = host_.waits;
  const uint64_t due_before = pacer.buffers_due();
  while (machine_.time() < 3 * kSecond) {
    pacer.run_to(machine_.time() + kSecond / 20, events_);
    // The machine never runs ahead of the sound the device takes next and the lead.
    ASSERT_LE(machine_.time(), host_.audio.taken_at + pc::output_sample_time(host_.audio.queued + 2048))
        << machine_.time();
  }
  const int waits = host_.waits - waits_before;
  EXPECT_GE(waits, 2 * 25);
  EXPECT_LE(waits, 2 * 40);
  EXPECT_GT(pacer.buffers_due() - due_before, 2u * 90);
  EXPECT_EQ(pacer.late_buffers(), 0u);
}

TEST_F(PacerTest, UnpacedTimeJumpsToTheWakeOrTheNextInterruptAndWaitsAtTheHorizon) {
  pc::Pacer pacer(host_, machine_, false, 512);
  pacer.run_to(first_interrupt() / 2, events_);
  EXPECT_EQ(machine_.time(), first_interrupt() / 2);
  const Time next = first_interrupt();
  pacer.run_to(next + kSecond, events_);
  EXPECT_EQ(machine_.time(), next);  // the interrupt comes first
  EXPECT_EQ(host_.waits, 0);         // and no wall time passes for it

  // A wake past the horizon is not given up early: the machine runs to the horizon, stands
  // there while it is served, and goes on to the wake once the horizon has passed it.
  MovingHorizon horizon;
  const Time start = machine_.time();
  horizon.at = start + kMs;
  horizon.step = 2 * kMs;
  pacer.set_horizon(&horizon);
  const Time wake = start + 10 * kMs;
  ASSERT_LT(wake, first_interrupt());
  pacer.run_to(wake, events_);
  EXPECT_EQ(machine_.time(), wake);
  EXPECT_EQ(horizon.waits, 5);          // standing at 1, 3, 5, 7 and 9 ms, till the horizon passed 10
  EXPECT_EQ(horizon.served_times, 10);  // after each run up to it and each wait there
  // A horizon that ends the wait (the program is to end) leaves the machine where it stands.
  horizon.at = machine_.time() + kMs;
  horizon.step = 0;
  horizon.served_times = 0;
  horizon.ends_after = 3;
  pacer.run_to(machine_.time() + 10 * kMs, events_);
  EXPECT_EQ(machine_.time(), horizon.at);
  EXPECT_EQ(horizon.served_times, 3);
  // An interrupt before the horizon ends the run there, as it does without one, so a network
  // game's poll points are those of the replay of its record.
  const Time interrupt = first_interrupt();
  horizon.at = interrupt + kMs;
  horizon.step = 2 * kMs;
  horizon.waits = 0;
  horizon.ends_after = 1000;
  pacer.run_to(interrupt + 10 * kMs, events_);
  EXPECT_EQ(machine_.time(), interrupt);
  EXPECT_EQ(horizon.waits, 0);
  pacer.set_horizon(nullptr);
}

TEST_F(PacerTest, PacedTimeFollowsTheWallClockAtEverySpeedAndStandsStillPaused) {
  pc::Pacer pacer(host_, machine_, true, 512);  // no device: the wall clock paces
  struct Case {
    int speed;
    Time span;  // emulated time asked for
  };
  for (const Case& c : {Case{1, kSecond / 4}, Case{4, kSecond}}) {
    pacer.set_speed(c.speed);
    const Time wall_start = host_.wall, start = machine_.time();
    while (machine_.time() < start + c.span) {
      pacer.run_to(start + c.span, events_);
      // Never more than a hundredth of a second ahead of the pace.
      EXPECT_LE(machine_.time() - start, (host_.wall - wall_start) * c.speed + kSecond / 100) << c.speed;
    }
    EXPECT_EQ(machine_.time(), start + c.span);
    EXPECT_NEAR(static_cast<double>(host_.wall - wall_start), static_cast<double>(c.span / c.speed),
                static_cast<double>(kSecond / 20))
        << c.speed;
  }
  pacer.set_speed(1);
  pacer.set_paused(true);
  const Time paused_at = machine_.time(), wall_before = host_.wall;
  pacer.run_to(paused_at + kSecond, events_);
  EXPECT_EQ(machine_.time(), paused_at);
  EXPECT_GT(host_.wall, wall_before);  // it waited for an event instead
  host_.wall += 10 * kSecond;          // a long pause
  pacer.set_paused(false);
  pacer.run_to(paused_at + kSecond / 10, events_);
  // The clock goes on from where it stood, not from the wall clock.
  EXPECT_LE(machine_.time(), paused_at + kSecond / 10);
  EXPECT_LT(host_.wall - wall_before - 10 * kSecond, kSecond / 5);
}

TEST_F(PacerTest, EveryShortBufferWhileSoundIsDueIsLateButNotWhilePausedOrFast) {
  host_.has_device = true;
  pc::Pacer pacer(host_, machine_, true, 512);
  ASSERT_EQ(host_.buffer, 512);
  // Before the lead is there the device plays silence: nothing was due yet.
  for (int i = 0; i < 3; ++i) host_.take_buffer();
  pacer.run_to(machine_.time() + kSecond / 10, events_);
  ASSERT_GT(host_.audio.queued, 512) << "the lead went to the device at once";
  const uint64_t before = pacer.late_buffers();
  EXPECT_EQ(before, 0u);
  // The device drains the queue and goes on: each buffer without sound is late.
  while (host_.audio.queued > 0) host_.take_buffer();
  for (int i = 0; i < 5; ++i) host_.take_buffer();
  pacer.run_to(machine_.time() + kMs, events_);
  const uint64_t late = pacer.late_buffers();
  EXPECT_GE(late, 5u);
  EXPECT_GE(pacer.buffers_due(), late);

  pacer.set_paused(true);
  for (int i = 0; i < 5; ++i) host_.take_buffer();
  pacer.set_paused(false);
  pacer.set_speed(4);
  for (int i = 0; i < 5; ++i) host_.take_buffer();
  pacer.run_to(machine_.time() + kSecond / 10, events_);
  pacer.set_speed(1);
  EXPECT_EQ(pacer.late_buffers(), late) << "silence while paused or fast is not late";
  EXPECT_EQ(host_.audio.queued, 0) << "nothing is queued while fast";
}

}  // namespace
