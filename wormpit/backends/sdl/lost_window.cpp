#include "wormpit/backends/sdl/lost_window.h"

#include <SDL_syswm.h>

#include <atomic>

namespace pc {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The X library is reached through SDL's own loading of it, so the program does not link it.
using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

std::atomic<unsigned long> g_window{0};
std::atomic<bool> g_lost{false};
ErrorHandler g_previous = nullptr;

// Once the window is gone, what follows from it fails too, and on other resources: in
// fullscreen the library asks about the window's parent, which the failed requests before left
// it with no true name for.
int on_error(Display* display, XErrorEvent* error) {
  if (g_window != 0 && (error->resourceid == g_window || g_lost)) {
    g_lost = true;
    return 0;
  }
  return g_previous ? g_previous(display, error) : 0;
}

}  // namespace

void watch_for_lost_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* library = SDL_LoadObject("libX11.so.6");
  if (!library) return;
  auto set_handler = reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(library, "XSetErrorHandler"));
  if (!set_handler) return;
  g_window = info.info.x11.window;
  g_lost = false;
  g_previous = set_handler(on_error);
  // The window's destruction comes as a raw event of the window system.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void note_lost_window(const SDL_Event& e) {
  if (e.type != SDL_SYSWMEVENT || e.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == g_window) g_lost = true;
}

bool window_lost() { return g_lost; }

#else

void watch_for_lost_window(SDL_Window*) {}
void note_lost_window(const SDL_Event&) {}
bool window_lost() { return false; }

#endif

}  // namespace pc
