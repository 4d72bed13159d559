// The headless backend ("headless"): no window, no audio device; waits advance emulated time.
#pragma once

namespace pc {
void register_headless_backend();
}  // namespace pc
