// The virtual PC itself: devices on the port bus, vectors, the BIOS data area, the emulated
// clock that runs every interrupt source in order, and the sound mixer.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <vector>

#include "wormpit/pc/bus.h"
#include "wormpit/pc/devices.h"
#include "wormpit/pc/mouse_driver.h"
#include "wormpit/pc/sound/fm_synthesizer.h"

namespace pc {

// Takes the output stream as it is rendered: a capture.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void put(const int16_t* samples, size_t count) = 0;
};

// The mixer's volume groups: the FM music, and the effects (sample DACs, speaker).
enum class SoundGroup : uint8_t { Music, Effects };

class Mixer {
 public:
  // Every source but the FM music is an effect.
  void add(SoundSource* source, SoundGroup group = SoundGroup::Effects) { sources_.push_back({source, group}); }
  void remove(SoundSource* source);
  // The level of a group after its devices (1 as they play, 0 silent).
  void set_gain(SoundGroup group, float gain) { gains_[static_cast<size_t>(group)] = gain; }
  float gain(SoundGroup group) const { return gains_[static_cast<size_t>(group)]; }
  // Renders the output stream up to (not including) sample `end`. Asked at every step of the
  // clock, so what needs nothing rendered costs no call.
  void render_to(int64_t end) {
    if (end <= rendered_) return;
    if (silent_) {
      rendered_ = end;
      return;
    }
    render_sound_to(end);
  }
  // Renders the samples due before the emulated instant `t`. A silent mixer only notes the
  // instant: the time conversion at every step of the clock is most of a silent step's cost.
  void render_to_time(Time t) {
    if (silent_) {
      silent_until_ = t;
      return;
    }
    render_to(output_sample_at(t));
  }
  int64_t rendered() const { return silent_ ? std::max(rendered_, output_sample_at(silent_until_)) : rendered_; }
  // Samples rendered since the last take.
  std::vector<int16_t> take();
  size_t take(int16_t* out, size_t count);
  // Headless runs without a capture need no sound at all.
  void set_silent(bool silent) {
    rendered_ = rendered();
    silent_ = silent;
  }
  // Whether a device plays the output (take() takes it). When none does, the rendered sound
  // goes only to the capture, and nothing piles up waiting to be taken.
  void set_played(bool played) { played_ = played; }
  // Everything rendered from now on also goes to `sink` (null: nowhere).
  void capture_to(SampleSink* sink) { capture_ = sink; }
  bool capturing() const { return capture_ != nullptr; }
  SampleSink* capture() const { return capture_; }

 private:
  struct Source {
    SoundSource* source;
    SoundGroup group;
  };
  void render_source(const Source& s, size_t count);
  void render_sound_to(int64_t end);

  std::vector<Source> sources_;
  std::array<float, 2> gains_{1.0f, 1.0f};
  std::vector<float> scratch_;
  std::vector<float> group_scratch_;
  std::vector<int16_t> pending_;
  int64_t rendered_ = 0;
  bool silent_ = false;
  Time silent_until_ = 0;  // the last instant rendered silently (times only grow)
  SampleSink* capture_ = nullptr;
  bool played_ = true;
};

// A capture kept in memory while it lives, for looking at the sound afterwards.
class SampleRecorder : public SampleSink {
 public:
  explicit SampleRecorder(Mixer& mixer) : mixer_(mixer) { mixer_.capture_to(this); }
  ~SampleRecorder() override { mixer_.capture_to(nullptr); }
  SampleRecorder(const SampleRecorder&) = delete;
  SampleRecorder& operator=(const SampleRecorder&) = delete;
  void put(const int16_t* data, size_t count) override { samples.insert(samples.end(), data, data + count); }
  std::vector<int16_t> samples;

 private:
  Mixer& mixer_;
};

class Machine {
 public:
  explicit Machine(FmEngine fm = preferred_fm_engine());
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Vga vga;
  Pic pic;
  Pit pit{pic};
  Rtc rtc{pic};
  KeyboardController keyboard{pic};
  MouseDriver mouse;
  Mixer mixer;

