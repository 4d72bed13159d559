// The waits of pc.h, answered by the program's runtime.
#include <cstdio>
#include <cstdlib>

#include "wormpit/pc/machine.h"
#include "wormpit/pc/wait_service.h"

namespace pc {

namespace {

// Not owned, so the service must outlive its time here. While it is null, now() and
// quit_requested() still answer, but the waits abort.
WaitService* g_service = nullptr;

WaitService& service(const char* what) {
  if (!g_service) {
    std::fprintf(stderr, "wormpit: %s with no program running\n", what);
    std::abort();
  }
  return *g_service;
}

// Only an interrupt could end such a wait, so the program stops with a message instead of hanging.
void require_interrupts(const char* what) {
  if (!interrupts_enabled()) {
    std::fprintf(stderr, "wormpit: %s with interrupts disabled would never wake\n", what);
    std::abort();
  }
}

}  // namespace

void set_wait_service(WaitService* s) { g_service = s; }

Time now() { return g_service ? g_service->now() : machine().time(); }

void idle() {
  require_interrupts("idle()");
  service("idle()").idle();
}

void wait_until(Time deadline) {
  require_interrupts("wait_until()");
  service("wait_until()").wait_until(deadline);
}

void wait_refresh_edges(int32_t edges) {
  // Returns before either check, so a count of zero or less passes even with no program running.
  if (edges <= 0) return;
  wait_until(now() + static_cast<Time>(edges) * kRefreshEdge);
}

bool quit_requested() { return g_service && g_service->quit_requested(); }

uint32_t time_of_day_seconds() {
  Machine& m = machine();
  // Takes the machine's own time even while a service is set, unlike now().
  return m.rtc.time_of_day(m.time());
}

void set_program_cursor_visible(bool visible) {
  if (g_service) g_service->set_cursor_visible(visible);
}

}  // namespace pc
