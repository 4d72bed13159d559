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

// The routine's side of the switch is made once for its stack and kept: it runs the routine
// and switches back, and the next call resumes it there. Making the context afresh at every
// call cost three signal-mask system calls a switch (getcontext, swapcontext and the return
// through uc_link); a kept one costs the two of its swapcontext calls.
struct Fiber {
  ucontext_t interrupted;
  ucontext_t own;
  uint8_t* stack = nullptr;  // the stack `own` runs on; null until the first switch
  size_t size = 0;
  void (*routine)() = nullptr;
  const void* interrupted_bottom = nullptr;
  size_t interrupted_size = 0;
};
Fiber g_fiber;

[[noreturn]] void fiber_loop() {
#ifdef WORMPIT_ASAN_FIBERS
  void* fake_stack = nullptr;  // the loop's own while it waits for the next call
#endif
  for (;;) {
#ifdef WORMPIT_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(fake_stack, &g_fiber.interrupted_bottom, &g_fiber.interrupted_size);
#endif
    g_fiber.routine();
#ifdef WORMPIT_ASAN_FIBERS
    __sanitizer_start_switch_fiber(&fake_stack, g_fiber.interrupted_bottom, g_fiber.interrupted_size);
#endif
    swapcontext(&g_fiber.own, &g_fiber.interrupted);
  }
}

void make_fiber(uint8_t* stack, size_t size) {
  getcontext(&g_fiber.own);
  g_fiber.own.uc_stack.ss_sp = stack;
  g_fiber.own.uc_stack.ss_size = size;
  g_fiber.own.uc_link = nullptr;  // the loop never returns
  makecontext(&g_fiber.own, fiber_loop, 0);
  g_fiber.stack = stack;
  g_fiber.size = size;
}

}  // namespace

void run_on_stack(uint8_t* stack, size_t size, void (*routine)()) {
  // A routine that has returned has nothing left on its stack, so another stack may be taken.
  if (stack != g_fiber.stack || size != g_fiber.size) make_fiber(stack, size);
  g_fiber.routine = routine;
#ifdef WORMPIT_ASAN_FIBERS
  void* fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&fake_stack, stack, size);
#endif
  swapcontext(&g_fiber.interrupted, &g_fiber.own);
#ifdef WORMPIT_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
  g_fiber.routine = nullptr;
}

#endif

}  // namespace pc
