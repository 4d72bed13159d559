// VGA colour registers and mode service, interrupt controllers, the interrupt flag.
#include <gtest/gtest.h>

#include <vector>

#include "wormpit/pc/devices.h"
#include "tests/platform/machine_fixture.h"

namespace {

using DevicesTest = pc_test::MachineTest;

// The tests drive the emulated VGA, interrupt and timer hardware much as a DOS program would, by
// port writes, BIOS calls and hooked vectors. Cases built on DevicesTest go through a whole
// headless session, while the PIC and PIT cases build the bare chips and pass the time in with
// each call, so that nothing depends on a real clock. The last case adds a second thread that
// moves machine time on while the first turns interrupts off and on.
TEST_F(DevicesTest, DacIndexesAutoIncrementAndWrap) {
  pc::outp(0x3C8, 254);
  const uint8_t values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (uint8_t v : values) pc::outp(0x3C9, v);  // entries 254, 255, then 0
  // Three writes fill one entry, so nine move the index on by three, past the wrap from 255 to 0.
  EXPECT_EQ(pc::inp(0x3C8), 1);
  pc::outp(0x3C7, 255);
  EXPECT_EQ(pc::inp(0x3C7), 3);  // read mode
  EXPECT_EQ(pc::inp(0x3C9), 4);
  EXPECT_EQ(pc::inp(0x3C9), 5);
  EXPECT_EQ(pc::inp(0x3C9), 6);
  EXPECT_EQ(pc::inp(0x3C9), 7);  // entry 0
  pc::outp(0x3C8, 10);
  pc::outp(0x3C9, 0xFF);  // only six bits reach the register
  // 0x40 has only bit 6 set, above the six bits kept, so it reads back as 0.
  pc::outp(0x3C9, 0x40);
  pc::outp(0x3C9, 0x3F);
  pc::outp(0x3C7, 10);
  EXPECT_EQ(pc::inp(0x3C9), 0x3F);
  EXPECT_EQ(pc::inp(0x3C9), 0x00);
  EXPECT_EQ(pc::inp(0x3C9), 0x3F);
}

TEST_F(DevicesTest, ModeSetClearsThePageAndLoadsTheDefaultColours) {
  pc::int10_set_mode(0x13);
  EXPECT_EQ(pc::int10_get_mode(), 0x13);
  uint8_t* page = pc::video_memory();
  std::fill(page, page + 64000, 7);
  // Entry 15 is spoiled along with the page so that the second mode set has something to restore;
  // the table below expects it white again.
  pc::outp(0x3C8, 15);
  for (int i = 0; i < 3; ++i) pc::outp(0x3C9, 1);
  pc::int10_set_mode(0x13);
  EXPECT_TRUE(std::all_of(page, page + 64000, [](uint8_t b) { return b == 0; }));
  struct Entry {
    int index;
    uint8_t r, g, b;
  };
  // EGA colours, the grey ramp, the first hue circle, the blacks at the end.
  for (const Entry& e : {Entry{0, 0, 0, 0}, Entry{1, 0, 0, 42}, Entry{6, 42, 21, 0}, Entry{7, 42, 42, 42},
                         Entry{8, 21, 21, 21}, Entry{14, 63, 63, 21}, Entry{15, 63, 63, 63},
                         Entry{16, 0, 0, 0}, Entry{31, 63, 63, 63}, Entry{32, 0, 0, 63}, Entry{36, 63, 0, 63},
                         Entry{40, 63, 0, 0}, Entry{44, 63, 63, 0}, Entry{48, 0, 63, 0}, Entry{52, 0, 63, 63},
                         Entry{56, 31, 31, 63}, Entry{104, 0, 0, 28}, Entry{176, 0, 0, 16}, Entry{247, 11, 12, 16},
                         Entry{248, 0, 0, 0}, Entry{255, 0, 0, 0}}) {
    pc::outp(0x3C7, static_cast<uint8_t>(e.index));
    EXPECT_EQ(pc::inp(0x3C9), e.r) << "entry " << e.index;
    EXPECT_EQ(pc::inp(0x3C9), e.g) << "entry " << e.index;
    EXPECT_EQ(pc::inp(0x3C9), e.b) << "entry " << e.index;
  }
  std::fill(page, page + 64000, 7);
  pc::int10_set_mode(0x93);  // bit 7: keep the memory
  EXPECT_EQ(page[12345], 7);
  EXPECT_EQ(pc::int10_get_mode(), 0x93);
}

TEST(PicTest, PriorityMaskAndEndOfInterrupt) {
  pc::Pic pic;
  pic.write(0x21, 0x00, 0);
  pic.write(0xA1, 0x00, 0);
  pic.raise(1);
  pic.raise(8);
  pic.raise(0);
  EXPECT_EQ(pic.deliverable(), 0);
  pic.acknowledge(0);
  EXPECT_EQ(pic.deliverable(), -1);  // IRQ 0 in service blocks everything below it
  // 0x20 written to port 0x20 ends the interrupt in service, which lets the waiting IRQ 1 through.
  pic.write(0x20, 0x20, 0);
  EXPECT_EQ(pic.deliverable(), 1);
  pic.acknowledge(1);
  pic.write(0x20, 0x20, 0);
  EXPECT_EQ(pic.deliverable(), 8);
  pic.acknowledge(8);
  pic.raise(3);
  EXPECT_EQ(pic.deliverable(), -1);  // the cascade line is in service on the master
  pic.write(0xA0, 0x20, 0);
  pic.write(0x20, 0x20, 0);
  EXPECT_EQ(pic.deliverable(), 3);
  // Bit 3 of the mask hides IRQ 3 although its request is still pending.
  pic.write(0x21, 0x08, 0);
  EXPECT_EQ(pic.deliverable(), -1);
}

// The cascade: the slave's lines by their own priority behind the master's line 2.
TEST(PicTest, CascadedLinesAreDeliveredByPriority) {
  struct Case {
    const char* what;
    std::vector<int> in_service;  // acknowledged in this order; the master's end of interrupt follows
    bool master_ended;
    std::vector<int> requests;
    uint8_t master_mask, slave_mask;
    int expected;
  };
  const Case cases[] = {
      {"slave lines by their own priority", {}, false, {10, 9}, 0x00, 0x00, 9},
      {"a master line above the cascade comes first", {}, false, {8, 1}, 0x00, 0x00, 1},
      {"the cascade comes before the master's lower lines", {}, false, {3, 8}, 0x00, 0x00, 8},
      {"a slave line in service holds the lower slave lines", {9}, true, {10, 3}, 0x00, 0x00, 3},
      {"a higher slave line passes one in service", {10}, true, {9}, 0x00, 0x00, 9},
      {"the cascade in service on the master holds every slave line", {10}, false, {9}, 0x00, 0x00, -1},
      {"the cascade masked holds every slave line", {}, false, {8}, 0x04, 0x00, -1},
      {"the master's own line 2 is never delivered", {}, false, {2}, 0x00, 0x00, -1},
      {"a masked slave line gives way to the next", {}, false, {8, 12}, 0x00, 0x01, 12},
      {"every slave line masked", {}, false, {8, 15}, 0x00, 0xFF, -1},
  };
  for (const Case& c : cases) {
    pc::Pic pic;
    pic.write(0x21, 0x00, 0);
    pic.write(0xA1, 0x00, 0);
    for (int irq : c.in_service) {
      pic.raise(irq);
      ASSERT_EQ(pic.deliverable(), irq) << c.what;
      pic.acknowledge(irq);
    }
    if (c.master_ended) pic.write(0x20, 0x20, 0);
    for (int irq : c.requests) pic.raise(irq);
    pic.write(0x21, c.master_mask, 0);
    pic.write(0xA1, c.slave_mask, 0);
    EXPECT_EQ(pic.deliverable(), c.expected) << c.what;
  }
}

namespace screen_chances {
void quiet() {}
void drawing() {}
void quiet_chaining_drawing() { pc::chain(drawing); }
void quiet_chaining_quiet() { pc::chain(quiet); }
}  // namespace screen_chances

// Which handlers' runs count as a chance that the frame buffer was written.
TEST_F(DevicesTest, HandlersThatMayDrawCountAsChancesToWriteTheFrame) {
  using namespace screen_chances;
  pc::leaves_screen_alone(quiet);
  pc::leaves_screen_alone(quiet_chaining_drawing);
  pc::leaves_screen_alone(quiet_chaining_quiet);
  const struct {
    const char* what;
    pc::Isr handler;
    bool counted;
  } cases[] = {
      {"the system's own routine", pc::getvect(pc::kVectorTimer), false},
      {"a handler that leaves the screen alone", quiet, false},
      {"one that chains only to such handlers", quiet_chaining_quiet, false},
      {"a handler that said nothing", drawing, true},
      {"one that leaves it alone but chains to one that said nothing", quiet_chaining_drawing, true},
  };
  for (const auto& c : cases) {
    const uint64_t before = m().vga.write_chances();
    m().run_handler(c.handler);
    EXPECT_EQ(m().vga.write_chances() != before, c.counted) << c.what;
  }
}

namespace delivered {
void ends() { pc::outp(0x20, 0x20); }
void first() { ends(); }
void second() { ends(); }
}  // namespace delivered

// An interrupt delivered on a line counts as a chance to draw by what its handler is now: a
// handler that says it leaves the screen alone after it ran, and another one on the vector.
TEST_F(DevicesTest, ADeliveredInterruptCountsByTheHandlerOnItsVectorNow) {
  constexpr uint8_t kVector = 0x0B;  // IRQ 3
  const pc::Isr system = pc::getvect(kVector);
  pc::outp(0x21, static_cast<uint8_t>(pc::inp(0x21) & ~0x08));
  const auto deliver = [&](pc::Isr handler) {
    pc::setvect(kVector, handler);
    const uint64_t chances = m().vga.write_chances(), program = m().program_interrupts();
    m().pic.raise(3);
    m().deliver_pending();
    EXPECT_FALSE(m().pic.in_service(3));
    return std::pair{m().vga.write_chances() != chances, m().program_interrupts() != program};
  };
  EXPECT_EQ(deliver(delivered::first), std::pair(true, true));
  pc::leaves_screen_alone(delivered::first);
  EXPECT_EQ(deliver(delivered::first), std::pair(false, true));
  EXPECT_EQ(deliver(delivered::second), std::pair(true, true));
  EXPECT_EQ(deliver(system), std::pair(false, false));
  EXPECT_EQ(deliver(delivered::first), std::pair(false, true));
}

TEST(PitTest, LatchedCountAndDivisors) {
  pc::Pic pic;
  pc::Pit pit(pic);
  pit.write(0x43, 0x34, 0);  // channel 0, low/high, mode 2
  pit.write(0x40, 0x00, 0);
  pit.write(0x40, 0x10, 0);  // 4096
  EXPECT_EQ(pit.divisor(0), 4096u);
  EXPECT_EQ(pit.next_irq0(), 4096 * pc::kPitTick);
  pit.write(0x43, 0x00, 100 * pc::kPitTick);  // latch
  // The latch froze the count at tick 100, so both later reads return bytes of 3996 (0x0F9C):
  // 0x9C, then 0x0F.
  const uint8_t low = pit.read(0x40, 200 * pc::kPitTick);
  const uint8_t high = pit.read(0x40, 300 * pc::kPitTick);
  EXPECT_EQ(low | (high << 8), 4096 - 100);
  pit.write(0x43, 0x90, 0);  // channel 2, low byte only, mode 0
  pit.write(0x42, 60, 1000 * pc::kPitTick);
  // In mode 0 the output stays low until the count runs out: 60 loaded at tick 1000 ends at tick
  // 1060.
  EXPECT_FALSE(pit.channel2_output(1059 * pc::kPitTick));
  EXPECT_TRUE(pit.channel2_output(1060 * pc::kPitTick));
}

// The program's interrupt flag and a handler's are apart, and a program that waits with
// interrupts disabled, which on one CPU would never wake, is stopped with the reason.
TEST_F(DevicesTest, AHandlersFlagIsItsOwnAndNoWaitHappensWithInterruptsDisabled) {
  static int count = 0;
  static bool enabled_at_start = true;
  count = 0;
  pc::setvect(pc::kVectorTimer, [] {
    ++count;
    enabled_at_start = pc::interrupts_enabled();
    pc::enable();  // lets others in; the program's flag stays as it is
    pc::outp(0x20, 0x20);
  });
  program_channel0(1193);  // about 1,000 a second
  pc::disable();
  EXPECT_FALSE(pc::interrupts_enabled());
  EXPECT_DEATH(pc::idle(), "idle\\(\\) with interrupts disabled would never wake");
  EXPECT_DEATH(pc::wait_until(pc::now() + pc::kSecond), "wait_until\\(\\) with interrupts disabled");
  m().run_handler(pc::getvect(pc::kVectorTimer));
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(enabled_at_start);
  EXPECT_FALSE(pc::interrupts_enabled()) << "the handler's enable() is not the program's";
  pc::enable();
  pc::wait_until(pc::now() + pc::kSecond / 100);
  EXPECT_GE(count, 10);
  EXPECT_TRUE(pc::interrupts_enabled());
}

// The mouse driver's handler is called from the machine, at the instant the report is handed in,
// as an interrupt handler; a button change waits until the program has looked at the last one.
TEST_F(DevicesTest, TheMouseHandlerRunsFromTheMachineAndAButtonChangeWaitsToBeSeen) {
  struct Call {
    uint16_t events, buttons;
    pc::Time at;
    bool in_handler;
    bool operator==(const Call&) const = default;
  };
  static std::vector<Call> calls;
  calls.clear();
  pc::MouseRegs regs;
  regs.ax = 0x0C;
  regs.cx = 0x7F;
  regs.handler = [](uint16_t events, uint16_t buttons, int16_t, int16_t) {
    calls.push_back({events, buttons, pc::machine().time(), pc::in_handler()});
  };
  pc::int33(regs);
  const pc::Time t = m().time();
  m().mouse.report(100, 50, 1);  // moved and pressed
  m().mouse.report(100, 50, 0);  // released in the same host poll
  EXPECT_EQ(m().next_event(), t);
  m().run_due();
  EXPECT_EQ(calls, (std::vector<Call>{{0x03, 1, t, true}}));
  EXPECT_NE(m().next_event(), t) << "the release waits for the program";
  m().mouse.program_looked();
  m().run_due();
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls.back(), (Call{0x04, 0, t, true}));
}

}  // namespace
