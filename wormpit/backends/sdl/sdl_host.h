// The window backend ("sdl"): the picture in an SDL window, host keys and pointer, the audio
// device (a timer thread drives the clock if none opens). Opening it throws
// std::runtime_error when no window can be opened.
#pragma once

namespace pc {
void register_sdl_backend();
}  // namespace pc
