// A routine run on a stack of the program's own: it runs there, and the caller's stack is
// whole when it returns.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "wormpit/pc/stack_switch.h"

namespace {

std::vector<uint8_t> g_stack(64 * 1024);
std::vector<uint8_t> g_other_stack(64 * 1024);
uintptr_t g_local_at = 0;
int g_depth = 0;

int Recurse(int n) {
  volatile int here = n;  // a frame on whatever stack is in use
  return n == 0 ? here : here + Recurse(n - 1);
}

void Routine() {
  int local = 0;
  g_local_at = reinterpret_cast<uintptr_t>(&local);
  g_depth = Recurse(200);
}

TEST(StackSwitchTest, TheRoutineRunsOnTheGivenStackAndReturnsToTheCaller) {
  const uintptr_t low = reinterpret_cast<uintptr_t>(g_stack.data());
  const uintptr_t high = low + g_stack.size();
  for (int run = 0; run < 3; ++run) {
    volatile int caller_local = 1234 + run;
    g_local_at = 0;
    pc::run_on_stack(g_stack.data(), g_stack.size(), Routine);
    EXPECT_GE(g_local_at, low) << run;
    EXPECT_LT(g_local_at, high) << run;
    EXPECT_EQ(g_depth, 200 * 201 / 2) << run;
    EXPECT_EQ(caller_local, 1234 + run);
  }
}

}  // namespace

namespace {

// The routine's context is kept between calls: a call on another stack must not resume it on
// the old one.
TEST(StackSwitchTest, EachCallRunsOnTheStackItIsGivenWhenTheStacksTakeTurns) {
  for (int run = 0; run < 4; ++run) {
    std::vector<uint8_t>& stack = run % 2 == 0 ? g_stack : g_other_stack;
    const uintptr_t low = reinterpret_cast<uintptr_t>(stack.data());
    g_local_at = 0;
    pc::run_on_stack(stack.data(), stack.size(), Routine);
    EXPECT_GE(g_local_at, low) << run;
    EXPECT_LT(g_local_at, low + stack.size()) << run;
    EXPECT_EQ(g_depth, 200 * 201 / 2) << run;
  }
}

}  // namespace
