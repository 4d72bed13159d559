// Who answers the waits of pc.h: the program's runtime, which knows the backend, the script
// and the presentation. The virtual PC itself only keeps its clock.
#pragma once

#include "wormpit/pc/pc.h"

namespace pc {

class WaitService {
 public:
  virtual ~WaitService() = default;
  virtual Time now() = 0;
  virtual void idle() = 0;
  virtual void wait_until(Time deadline) = 0;
  virtual bool quit_requested() const = 0;
  virtual void set_cursor_visible(bool visible) = 0;
};

// Null while no program runs: now() is then the machine's emulated time.
void set_wait_service(WaitService* service);

}  // namespace pc
