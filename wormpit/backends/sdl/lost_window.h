// A window the window system destroys outright, not asked to close (another client destroying
// it, a window manager gone wrong). Requests on it then fail, and the X library's own answer
// to a failed request is to end the process at once, before the program's captures are
// written. Here such a window is seen for what it is, so the program ends as a close ends it.
#pragma once

#include <SDL.h>

namespace pc {

// Begins watching the window (on X11; elsewhere nothing is done): its destruction and the
// errors of requests on it are noted instead of ending the process.
void watch_for_lost_window(SDL_Window* window);
// Looks at an event for the window's destruction.
void note_lost_window(const SDL_Event& e);
bool window_lost();

}  // namespace pc
