// The mouse through the virtual driver: reset and handler installation, the button flags and
// double clicks on the BIOS tick count, the software cursor and its clipping.
#include "wormpit/input/mouse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "wormpit/runtime/session.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace {

using Page = std::vector<uint8_t>;

constexpr uint16_t kLeftButton = 1, kRightButton = 2;

// A page whose every pixel differs from its neighbours and is never 0, so a misplaced or
// missing restore shows.
Page PatternPage() {
  Page page(kPageSize);
  for (int i = 0; i < kPageSize; ++i) page[i] = static_cast<uint8_t>(2 + (i * 7 + i / 320) % 250);
  return page;
}

class MouseTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(pc::Options{}); }
  void TearDown() override {
    if (mouse_) mouse_->Hide();
    mouse_.reset();
    screen_.reset();
    session_.reset();
  }

  void Start(pc::Options o) {
    o.headless = true;
    session_.emplace(o);
    screen_.emplace(0x13);
    // What a previous run of the program left in the program-wide state.
    msShow = 0;
    msLeft = msRight = 0;
    msLeftOldTimer = msRightOldTimer = 0;
    mouse_.emplace();
    page_ = PatternPage();
    mouseScr = page_.data();
  }

  // One driver event at screen pixel (x, y), with the BIOS tick count's low byte at `tick`.
  void Event(int x, int y, uint16_t buttons, uint8_t tick = 0) {
    pc::bda_write8(pc::kBdaTickCount, tick);
    session_->host_mouse(2 * x, y, buttons);
    pc::idle();
  }
  void Click(int x, int y, uint8_t tick, uint16_t button = kLeftButton) {
    Event(x, y, button, tick);
    Event(x, y, 0, tick);
  }

  std::optional<pc::Session> session_;
  std::optional<Screen> screen_;
  std::optional<Mouse> mouse_;
  Page page_;
};

}  // namespace

TEST_F(MouseTest, ResetInstallsTheHandlerAndDestroyingPutsBackThePrevious) {
  EXPECT_EQ(msReset, 1);
  EXPECT_EQ(msX, 160);
  EXPECT_EQ(msY, 100);
  EXPECT_EQ(msOldX2, 160);
  EXPECT_EQ(msSpotX, 2);
  EXPECT_EQ(msSpotY, 1);
  EXPECT_EQ(image, cursorImage.data());
  // Every event: movement and the presses and releases of all three buttons.
  pc::Machine& m = session_->machine();
  for (uint16_t event = 1; event <= 0x40; event <<= 1) EXPECT_EQ(m.mouse.handler_for(event), MouseHandler) << event;
  EXPECT_EQ(m.mouse.handler_for(0x80), nullptr);

  Event(300, 150, 0);
  EXPECT_EQ(msX, 300);
  EXPECT_EQ(msY, 150);
  EXPECT_EQ(msOldX, 300);
  mouse_.reset();
  EXPECT_EQ(m.mouse.handler_for(0x7F), nullptr);
  Event(10, 10, 0);
  EXPECT_EQ(msX, 300);
}

TEST_F(MouseTest, PressAndReleaseFlagsLastUntilTheNextEvent) {
  Event(50, 60, kLeftButton);
  EXPECT_EQ(msLeft, 1);
  EXPECT_EQ(msLeftOn, 1);
  EXPECT_EQ(BX, kLeftButton);
  EXPECT_EQ(msOldX2, 50);
  EXPECT_EQ(msDx, 50 - 160);
  EXPECT_EQ(msDy, 60 - 100);
  // Nothing new from the driver: the flag stays.
  pc::idle();
  EXPECT_EQ(msLeftOn, 1);
  Event(51, 60, kLeftButton);
  EXPECT_EQ(msLeft, 1);
  EXPECT_EQ(msLeftOn, 0);
  Event(51, 60, 0);
  EXPECT_EQ(msLeft, 0);
  EXPECT_EQ(msLeftOff, 1);
  Event(52, 60, 0);
  EXPECT_EQ(msLeftOff, 0);

  Event(52, 60, kRightButton);
  EXPECT_EQ(msRight, 1);
  EXPECT_EQ(msRightOn, 1);
  EXPECT_EQ(msLeft, 0);
  EXPECT_EQ(BX, kRightButton);
  Event(52, 60, 0);
  EXPECT_EQ(msRightOff, 1);
}

