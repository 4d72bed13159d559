#include "wormpit/pc/stack_switch.h"

#ifndef __EMSCRIPTEN__
#include <ucontext.h>
#endif

// The address sanitizer follows a switch of stacks only when told of it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WORMPIT_ASAN_FIBERS 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define WORMPIT_ASAN_FIBERS 1
#endif
#ifdef WORMPIT_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace pc {

#ifdef __EMSCRIPTEN__

void run_on_stack(uint8_t*, size_t, void (*routine)()) { routine(); }

#else

namespace {

// The switch under way: makecontext passes its entry no pointer.
struct Switch {
  ucontext_t interrupted;
  ucontext_t own;
  void (*routine)();
  const void* interrupted_bottom = nullptr;
  size_t interrupted_size = 0;
};
Switch* g_switch = nullptr;

void entry() {
  Switch& s = *g_switch;
#ifdef WORMPIT_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(nullptr, &s.interrupted_bottom, &s.interrupted_size);
#endif
  s.routine();
#ifdef WORMPIT_ASAN_FIBERS
  __sanitizer_start_switch_fiber(nullptr, s.interrupted_bottom, s.interrupted_size);
#endif
}

}  // namespace

void run_on_stack(uint8_t* stack, size_t size, void (*routine)()) {
  Switch s;
  s.routine = routine;
  g_switch = &s;
  getcontext(&s.own);
  s.own.uc_stack.ss_sp = stack;
  s.own.uc_stack.ss_size = size;
  s.own.uc_link = &s.interrupted;
  makecontext(&s.own, entry, 0);
#ifdef WORMPIT_ASAN_FIBERS
  void* fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&fake_stack, stack, size);
#endif
  swapcontext(&s.interrupted, &s.own);
#ifdef WORMPIT_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
  g_switch = nullptr;
}

#endif

}  // namespace pc
