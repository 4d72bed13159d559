// The seam between the virtual PC and the machine it runs on: what a backend (a window, the
// headless runner, a browser tab) gives the runtime, and what the runtime hears from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wormpit/pc/pc.h"

namespace pc {

class Machine;

// A display refreshed 70 times a second of emulated time, as mode 13h is on a VGA monitor.
// Backends present on it alike, so a program's poll points are the same in each.
inline constexpr Time kRefreshPeriod = kSecond / 70;

// What a backend reports: host keys as PC key codes, the pointer in driver coordinates, a
// close request, a picture lost by the window system.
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
};

// What a program asks of its backend.
struct HostSetup {
  std::string title;  // the window's title: the program's name
  bool replay = false;  // a record plays: the host may offer its fast-forward hotkey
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
std::vector<std::string> backend_names();

}  // namespace pc