// The wheel extension: a program that never asks for it sees the buttons alone in BX, whatever
// the wheel does; once it has asked (function 11h), BH holds the steps turned since the last
// look, held to a signed byte, and a reset turns the extension off again.
TEST_F(MouseTest, TheWheelCountsOnlyForAProgramThatAskedForIt) {
  auto call = [](uint16_t function) {
    pc::MouseRegs regs;
    regs.ax = function;
    pc::int33(regs);
    return regs;
  };
  session_->host_wheel(3);
  EXPECT_EQ(call(3).bx, 0);
  const pc::MouseRegs asked = call(0x11);
  EXPECT_EQ(asked.ax, pc::MouseDriver::kWheelSignature);
  EXPECT_EQ(asked.cx & 1, 1);
  EXPECT_EQ(call(3).bx, 0) << "turns before the question are not counted";
  session_->host_wheel(2);
  session_->host_wheel(-5);
  EXPECT_EQ(static_cast<int8_t>(call(3).bx >> 8), -3);
  EXPECT_EQ(call(3).bx >> 8, 0) << "a look takes the count";
  session_->host_wheel(500);
  EXPECT_EQ(static_cast<int8_t>(call(3).bx >> 8), 127);
  session_->host_mouse(2 * 10, 10, kLeftButton);
  session_->host_wheel(1);
  pc::idle();
  const pc::MouseRegs both = call(3);
  EXPECT_EQ(both.bx & 0xFF, kLeftButton);
  EXPECT_EQ(both.bx >> 8, 1);
  call(0);
  session_->host_wheel(4);
  EXPECT_EQ(call(3).bx >> 8, 0) << "a reset forgets the extension";
}

// A tap: the host reports the press and the release in one poll. The handler gets both in
// order, and a program polling the variables between its waits sees the press once.
TEST_F(MouseTest, APressAndReleaseInOneHostPollAreEachSeenByTheProgram) {
  session_->host_mouse(2 * 70, 40, kLeftButton);
  session_->host_mouse(2 * 70, 40, 0);
  session_->host_mouse(2 * 75, 40, 0);
  pc::idle();
  EXPECT_EQ(msLeft, 1);
  EXPECT_EQ(msLeftOn, 1);
  EXPECT_EQ(BX, kLeftButton);
  pc::MouseRegs regs;
  regs.ax = 3;
  pc::int33(regs);
  EXPECT_EQ(regs.bx, kLeftButton) << "the driver shows the press until the program has run";
  pc::idle();
  EXPECT_EQ(msLeft, 0);
  EXPECT_EQ(msX, 75) << "the movement after the release follows it";
  // A press and release during a delay: the press is still there when the program next
  // polls after an idle(), the release comes with the idle() after that.
  session_->host_mouse(2 * 75, 40, kRightButton);
  session_->host_mouse(2 * 75, 40, 0);
  pc::wait_until(pc::now() + pc::ms_to_time(30));
  EXPECT_EQ(msRight, 1);
  pc::idle();
  EXPECT_EQ(msRight, 1);
  EXPECT_EQ(msRightOn, 1);
  pc::idle();
  EXPECT_EQ(msRight, 0);
  EXPECT_EQ(msRightOff, 1);
}

