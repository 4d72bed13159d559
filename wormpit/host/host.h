// The seam between the virtual PC and the machine it runs on: what a backend (a window, the
// headless runner, a browser tab) gives the runtime, and what the runtime hears from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wormpit/host/overlay_view.h"
#include "wormpit/host/pad.h"
#include "wormpit/pc/devices.h"
#include "wormpit/pc/pc.h"

namespace pc {

class Machine;

// A display refreshed 70 times a second of emulated time, as mode 13h is on a VGA monitor.
// Backends present on it alike, so a program's poll points are the same in each.
inline constexpr Time kRefreshPeriod = kSecond / 70;

// A display's refresh: a new picture at most once a period, the first at once.
class RefreshPacer {
 public:
  explicit RefreshPacer(Time period = kRefreshPeriod) : period_(period) {}
  // True (and the picture counted as shown) when a picture may be shown at `now`.
  bool ready(Time now) {
    if (shown_ && now < last_ + period_) return false;
    shown_ = true;
    last_ = now;
    return true;
  }
  Time next() const { return last_ + period_; }
  // A new run: its first picture comes at once.
  void reset() { shown_ = false; }

 private:
  Time period_;
  bool shown_ = false;
  Time last_ = 0;
};

// What the player asks of the host itself through its hotkeys, never seen by the program.
enum class HostCommand { Pause, Mute, VolumeDown, VolumeUp, Screenshot, Fullscreen, FastForward };

// The hotkeys, by the PC key at their position: F5 or Pause, F6, F7, F8, F12, F11, F9 (4x while
// a record plays). Neither the game nor the workshop reads these keys.
inline std::optional<HostCommand> hotkey_command(uint16_t position) {
  switch (position) {
    case 0x3F:       // F5
    case kKeyPause:
      return HostCommand::Pause;
    case 0x40: return HostCommand::Mute;        // F6
    case 0x41: return HostCommand::VolumeDown;  // F7
    case 0x42: return HostCommand::VolumeUp;    // F8
    case 0x58: return HostCommand::Screenshot;  // F12
    case 0x57: return HostCommand::Fullscreen;  // F11
    case 0x43: return HostCommand::FastForward;  // F9
    default: return std::nullopt;
  }
}

// What a backend reports: host keys by position (as the PC key at that position), the pointer
// in driver coordinates, a close request, a picture lost by the window system, gamepads, the
// host's hotkeys and the window's focus.
class HostEvents {
 public:
  virtual ~HostEvents() = default;
  virtual void host_key(uint16_t code, bool down) = 0;
  virtual void host_mouse(int x, int y, uint16_t buttons) = 0;
  virtual void request_quit() = 0;
  virtual void repaint() = 0;
  // The next moment input is due (a live event the runtime has given its instant), or -1: a
  // sleep that paces emulated time ends there at the latest.
  virtual Time input_due() const { return -1; }
  // The pointer's wheel turned: positive steps towards the user.
  virtual void host_wheel(int steps) { (void)steps; }
  // Pad `pad` (from 0, in the order pads were connected): a button 1 or 0, an axis its value.
  virtual void pad_control(int pad, PadControl control, int value) { (void)pad, (void)control, (void)value; }
  // The pad is gone: whatever it held is let go.
  virtual void pad_removed(int pad) { (void)pad; }
  virtual void host_command(HostCommand command) { (void)command; }
  virtual void focus_changed(bool focused) { (void)focused; }
};

class Host {
 public:
  virtual ~Host() = default;
  // The program's clock.
  virtual Time program_now() = 0;
  // Handles pending host events (keys, pointer, window close), reporting them.
  virtual void pump(HostEvents& events) = 0;
  // Sleeps until `wake` (program time) or until the next host event, whichever comes first;
  // with `interruptible`, the program's own interrupt handlers running wake it too.
  virtual void sleep(HostEvents& events, Time wake, bool interruptible) = 0;
  // Returns false when it is not time for a new picture yet.
  virtual bool ready_to_present(Time now) = 0;
  // When the display takes its next picture.
  virtual Time next_present_time() const = 0;
  // Whether anybody looks at the pictures: when nobody does, they are made only on request.
  virtual bool shows_pictures() const { return true; }
  // Shows a picture of 320 x 200 RGB pixels.
  virtual void present(const uint8_t* rgb) = 0;
  virtual void set_pointer_hidden(bool hidden) { (void)hidden; }
  // Stops the sound device; no interrupt runs after this returns.
  virtual void stop() {}
  // Paused, the emulated clock stands still (no interrupt, no sound, the program's clock
  // stopped) and the host says so over the picture.
  virtual void set_paused(bool paused) { (void)paused; }
  // A short note drawn by the host over the picture (never into the frame buffer).
  virtual void show_note(const std::string& text) { (void)text; }
  // Whether the host draws the help and options pages: where it does not, a window has none.
  virtual bool draws_overlay() const { return false; }
  // The help or the options page drawn over the picture, or (null) none.
  virtual void show_overlay(const OverlayView* view) { (void)view; }
  // The picture's scale and fullscreen, as the options page sets them.
  virtual void set_video(bool integer_scale, bool fullscreen) { (void)integer_scale, (void)fullscreen; }
  // Goes on with a fresh machine (the program started again), the window left open. Called
  // after stop(); the clock starts again from 0.
  virtual void restart(Machine& machine) { (void)machine; }
  // The host asks the player before every fresh run (a page offers one): the program's own
  // way out then leads there too, with --again as without.
  virtual bool asks_before_restart() const { return false; }
  // How many times faster than the wall clock the program's clock runs (a replay's fast-forward).
  virtual int speed() const { return 1; }
};

// What a program asks of its backend.
// About 10 ms at 49,716 Hz: the callback's worst case on a dense score stays well inside it.
inline constexpr int kDefaultAudioBuffer = 512;

struct HostSetup {
  std::string title;  // the window's title: the program's name
  bool integer_scale = false;
  bool fullscreen = false;
  int audio_buffer = kDefaultAudioBuffer;  // samples of the audio device's buffer
  std::string pad_mappings;   // a file of game-controller mappings beside the built-in ones
  bool replay = false;        // a record plays: the host offers its fast-forward hotkey
  std::string command_name = "wormpit";  // begins the host's messages, as the program's
  int note_row = 0;  // the picture row (of 200) notes start at, clear of the program's status lines
};

// Backends by name. Each backend registers itself once (see the runtime's list of the backends
// this build has); the runtime picks one by name.
using HostFactory = std::unique_ptr<Host> (*)(Machine& machine, const HostSetup& setup);
struct Backend {
  std::string name;
  bool windowed = false;  // shows a window (or a page) and plays through a sound device
  HostFactory make = nullptr;
};
void register_backend(const Backend& backend);
// Null when no backend of that name was built.
const Backend* find_backend(const std::string& name);
// The first windowed backend registered, or null in a build with none.
const Backend* default_window_backend();

}  // namespace pc
