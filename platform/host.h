// What a backend (a window, or the headless runner) gives the session.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc.h"

namespace pc {

class Session;

class Host {
 public:
  virtual ~Host() = default;
  // The program's clock.
  virtual Time program_now() = 0;
  // Handles pending host events (keys, pointer, window close), reporting them to the session.
  virtual void pump(Session& session) = 0;
  // Sleeps until `wake` (program time) or until the next host event, whichever comes first;
  // with `interruptible`, the program's own interrupt handlers running wake it too.
  virtual void sleep(Session& session, Time wake, bool interruptible) = 0;
  // Shows a picture of 320 x 200 RGB pixels (nullptr: a text mode is set, show black).
  // Returns false when it is not time for a new picture yet.
  virtual bool ready_to_present(Time now) = 0;
  // When the display takes its next picture.
  virtual Time next_present_time() const = 0;
  virtual void present(const uint8_t* rgb) = 0;
  virtual void set_pointer_hidden(bool hidden) { (void)hidden; }
  // Stops the audio side; no interrupt runs after this returns.
  virtual void stop() {}
};

}  // namespace pc