TEST_F(MouseTest, DoubleClicksNeedTheSamePixelWithinTheRate) {
  struct Case {
    const char* what;
    int secondX;
    uint8_t firstTick, secondTick;
    bool twice;
  };
  for (const Case& c : {Case{"3 ticks apart", 80, 40, 43, true}, Case{"10 ticks, the rate", 80, 40, 50, true},
                        Case{"11 ticks", 80, 40, 51, false}, Case{"1 pixel apart", 81, 40, 41, false},
                        Case{"across the wrap", 80, 254, 2, true}, Case{"same tick", 80, 7, 7, true}}) {
    // Away from the previous case's presses, so its second press does not pair with this one.
    Click(10, 190, 100);
    Event(80, 30, 0, c.firstTick);
    Click(80, 30, c.firstTick);
    EXPECT_EQ(msLeftDouble, 0) << c.what;
    Event(c.secondX, 30, kLeftButton, c.secondTick);
    EXPECT_EQ(msLeftDouble, c.twice ? 1 : 0) << c.what;
    Event(c.secondX, 30, 0, c.secondTick);
    EXPECT_EQ(msLeftDouble, 0) << c.what << ": the release ends it";
  }
  // A movement with the button held ends it too.
  Click(200, 20, 60);
  Event(200, 20, kLeftButton, 62);
  EXPECT_EQ(msLeftDouble, 1);
  Event(201, 20, kLeftButton, 62);
  EXPECT_EQ(msLeftDouble, 0);
  Event(201, 20, 0, 62);

  // The right button counts its own ticks.
  Click(30, 30, 90, kRightButton);
  Event(30, 30, kRightButton, 95);
  EXPECT_EQ(msRightDouble, 1);
  EXPECT_EQ(msLeftDouble, 0);
}

TEST_F(MouseTest, APressOfTheOtherButtonElsewhereBreaksTheDoubleClick) {
  Click(100, 100, 20);
  Click(140, 120, 21, kRightButton);
  Event(100, 100, kLeftButton, 22);
  EXPECT_EQ(msLeftDouble, 0);
  EXPECT_EQ(msDx, -40);
  EXPECT_EQ(msDy, -20);
}

TEST_F(MouseTest, ShowTwiceThenHideOnceRestoresThePage) {
  const Page before = page_;
  mouse_->Show();
  EXPECT_EQ(msShow, 1);
  // The arrow with its hot spot at (160, 100): transparent pixels keep the page.
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const int at = (100 - 1 + r) * 320 + (160 - 2 + c);
      const uint8_t pixel = cursorImage[r * 16 + c];
      ASSERT_EQ(page_[at], pixel != 0 ? pixel : before[at]) << c << "," << r;
    }
  }
  const Page shown = page_;
  mouse_->Show();
  EXPECT_EQ(page_, shown);
  mouse_->Hide();
  EXPECT_EQ(msShow, 0);
  EXPECT_EQ(page_, before);
  mouse_->Hide();
  EXPECT_EQ(page_, before);
}

TEST_F(MouseTest, AShownCursorFollowsTheEventsAndLeavesNoTrace) {
  const Page before = page_;
  mouse_->Show();
  Event(20, 30, 0);
  Event(21, 33, kLeftButton);
  Event(300, 190, 0);
  // The cursor is now only at (300, 190).
  Page expected = before;
  PutCursor(300 - 2, 190 - 1, 16, 16, cursorImage.data(), expected.data());
  EXPECT_EQ(page_, expected);
  mouse_->Hide();
  EXPECT_EQ(page_, before);
}

TEST_F(MouseTest, AHiddenCursorTouchesNoPixel) {
  const Page before = page_;
  Event(40, 40, kLeftButton);
  Event(45, 41, 0);
  mouse_->Setxy(100, 100);
  EXPECT_EQ(page_, before);
}

TEST_F(MouseTest, ACursorAtTheRightEdgeIsDrawnAndRestoredClipped) {
  const Page before = page_;
  Event(317, 100, 0);
  mouse_->Show();
  // The image starts at column 315: only its first 5 columns are drawn, nothing wraps round
  // into the start of the next rows.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int c = x - 315, r = y - 99;
      const bool underCursor = c >= 0 && c < 5 && r >= 0 && r < 16 && cursorImage[r * 16 + c] != 0;
      ASSERT_EQ(page_[y * 320 + x], underCursor ? cursorImage[r * 16 + c] : before[y * 320 + x]) << x << "," << y;
    }
  }
  // Hiding restores the saved columns exactly, also after a move along the edge.
  Event(318, 195, 0);
  mouse_->Hide();
  EXPECT_EQ(page_, before);
}

