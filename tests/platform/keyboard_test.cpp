// Key bytes as the keyboard sends them, the system's keyboard routine, the machine's repeat.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "wormpit/pc/devices.h"
#include "tests/platform/machine_fixture.h"

namespace {

// Follows a key from its code to the bytes an interrupt handler sees. The first test checks the
// byte sequences alone; the next group records each byte and chains to the system's routine, which
// updates the flags in low memory; the last group replaces that routine and records only when each
// byte arrives. The handlers store what they see in globals that each fixture's SetUp clears. A
// key reaches a handler only once the machine has run, so a test lets time pass or runs the due
// events before it looks.
std::vector<uint8_t> bytes_of(uint16_t code, bool down) {
  uint8_t out[6];
  const int n = pc::key_bytes(code, down, out);
  return std::vector<uint8_t>(out, out + n);
}

TEST(KeyBytesTest, PlainExtendedPauseAndPrintScreen) {
  using V = std::vector<uint8_t>;
  EXPECT_EQ(bytes_of(0x1E, true), (V{0x1E}));
  // A release is the same byte with bit 7 set: 0x1E becomes 0x9E.
  EXPECT_EQ(bytes_of(0x1E, false), (V{0x9E}));
  EXPECT_EQ(bytes_of(pc::kExtended | 0x48, true), (V{0xE0, 0x48}));
  EXPECT_EQ(bytes_of(pc::kExtended | 0x48, false), (V{0xE0, 0xC8}));
  EXPECT_EQ(bytes_of(pc::kExtended | 0x1D, true), (V{0xE0, 0x1D}));
  // Pause sends its own release codes, 0x9D and 0xC5, as part of the press, so letting go of it
  // sends nothing.
  EXPECT_EQ(bytes_of(pc::kKeyPause, true), (V{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  EXPECT_EQ(bytes_of(pc::kKeyPause, false), V{});
  EXPECT_EQ(bytes_of(pc::kKeyPrintScreen, true), (V{0xE0, 0x2A, 0xE0, 0x37}));
  EXPECT_EQ(bytes_of(pc::kKeyPrintScreen, false), (V{0xE0, 0xB7, 0xE0, 0xAA}));
}

std::vector<uint8_t> g_seen;
pc::Isr g_bios_keyboard = nullptr;
void record_keyboard() {
  // The system's routine reads the same byte again after this, so reading the port must not use it
  // up.
  g_seen.push_back(pc::inp(0x60));
  pc::chain(g_bios_keyboard);
}

class KeyboardTest : public pc_test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    g_seen.clear();
    g_bios_keyboard = pc::getvect(pc::kVectorKeyboard);
    pc::setvect(pc::kVectorKeyboard, record_keyboard);
  }
  void press(uint16_t code, bool down) {
    session_->host_key(code, down);
    // The smallest step of time is enough for all the bytes of a key, each with its own interrupt,
    // to be delivered.
    pc::wait_until(pc::now() + 1);
  }
};

TEST_F(KeyboardTest, EachByteIsItsOwnInterruptAndTheFlagsFollow) {
  press(0x2A, true);  // left Shift
  EXPECT_EQ(pc::bda_read16(pc::kBdaKeyFlags) & 0x03, 0x02);
  press(pc::kExtended | 0x1D, true);  // right Ctrl: Ctrl but not left Ctrl
  // Bit 2 stands for either Ctrl key and bit 8 for the left one only, so the right key sets just
  // the first.
  EXPECT_EQ(pc::bda_read16(pc::kBdaKeyFlags) & 0x0104, 0x0004);
  press(0x38, true);  // left Alt
  EXPECT_EQ(pc::bda_read16(pc::kBdaKeyFlags) & 0x0208, 0x0208);
  press(0x2A, false);
  press(pc::kExtended | 0x1D, false);
  press(0x38, false);
  EXPECT_EQ(pc::bda_read16(pc::kBdaKeyFlags) & 0x030F, 0);
  EXPECT_EQ(g_seen, (std::vector<uint8_t>{0x2A, 0xE0, 0x1D, 0x38, 0xAA, 0xE0, 0x9D, 0xB8}));
}

TEST_F(KeyboardTest, LockKeysToggleOnPressOnly) {
  // Bit 6 is Caps Lock. Its state is read and not assumed, since only the change matters.
  const uint16_t caps_before = pc::bda_read16(pc::kBdaKeyFlags) & 0x40;
  session_->host_key(0x3A, true);
  pc::wait_until(pc::now() + pc::ms_to_time(1200));  // held: the repeats do not toggle again
  press(0x3A, false);
  EXPECT_NE(pc::bda_read16(pc::kBdaKeyFlags) & 0x40, caps_before);
  press(0x3A, true);
  press(0x3A, false);
  EXPECT_EQ(pc::bda_read16(pc::kBdaKeyFlags) & 0x40, caps_before);
}

TEST_F(KeyboardTest, PauseSequenceLeavesTheFlagsAlone) {
  const uint16_t before = pc::bda_read16(pc::kBdaKeyFlags);
  press(pc::kKeyPause, true);
  EXPECT_EQ(g_seen.size(), 6u);
  // The sequence contains 0x1D and 0x45, the codes of Ctrl and Num Lock; a routine that missed the
  // 0xE1 prefix would change their flags.
  EXPECT_EQ(pc::bda_read16(pc::kBdaKeyFlags), before);
}

TEST_F(KeyboardTest, HeldKeyRepeatsAfterHalfASecondAtTypematicRate) {
  session_->host_key(pc::kExtended | 0x48, true);
  pc::wait_until(pc::now() + pc::ms_to_time(2000));
  press(pc::kExtended | 0x48, false);
  // The press, then repeats at 500 ms + k x 91.74 ms while held (k = 0..16), then the release.
  int makes = 0, prefixes = 0, breaks = 0;
  for (uint8_t b : g_seen) {
    if (b == 0xE0) ++prefixes;
    else if (b == 0x48) ++makes;
    else if (b == 0xC8) ++breaks;
  }
  // The press and 17 repeats: the last falls at 500 + 16 x 91.74 = 1968 ms, and the next would
  // come after the 2000 ms.
  EXPECT_EQ(makes, 18);
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(prefixes, makes + breaks);
}

TEST_F(KeyboardTest, OnlyTheLastKeyPressedRepeats) {
  session_->host_key(0x1E, true);
  pc::wait_until(pc::now() + pc::ms_to_time(100));
  session_->host_key(0x1F, true);
  pc::wait_until(pc::now() + pc::ms_to_time(1000));
  int a = 0, s = 0;
  for (uint8_t b : g_seen) {
    a += b == 0x1E;
    s += b == 0x1F;
  }
  // The first key is held for only 100 ms before the second takes over the repeat, so its own half
  // second never runs out.
  EXPECT_EQ(a, 1);
  EXPECT_GT(s, 1);
}

// The controller on its own: the moment each byte reaches IRQ 1's handler.
std::vector<pc::Time> g_byte_times;
bool g_end_interrupt = true;
// Nothing is chained here, so this handler has to end the interrupt itself; with the switch off,
// IRQ 1 stays in service.
void time_keyboard() {
  g_byte_times.push_back(pc::machine().time());
  pc::inp(0x60);
  if (g_end_interrupt) pc::outp(0x20, 0x20);
}

class KeyboardControllerTest : public pc_test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    g_byte_times.clear();
    // One test turns this off, so it is set again before each.
    g_end_interrupt = true;
    pc::setvect(pc::kVectorKeyboard, time_keyboard);
  }
};

