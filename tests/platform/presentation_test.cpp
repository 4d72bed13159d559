// When a changed picture reaches the display: within one refresh of mode 13h, even while the
// program sleeps in a long wait, not at the next interrupt that happens to wake it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

// Who draws while the picture stands still: each change shows by the end of the wait.
enum class Painter { Program, Handler, HandlerBehindAQuietOne, MouseHandler };

std::atomic<bool> g_paint_armed{false};
pc::Isr g_painting_chain = nullptr;

void paint_if_armed() {
  if (g_paint_armed.exchange(false)) pc::video_memory()[0] = 15;
}
void painting_timer() {
  paint_if_armed();
  pc::chain(g_painting_chain);
}
void quiet_timer() { pc::chain(painting_timer); }
void painting_mouse(uint16_t, uint16_t, int16_t, int16_t) { paint_if_armed(); }

TEST(PresentationTest, AChangeShowsWhoeverMadeIt) {
  const std::string keys = (std::filesystem::temp_directory_path() /
                            ("wormpit-painters-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                             ".keys")).string();
  std::ofstream(keys) << "500 mouse 40 20 0\n";
  const struct {
    const char* what;
    Painter painter;
  } cases[] = {
      {"the program, before its wait", Painter::Program},
      {"the program's timer handler, during the wait", Painter::Handler},
      {"a handler chained from one that leaves the screen alone", Painter::HandlerBehindAQuietOne},
      {"the mouse driver's user handler, during the wait", Painter::MouseHandler},
  };
  for (const auto& c : cases) {
    pc::Options o;
    o.headless = true;
    o.keys_file = keys;
    pc::Session session(o);
    pc::int10_set_mode(0x13);
    g_painting_chain = pc::getvect(pc::kVectorTimer);
    pc::leaves_screen_alone(quiet_timer);
    if (c.painter == Painter::Handler) pc::setvect(pc::kVectorTimer, painting_timer);
    if (c.painter == Painter::HandlerBehindAQuietOne) pc::setvect(pc::kVectorTimer, quiet_timer);
    pc::MouseRegs regs;
    regs.ax = 0x0C;
    regs.cx = c.painter == Painter::MouseHandler ? 1 : 0;  // movements, or nothing
    regs.handler = painting_mouse;
    pc::int33(regs);
    // The black picture shown and found unchanged at several refreshes.
    pc::wait_until(pc::ms_to_time(300));
    ASSERT_EQ(session.presenter().last_picture()[0], 0) << c.what;
    g_paint_armed = true;
    if (c.painter == Painter::Program) paint_if_armed();
    pc::wait_until(pc::ms_to_time(700));
    EXPECT_FALSE(g_paint_armed) << c.what;
    EXPECT_EQ(session.presenter().last_picture()[0], 255) << c.what;
    pc::setvect(pc::kVectorTimer, g_painting_chain);
  }
  std::filesystem::remove(keys);
}

}  // namespace
