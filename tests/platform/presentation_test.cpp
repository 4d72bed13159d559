// When a changed picture reaches the display: within one refresh of mode 13h, even while the
// program sleeps in a long wait, not at the next interrupt that happens to wake it.
#include <gtest/gtest.h>

#include <atomic>

#include "wormpit/pc/pc.h"
#include "wormpit/runtime/session.h"

namespace {

std::atomic<int> g_ticks{0};
std::atomic<int> g_first_tick_seeing_white{-1};
pc::Isr g_system_timer = nullptr;

// The timer interrupt, 18.2 times a second: notes whether the picture shown has the white pixel.
void timer_handler() {
  const int tick = ++g_ticks;
  if (g_first_tick_seeing_white < 0 && pc::session().presenter().last_picture()[0] == 255) g_first_tick_seeing_white = tick;
  pc::chain(g_system_timer);
}

TEST(PresentationTest, AChangeShowsWithinARefreshDuringALongWait) {
  pc::Options o;
  o.headless = true;
  pc::Session session(o);
  pc::int10_set_mode(0x13);
  g_system_timer = pc::getvect(pc::kVectorTimer);
  pc::setvect(pc::kVectorTimer, timer_handler);
  // Right after a timer interrupt, with the black picture shown.
  const int start = g_ticks;
  while (g_ticks == start) pc::idle();
  ASSERT_EQ(session.presenter().last_picture()[0], 0);

  const int before = g_ticks;
  pc::video_memory()[0] = 15;  // white in the default colours
  pc::wait_until(pc::now() + pc::kSecond / 4);
  // Shown a refresh (1/70 s) after the change: the next timer interrupt, 1/18.2 s after the
  // last one, already sees it.
  EXPECT_EQ(g_first_tick_seeing_white.load(), before + 1);
  pc::setvect(pc::kVectorTimer, g_system_timer);
}

}  // namespace