TEST_F(KeyboardControllerTest, TheBytesAndTheRepeatsReachTheHandlerAtTheirOwnInstants) {
  using pc::Typematic;
  const pc::Time t0 = m().time();
  m().keyboard.key(0x1E, true, t0);
  EXPECT_EQ(m().next_event(), t0);  // its byte goes at once
  m().run_due();
  EXPECT_EQ(m().keyboard.next_event(t0), t0 + Typematic::kDelay);
  // Stops exactly when the third repeat is due, so that repeat and the release share one instant,
  // in that order.
  advance(t0 + Typematic::kDelay + 2 * Typematic::kPeriod);
  m().keyboard.key(0x1E, false, m().time());
  m().run_due();
  // A further second shows that no repeat follows the release.
  advance(m().time() + pc::kSecond);
  const pc::Time released = t0 + Typematic::kDelay + 2 * Typematic::kPeriod;
  EXPECT_EQ(g_byte_times, (std::vector<pc::Time>{t0, t0 + Typematic::kDelay, t0 + Typematic::kDelay + Typematic::kPeriod,
                                                  released, released}));
  EXPECT_EQ(m().keyboard.next_event(m().time()), -1);
}

TEST_F(KeyboardControllerTest, TheNextByteWaitsUntilTheInterruptEnds) {
  g_end_interrupt = false;
  m().keyboard.key(pc::kExtended | 0x48, true, m().time());
  m().run_due();
  ASSERT_EQ(g_byte_times.size(), 1u);
  EXPECT_TRUE(m().keyboard.has_pending());
  // While IRQ 1 is in service the controller has nothing to do before its repeat.
  EXPECT_EQ(m().keyboard.next_event(m().time()), m().time() + pc::Typematic::kDelay);
  // Ends the interrupt in the handler's place, which lets the second byte, 0x48, through.
  pc::outp(0x20, 0x20);
  m().run_due();
  EXPECT_EQ(g_byte_times.size(), 2u);
  EXPECT_FALSE(m().keyboard.has_pending());
}

}  // namespace
