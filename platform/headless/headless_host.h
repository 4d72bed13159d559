// The headless backend: no window, no audio device; waits advance emulated time.
#pragma once

#include <memory>

#include "platform/host.h"

namespace pc {
class Machine;
std::unique_ptr<Host> make_headless_host(Machine& machine);
}  // namespace pc
