// The seam between the virtual PC and the machine it runs on: what a backend (a window, the
// headless runner, a browser tab) gives the runtime, and what the runtime hears from it.
#pragma once

#include <algorithm>
#include <bitset>
#include <climits>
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

// A display refreshed 70 times a second of emulated time, as mode 13h is on a VGA monitor. The
// runtime presents on it in every backend, so a program's poll points are the same in each.
inline constexpr Time kRefreshPeriod = kSecond / 70;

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

// The picture a display shows: mode 13h's frame.
inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 200;

// A picture to show, as the frame buffer holds it: colour numbers and the 256 colours they
// stand for. A backend that keeps what it showed redraws only the rows that changed.
struct Picture {
  const uint8_t* pixels = nullptr;   // kPictureWidth x kPictureHeight colour numbers, row after row
  const uint8_t* colours = nullptr;  // 256 x red, green, blue, 0-255 each
  // The rows that differ from the picture presented before: all of them for the first
  // picture and whenever the colours changed.
  std::bitset<kPictureHeight> changed_rows;
};

// What the sound device did so far, as the audio sink reports it.
struct AudioPosition {
  int64_t queued = 0;      // samples queued and not yet taken by the device
  Time taken_at = -1;      // the wall clock when the device last took a buffer; -1: never
  bool last_full = false;  // the last buffer the device took was all queued sound
  uint64_t buffers = 0;    // buffers the device took since the sink opened
  uint64_t short_buffers = 0;  // of them, buffers the queue could not fill (the rest silence)
};

// A wait's timeout in the whole milliseconds a platform waits for: rounded up, so that a wait
// never ends before its timeout (and the waiter never has to wait again for the rest), and at
// least 1.
inline int wait_ms(Time timeout) {
  const Wide ms = (static_cast<Wide>(std::max<Time>(timeout, 1)) * 1000 + kSecond - 1) / kSecond;
  return static_cast<int>(std::min<Wide>(ms, INT_MAX));
}

// What only the platform can do. Emulated time is the runtime's: a backend never runs the
// machine, it only tells the time, waits, reports events, shows pictures and plays sound.
class Host {
 public:
  virtual ~Host() = default;
  // The wall clock: a steady clock since the host started (it may stand still while nobody
  // can see the program, as a hidden page's does).
  virtual Time wall_now() = 0;
  // Reports the host events that are pending.
  virtual void pump(HostEvents& events) = 0;
  // Waits until a host event comes (reporting it) or `timeout` of wall time has passed (see
  // wait_ms()).
  virtual void wait_event(HostEvents& events, Time timeout) = 0;
  // Whether anybody looks at the pictures: when nobody does, they are made only on request.
  virtual bool shows_pictures() const { return true; }
  // Shows a picture; a backend may read only its changed rows.
  virtual void present(const Picture& picture) = 0;
  virtual void set_pointer_hidden(bool hidden) { (void)hidden; }
  virtual void set_title(const std::string& title) { (void)title; }
  // Says "paused" over the picture for as long as the pause lasts.
  virtual void set_paused(bool paused) { (void)paused; }
  // A short note drawn by the host over the picture (never into the frame buffer).
  virtual void show_note(const std::string& text) { (void)text; }
  // Whether the host draws the help and options pages: where it does not, a window has none.
  virtual bool draws_overlay() const { return false; }
  // The help or the options page drawn over the picture, or (null) none.
  virtual void show_overlay(const OverlayView* view) { (void)view; }
  // The picture's scale and fullscreen, as the options page sets them.
  virtual void set_video(bool integer_scale, bool fullscreen) { (void)integer_scale, (void)fullscreen; }
  // The program starts again (after close_audio()): a window stays as it is; a page waits
  // until the visitor asks for the fresh run.
  virtual void restart() {}
  // The host asks the player before every fresh run (a page offers one): the program's own
  // way out then leads there too, with --again as without.
  virtual bool asks_before_restart() const { return false; }

  // ---- the audio sink: mono 16-bit samples at `rate` ----
  // Opens the sound device asking for a buffer of `buffer` samples; returns the samples the
  // device takes at a time as it got them, or 0 when there is none to play on (nothing is
  // then queued).
  virtual int open_audio(int rate, int buffer) { (void)rate, (void)buffer; return 0; }
  // Queues samples for the device, which plays them in order and silence when it runs dry.
  virtual void queue_audio(const int16_t* samples, size_t count) { (void)samples, (void)count; }
  // Drops what is queued and not yet taken.
  virtual void drop_audio() {}
  virtual AudioPosition audio_position() { return {}; }
  // Closes the device; nothing is played after this returns.
  virtual void close_audio() {}
};

// What a program asks of its backend.
// About 10 ms at 49,716 Hz: the device's buffer, beside the lead the runtime keeps ahead.
inline constexpr int kDefaultAudioBuffer = 512;

struct HostSetup {
  std::string title;  // the window's title: the program's name
  bool integer_scale = false;
  bool fullscreen = false;
  int audio_buffer = kDefaultAudioBuffer;  // samples of the audio device's buffer
  std::string pad_mappings;   // a file of game-controller mappings beside the built-in ones
  std::string command_name = "wormpit";  // begins the host's messages, as the program's
  int note_row = 0;  // the picture row (of 200) notes start at, clear of the program's status lines
};

// Backends by name. Each backend registers itself once (see the runtime's list of the backends
// this build has); the runtime picks one by name.
using HostFactory = std::unique_ptr<Host> (*)(const HostSetup& setup);
struct Backend {
  std::string name;
  // Shows a window (or a page) and plays through a sound device: its emulated time is paced,
  // a headless backend's is not.
  bool windowed = false;
  HostFactory make = nullptr;
};
void register_backend(const Backend& backend);
// Null when no backend of that name was built.
const Backend* find_backend(const std::string& name);
// The first windowed backend registered, or null in a build with none.
const Backend* default_window_backend();

}  // namespace pc