TEST_F(MouseTest, BlocksAreClippedToTheClipRectangleAndKeepTheirStride) {
  Screen::SetClip(10, 20, 100, 120);
  // A 6 x 4 block at (7, 18): three columns cut at the left and two rows above.
  std::vector<uint8_t> block(24);
  for (int i = 0; i < 24; ++i) block[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : 100 + i);
  Page page(kPageSize, 9);
  Put(7, 18, 6, 4, block.data(), page.data());
  Page cursor(kPageSize, 9);
  PutCursor(7, 18, 6, 4, block.data(), cursor.data());
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int i = (y - 18) * 6 + (x - 7);
      const bool visible = x >= 10 && x < 13 && y >= 20 && y < 22;
      ASSERT_EQ(page[y * 320 + x], visible ? block[i] : 9) << x << "," << y;
      ASSERT_EQ(cursor[y * 320 + x], visible && block[i] != 0 ? block[i] : 9) << x << "," << y;
    }
  }
  // Get fills only the places of the visible pixels.
  std::vector<uint8_t> got(24, 0xEE);
  Get(7, 18, 6, 4, got.data(), PatternPage().data());
  const Page pattern = PatternPage();
  for (int i = 0; i < 24; ++i) {
    const int x = 7 + i % 6, y = 18 + i / 6;
    const bool visible = x >= 10 && y >= 20;
    EXPECT_EQ(got[i], visible ? pattern[y * 320 + x] : 0xEE) << i;
  }
  // Wholly outside, or no block: nothing.
  Page untouched(kPageSize, 9);
  Put(101, 20, 6, 4, block.data(), untouched.data());
  Put(10, 121, 6, 4, block.data(), untouched.data());
  Put(10, 20, 6, 4, nullptr, untouched.data());
  EXPECT_EQ(untouched, Page(kPageSize, 9));
}

TEST_F(MouseTest, SetxyTellsTheDriverTwiceTheColumn) {
  mouse_->Setxy(100, 50);
  EXPECT_EQ(session_->machine().mouse.x(), 200);
  EXPECT_EQ(session_->machine().mouse.y(), 50);
  EXPECT_EQ(msX, 100);
  EXPECT_EQ(msY, 50);
  EXPECT_EQ(msDx, 100 - 160);
  EXPECT_EQ(msDy, 50 - 100);
  EXPECT_EQ(msOldX, 100);

  const Page before = page_;
  mouse_->Show();
  mouse_->Setxy(5, 6);
  Page expected = before;
  PutCursor(5 - 2, 6 - 1, 16, 16, cursorImage.data(), expected.data());
  EXPECT_EQ(page_, expected);
  mouse_->Hide();
  EXPECT_EQ(page_, before);
}

TEST_F(MouseTest, RangeIncludesItsBounds) {
  mouse_->Setxy(100, 50);
  struct Case {
    int16_t x1, y1, x2, y2;
    int16_t inside;
  };
  for (const Case& c : {Case{100, 50, 100, 50, 1}, Case{0, 0, 319, 199, 1}, Case{101, 0, 200, 100, 0},
                        Case{0, 0, 99, 100, 0}, Case{0, 51, 200, 60, 0}, Case{0, 0, 200, 49, 0}}) {
    EXPECT_EQ(mouse_->Range(c.x1, c.y1, c.x2, c.y2), c.inside) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
  }
}

TEST_F(MouseTest, WaitReturnsOnceBothButtonsAreUp) {
  const std::string keys = (std::filesystem::temp_directory_path() /
                            ("wormpit-mouse-" + std::to_string(::getpid()) + ".keys"))
                               .string();
  std::FILE* f = std::fopen(keys.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("100 mouse 200 100 3\n300 mouse 200 100 2\n700 mouse 210 100 0\n", f);
  std::fclose(f);
  TearDown();
  pc::Options o;
  o.keys_file = keys;
  Start(o);
  std::filesystem::remove(keys);

  pc::wait_until(pc::ms_to_time(150));
  ASSERT_EQ(msLeft, 1);
  ASSERT_EQ(msRight, 1);
  mouse_->Wait();
  EXPECT_EQ(msLeft, 0);
  EXPECT_EQ(msRight, 0);
  EXPECT_GE(pc::now(), pc::ms_to_time(700));
  EXPECT_LT(pc::now(), pc::ms_to_time(800));
}
