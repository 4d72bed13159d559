// The one place emulated time advances: the program's waits run the machine through the pacer
// to the earliest of the wait's deadline, the next interrupt and the next input, never past
// the horizon, no faster than the pace. Headless the pace never limits (time jumps); a window or a page is
// paced by its sound device's position while the device plays and by the wall clock
// otherwise, runs faster while a replay is fast-forwarded and stands still while paused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wormpit/host/host.h"
#include "wormpit/pc/machine.h"

namespace pc {

// A limit on how far emulated time may run, set from outside the machine: a network peer's,
// the instant up to which every player's input is known. A wait whose end lies past the limit
// runs the machine up to it and then stands there, serving the host's events and the horizon,
// until the limit reaches the end: it does not return early, so the program's waits, and with
// them its poll points, fall at the same instants however the limit moves.
class Horizon {
 public:
  virtual ~Horizon() = default;
  // The latest emulated instant the machine may reach now.
  virtual Time limit() = 0;
  // Time stands at the limit: waits at most `timeout` of wall time for it to move.
  virtual void wait(Time timeout) = 0;
  // After each run up to the limit or wait at it: the horizon trades its messages and hands
  // over the input that came. False ends the wait where it stands (the program is to end).
  virtual bool served() = 0;
};

// A display's refresh (kRefreshPeriod): a new picture at most once a period, the first at once.
class RefreshPacer {
 public:
  // True (and the picture counted as shown) when a picture may be shown at `now`.
  bool ready(Time now) {
    if (shown_ && now < last_ + kRefreshPeriod) return false;
    shown_ = true;
    last_ = now;
    return true;
  }
  Time next() const { return last_ + kRefreshPeriod; }
  // Whether a picture was shown within `span` before `now`.
  bool shown_within(Time now, Time span) const { return shown_ && now - last_ <= span; }
  // A new run: its first picture comes at once.
  void reset() { shown_ = false; }

 private:
  bool shown_ = false;
  Time last_ = 0;
};

class Pacer {
 public:
  // `paced`: follow the wall clock and the sound device (a window, a page); otherwise time
  // jumps (headless). `audio_buffer` is the device's buffer in samples; `command_name` begins
  // the pacer's messages.
  Pacer(Host& host, Machine& machine, bool paced, int audio_buffer, const std::string& command_name = "wormpit");
  ~Pacer();
  Pacer(const Pacer&) = delete;
  Pacer& operator=(const Pacer&) = delete;

  // Runs the machine to the earliest of `wake`, its next interrupt and the input `events` has
  // due, no faster than the pace; host events that come meanwhile are reported to `events` and
  // may bring the end nearer. A `wake` past the horizon is first waited for there (see
  // Horizon). Paused, the machine stands still and this only waits for host events until
  // `wake` at the latest.
  //
  // The host sleeps until what somebody may notice is due: `awake_at` (the wait's own end,
  // when `wake` comes earlier only for a look at a picture nobody expects to change; -1: `wake`),
  // the input due, the sound the device needs next. Interrupts before then, and such a look, run
  // when the machine catches up with the pace after the sleep.
  void run_to(Time wake, HostEvents& events, Time awake_at = -1);

  void set_paused(bool paused);
  bool paused() const { return paused_; }
  // Emulated time runs `speed` times as fast as the wall clock, silent unless it is 1.
  void set_speed(int speed);
  int speed() const { return speed_; }
  // Null: no limit. The horizon must outlive the pacer or be unset first.
  void set_horizon(Horizon* horizon) { horizon_ = horizon; }

  // Stops the sound device (nothing is played after this returns) and reports on the standard
  // error the buffers that came late, if any did.
  void stop();
  // Goes on with a fresh machine, its clock from 0; after stop().
  void restart(Machine& machine);

  // Buffers the device took while sound was due (not paused, not fast), and of them those
  // with silence in them because the program's thread had not rendered their sound in time.
  uint64_t buffers_due() const { return buffers_due_; }
  uint64_t late_buffers() const { return late_buffers_; }

 private:
  void start_audio();
  // The emulated instant the program may run to now.
  Time paced_now();
  void anchor(Time emulated);
  // Runs up to the horizon while `wake` lies past it; false when the run stops short of `wake`
  // (the horizon ends the wait, or an interrupt or an input came first).
  bool reach_horizon(Time& wake, Time& awake_at, HostEvents& events);
  void run_within_horizon(Time wake, Time awake_at, HostEvents& events);
  // The longest a paced wait sleeps at a time, apart from the sound's need.
  int longest_sleep_ms() const;
  // The wall time the device has sound for before the program must render more.
  Time sound_needed();
  // Runs the machine's interrupts up to `t` and passes the sound rendered to the device.
  void advance(Time t);
  void queue_sound(const std::vector<int16_t>& sound);
  // Counts the buffers the device took since the last look.
  void count_buffers(const AudioPosition& position);
  size_t audio_lead() const;
  Time audio_buffer_time() const;

  Host& host_;
  Machine* machine_;
  bool paced_;
  int audio_buffer_;
  int device_buffer_ = 0;  // the samples the device takes at a time, as it opened
  std::string command_name_;
  Horizon* horizon_ = nullptr;
  bool paused_ = false;
  int speed_ = 1;
  Time anchor_wall_ = 0, anchor_emulated_ = 0;
  bool audio_open_ = false;
  // Sound held back until the lead is there, so the device starts (and starts again after
  // running dry) with the lead ahead of it rather than stuttering.
  std::vector<int16_t> held_;
  bool sounding_ = false;   // the device plays the program's sound
  int64_t queued_end_ = 0;  // the machine's number of the sample after the last one queued
  uint64_t seen_buffers_ = 0, seen_short_ = 0;  // the device's counts at the last look
  uint64_t buffers_due_ = 0, late_buffers_ = 0;
};

}  // namespace pc