  // Port bus. Owners serve reads and writes; observers see writes too (after the owner).
  void attach(uint16_t first, uint16_t last, PortDevice* device);
  void observe(uint16_t port, PortDevice* device);
  uint8_t in(uint16_t port);
  uint8_t in_repeated(uint16_t port, int count);  // count reads in a row; the last value
  void out(uint16_t port, uint8_t value);

  std::array<std::atomic<Isr>, 256> vectors{};
  std::array<std::atomic<uint8_t>, 256> bda{};

  // The emulated clock.
  Time time() const { return time_.load(std::memory_order_relaxed); }
  // The next event of a device: a timer's count-out, the keyboard's next byte or repeat, a
  // mouse report. Asked at every step of the clock, so the devices answer inline.
  Time next_event() const {
    const Time now = time();
    return earlier(earlier(pit.next_irq0(), rtc.next_event()), earlier(keyboard.next_event(now), mouse.next_event(now)));
  }
  // Runs every device event and interrupt due up to t, in order, and renders sound up to t.
  // Only the runtime's waits call it: the program's time advances nowhere else.
  void advance_to(Time t);
  // Runs what is due at the current instant, without time passing: a key handed to the
  // keyboard or a report to the mouse driver now reaches the program's handlers.
  void run_due() {
    if (has_due()) advance_to(time());
  }
  // Whether something is due at the current instant.
  bool has_due() const { return next_event() <= time(); }
  // Delivers every interrupt request the controllers let through now.
  void deliver_pending();
  // Runs a handler as the CPU would for an interrupt: the flag cleared for its run.
  void run_handler(Isr handler);
  // Counts interrupts served by the program's own handlers, so a sleeping program can be
  // woken when something it may be waiting for has happened.
  uint64_t program_interrupts() const { return program_interrupts_.load(std::memory_order_relaxed); }
  // Handlers that never write the frame buffer (pc::leaves_screen_alone); running any other
  // counts as a chance the frame was written.
  void declare_leaves_screen_alone(Isr handler);
  void note_handler_run(Isr handler);

  // Devices that the sound subsystem adds own themselves here.
  void adopt(std::unique_ptr<PortDevice> device) { owned_.push_back(std::move(device)); }

 private:
  // The earlier of two event times, -1 standing for none.
  static Time earlier(Time a, Time b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }
  bool declared_screen_free(Isr handler) const;
  // What is known of the handler on an interrupt line, looked up again when its vector moves:
  // an interrupt's delivery asks at each of the sample player's thousands a second.
  struct LineHandler {
    Isr handler = nullptr;
    bool system = false;       // the BIOS's own routine
    bool screen_free = false;  // declared to leave the screen alone
  };
  const LineHandler& line_handler(int irq, Isr handler);

  std::array<PortDevice*, 0x400> owners_{};
  std::vector<std::pair<uint16_t, PortDevice*>> observers_;
  std::bitset<0x10000> observed_;  // the ports some observer watches: most writes have none
  std::vector<std::unique_ptr<PortDevice>> owned_;
  std::atomic<Time> time_{0};
  std::atomic<uint64_t> program_interrupts_{0};
  Time sound_rendered_at_ = -1;  // the instant of the last port write, the sound rendered to it
  // The library's few handlers; more than this many are simply not known to leave it alone.
  std::array<Isr, 8> screen_free_handlers_{};
  std::array<LineHandler, 16> line_handlers_{};
};

// The running machine (the one the current session made).
Machine& machine();
void set_machine(Machine* m);

// Whether an interrupt handler runs now (handlers run in the program's waits and poll points).
bool in_handler();

// Runs the enclosed code as an interrupt handler would: the flag starts cleared, and
// disable()/enable() only track it.
class HandlerScope {
 public:
  HandlerScope();
  ~HandlerScope();
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  bool saved_if_;
};

}  // namespace pc
