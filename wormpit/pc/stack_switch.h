// A routine run on a stack of the program's own, as an interrupt handler that switches to a
// private stack runs its work: the interrupted stack stays as it is, and the call returns
// to it when the routine does. WebAssembly has no stack to switch to; there the routine runs
// on the caller's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// Runs `routine` with its stack at [stack, stack + size). Not reentrant: `routine` must not
// call it again (a handler that runs its work there keeps a busy flag for that).
void run_on_stack(uint8_t* stack, size_t size, void (*routine)());

}  // namespace pc
