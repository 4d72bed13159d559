#include "wormpit/runtime/pacer.h"

#include <algorithm>
#include <cstdio>

namespace pc {

namespace {

// Sound rendered ahead of the device beside its own buffer: the program's thread renders it as
// emulated time follows the device, so the device starts once this much is there (about
// 31 ms); more than four times the lead is dropped.
constexpr size_t kAudioLead = 1536;
// The longest a wait sleeps while a device plays whose position says nothing yet (it has not
// started, or it ran dry and waits for the lead): it must not wait long for its sound.
constexpr int kRenderStepMs = 5;
// The longest a wait sleeps otherwise, and the longest a paused wait waits for an event.
constexpr int kLongestSleepMs = 50;
// Emulated time behind the pace by more than this (the program was held up) starts following
// the pace afresh from where it is, rather than racing to catch up.
constexpr Time kMostLag = kSecond / 10;
// How long a wait standing at the horizon waits for it to move before the horizon is served
// again.
constexpr Time kHorizonWait = kSecond / 50;

// A sleep of `left`, at least a millisecond and at most `most`: the host rounds it up to its
// own milliseconds, so the sleep ends once `left` has passed.
Time clamped_sleep(Time left, int most) { return std::clamp(left, ms_to_time(1), ms_to_time(most)); }

}  // namespace

Pacer::Pacer(Host& host, Machine& machine, bool paced, int audio_buffer, const std::string& command_name)
    : host_(host),
      machine_(&machine),
      paced_(paced),
      audio_buffer_(audio_buffer > 0 ? audio_buffer : kDefaultAudioBuffer),
      command_name_(command_name) {
  start_audio();
  anchor(0);
}

Pacer::~Pacer() { stop(); }

void Pacer::start_audio() {
  if (!paced_) return;
  device_buffer_ = host_.open_audio(static_cast<int>(kOutputRate), audio_buffer_);
  audio_open_ = device_buffer_ > 0;
  if (audio_open_) return;
  // Nothing plays: no sound rendered unless it is recorded.
  machine_->mixer.set_played(false);
  if (!machine_->mixer.capturing()) machine_->mixer.set_silent(true);
}

void Pacer::run_to(Time wake, HostEvents& events, Time awake_at) {
  if (paused_) {
    host_.wait_event(events, clamped_sleep(wake - machine_->time(), kLongestSleepMs));
    return;
  }
  awake_at = std::max(awake_at, wake);
  if (horizon_ && !reach_horizon(wake, awake_at, events)) return;
  run_within_horizon(wake, awake_at, events);
}

bool Pacer::reach_horizon(Time& wake, Time& awake_at, HostEvents& events) {
  for (;;) {
    const Time limit = horizon_->limit();
    if (wake <= limit) return true;
    if (machine_->time() < limit) {
      // An interrupt or an input before the limit ends the run there, as it does without a
      // horizon: the program's poll points come at the same instants at every end of a
      // network game and in the replay of its record.
      const Time event = machine_->next_event();
      run_within_horizon(limit, std::min(awake_at, limit), events);
      if (machine_->time() < limit || (event >= 0 && event <= limit)) return false;
    } else {
      host_.pump(events);
      horizon_->wait(kHorizonWait);
    }
    if (!horizon_->served()) return false;
    // Input that came may be due before the wake.
    const Time due = events.input_due();
    if (due >= 0 && due < wake) awake_at = wake = std::max(due, machine_->time());
  }
}

void Pacer::run_within_horizon(Time wake, Time awake_at, HostEvents& events) {
  Machine& m = *machine_;
  if (paused_) {
    host_.wait_event(events, clamped_sleep(wake - m.time(), kLongestSleepMs));
    return;
  }
  Time target = std::min(wake, m.next_event());
  if (!paced_) {
    advance(target);
    return;
  }
  if (paced_now() - m.time() > kMostLag) anchor(m.time());
  while (!paused_) {
    const Time due = events.input_due();
    if (due >= 0 && due < target) target = due;
    if (due >= 0 && due < awake_at) awake_at = due;
    const Time paced = paced_now();
    advance(std::min(paced, target));
    if (paced >= target) return;
    // An interrupt is nothing anybody sees or hears by itself: it runs when the machine next
    // catches up with the pace.
    host_.wait_event(events, std::min(clamped_sleep((awake_at - paced) / speed_, longest_sleep_ms()), sound_needed()));
  }
}

int Pacer::longest_sleep_ms() const {
  // Fast, emulated time falls behind the pace by the sleep times the speed: not by so much that
  // the pace starts afresh.
  if (speed_ != 1) return std::max(1, static_cast<int>(time_to_ms(kMostLag / 2) / speed_));
  return audio_open_ && seen_buffers_ > 0 && !sounding_ ? kRenderStepMs : kLongestSleepMs;
}

// While the device plays the program's sound, how long it has sound for beyond one more of its
// buffers, from what it held when it last took one: the program's thread renders more before
// then, whatever the device's buffers are (a window's take a buffer at a time, a page's play on
// as they report).
Time Pacer::sound_needed() {
  if (!audio_open_ || speed_ != 1 || !sounding_) return kMostLag;
  const AudioPosition position = host_.audio_position();
  if (!position.last_full) return ms_to_time(kRenderStepMs);
  const Time lasts_until = position.taken_at + output_sample_time(position.queued) - audio_buffer_time();
  return std::max(lasts_until - host_.wall_now(), ms_to_time(1));
}

void Pacer::set_paused(bool paused) {
  if (paused == paused_) return;
  // The device plays out what it has and then silence, which is not late; the clock starts
  // afresh on resuming.
  if (audio_open_) count_buffers(host_.audio_position());
  paused_ = paused;
  sounding_ = false;
  if (!paused) anchor(machine_->time());
}

void Pacer::set_speed(int speed) {
  anchor(std::min(paced_now(), machine_->time()));
  if (audio_open_) count_buffers(host_.audio_position());
  speed_ = speed;
  sounding_ = false;
  held_.clear();
  if (speed_ != 1 && audio_open_) host_.drop_audio();  // silent while fast
}

void Pacer::stop() {
  if (!audio_open_) return;
  count_buffers(host_.audio_position());
  host_.close_audio();
  audio_open_ = false;
  if (late_buffers_ != 0) {
    std::fprintf(stderr, "%s: %llu of %llu audio buffers came late (buffer %d samples, %.1f ms)\n",
                 command_name_.c_str(), static_cast<unsigned long long>(late_buffers_),
                 static_cast<unsigned long long>(buffers_due_), audio_buffer_,
                 audio_buffer_ * 1000.0 / static_cast<double>(kOutputRate));
  }
}

void Pacer::restart(Machine& machine) {
  machine_ = &machine;
  held_.clear();
  sounding_ = false;
  queued_end_ = 0;
  seen_buffers_ = seen_short_ = 0;
  buffers_due_ = late_buffers_ = 0;
  start_audio();
  anchor(0);
}

size_t Pacer::audio_lead() const { return kAudioLead + static_cast<size_t>(device_buffer_); }

Time Pacer::audio_buffer_time() const { return device_buffer_ * kSecond / kOutputRate; }

// While the device plays the program's sound the pace is the sound it takes next plus the lead
// (so the program's time cannot drift from the device's), otherwise the wall clock's.
Time Pacer::paced_now() {
  if (speed_ == 1 && sounding_) {
    const AudioPosition position = host_.audio_position();
    if (position.last_full) {
      const Time since = std::clamp<Time>(host_.wall_now() - position.taken_at, 0, audio_buffer_time());
      const int64_t next = queued_end_ - position.queued;
      anchor(output_sample_time(next + static_cast<int64_t>(audio_lead())) + since);
      return anchor_emulated_;
    }
  }
  return anchor_emulated_ + (host_.wall_now() - anchor_wall_) * speed_;
}

void Pacer::anchor(Time emulated) {
  anchor_wall_ = host_.wall_now();
  anchor_emulated_ = emulated;
}

void Pacer::advance(Time t) {
  Machine& m = *machine_;
  m.advance_to(std::max(t, m.time()));
  if (!audio_open_) return;
  const std::vector<int16_t> sound = m.mixer.take();
  queued_end_ = m.mixer.rendered();
  if (speed_ == 1) queue_sound(sound);
}

void Pacer::queue_sound(const std::vector<int16_t>& sound) {
  const AudioPosition position = host_.audio_position();
  count_buffers(position);
  const size_t lead = audio_lead();
  if (position.queued == 0 && !position.last_full) {
    // The device has nothing (it has not started, or it ran dry): hold the sound until the
    // lead is there.
    held_.insert(held_.end(), sound.begin(), sound.end());
    if (held_.size() < lead) return;
    host_.queue_audio(held_.data(), held_.size());
    held_.clear();
  } else if (static_cast<size_t>(position.queued) + sound.size() > 4 * lead) {
    // The device stalled: what it would play now is long past; it goes on with the newest.
    host_.drop_audio();
    const size_t kept = std::min(sound.size(), lead);
    host_.queue_audio(sound.data() + (sound.size() - kept), kept);
  } else {
    host_.queue_audio(sound.data(), sound.size());
  }
  sounding_ = true;
}

// A buffer the device took while sound was due, with silence in it, came late: the program's
// thread had not rendered it in time (or the device ran dry and waits for the lead again).
void Pacer::count_buffers(const AudioPosition& position) {
  const uint64_t buffers = position.buffers - std::min(seen_buffers_, position.buffers);
  const uint64_t short_ones = position.short_buffers - std::min(seen_short_, position.short_buffers);
  seen_buffers_ = position.buffers;
  seen_short_ = position.short_buffers;
  if (!sounding_ || paused_ || speed_ != 1) return;
  buffers_due_ += buffers;
  late_buffers_ += short_ones;
}

}  // namespace pc
