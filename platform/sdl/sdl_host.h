// The window backend: the picture in an SDL window, host keys and pointer, the audio device.
#pragma once

#include <memory>

#include "platform/host.h"

namespace pc {
class Machine;
// Opens the window and the audio device (a timer thread drives the clock if none opens).
// Throws std::runtime_error when no window can be opened.
std::unique_ptr<Host> make_sdl_host(Machine& machine);
}  // namespace pc
