// The window backend ("sdl"): the picture in an SDL window, host keys and pointer, the audio
// device; the program's thread runs emulated time at the pace of the wall clock. Opening it
// throws std::runtime_error when no window can be opened.
#pragma once

namespace pc {
void register_sdl_backend();
}  // namespace pc
