// The browser backend ("web"): the picture on the page's canvas, keys by position, the
// pointer and gamepads, sound through an AudioWorklet. The program's waits yield to the browser;
// the sound device's clock drives the emulated clock once sound has started (the first key or
// click), a timer of the page's before that. Everything stops while the tab is hidden.
#pragma once

namespace pc {
void register_web_backend();
}  // namespace pc
