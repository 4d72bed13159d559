// The keyboard handler driven through the virtual keyboard controller, and the character table.
#include "wormpit/input/key.h"

#include <gtest/gtest.h>

#include <optional>

#include "wormpit/runtime/session.h"

using namespace wormpit;

namespace {

// Make codes: a key's break code is the same byte with bit 7 set, so A sends 1Eh when pressed and
// 9Eh when released.
constexpr uint16_t kEsc = 0x01, kA = 0x1E, kUp = 0x48, kLeftShift = 0x2A, kRightShift = 0x36;
constexpr uint16_t kCtrlKey = 0x1D, kAltKey = 0x38, kCapsKey = 0x3A;

class KeyTest : public ::testing::Test {
 protected:
  // The session comes first, because Key's constructor hooks vector 9 of the machine that the
  // session sets up.
  KeyTest() {
    pc::Options o;
    o.headless = true;
    session_.emplace(o);
    key_.emplace();
  }
  // Reverse order: Key's destructor puts the system routine back on the vector while the session
  // is still there.
  ~KeyTest() override {
    key_.reset();
    session_.reset();
  }
  // A host key event, delivered at the next poll point.
  void press(uint16_t code) {
    session_->host_key(code, true);
    pc::idle();
  }
  void release(uint16_t code) {
    session_->host_key(code, false);
    pc::idle();
  }
  // Raw bytes as the keyboard controller would send them.
  void send(uint8_t byte) {
    session_->machine().keyboard.queue(byte);
    pc::idle();
  }
  uint16_t flags() { return pc::bda_read16(pc::kBdaKeyFlags); }

  std::optional<pc::Session> session_;
  std::optional<Key> key_;
};

TEST_F(KeyTest, InstallsOnVector9AndRestoresTheSystemRoutine) {
  EXPECT_EQ(pc::getvect(pc::kVectorKeyboard), KeyBoard);
  const pc::Isr system = old_vector;
  ASSERT_NE(system, nullptr);
  key_.reset();
  EXPECT_EQ(pc::getvect(pc::kVectorKeyboard), system);
}

TEST_F(KeyTest, PressSetsTablesAndReleaseClearsOnlyTheHeldEntry) {
  keyValue = 0;
  press(kA);
  EXPECT_EQ(scan[kA], 1);
  EXPECT_EQ(asc[kA], 1);
  EXPECT_EQ(keyValue, kA);
  release(kA);
  EXPECT_EQ(scan[kA], 0);
  EXPECT_EQ(asc[kA], 1);
  EXPECT_EQ(keyValue, kA);
}

TEST_F(KeyTest, RepeatsOfAHeldKeyDoNotWakeAWaitingProgram) {
  press(kEsc);
  // Cleared after the first press, so that a non-zero value later can come from a repeat alone;
  // waiting 900 ms leaves 400 ms of repeats.
  keyValue = 0;
  // The keyboard's own repeat starts after 500 ms.
  pc::wait_until(pc::now() + pc::ms_to_time(900));
  EXPECT_EQ(scan[kEsc], 1);
  EXPECT_EQ(keyValue, 0);
  release(kEsc);
  press(kEsc);
  EXPECT_EQ(keyValue, kEsc);
}

TEST_F(KeyTest, KeyHeldAtInstallationCountsAtItsNextRepeat) {
  press(kA);
  key_.reset();
  key_.emplace();
  keyValue = 0;
  // The new handler starts with the entry at 0 though A is still down, so the first repeat, due
  // 500 ms after the press, looks like a fresh press.
  EXPECT_EQ(scan[kA], 0);
  pc::wait_until(pc::now() + pc::ms_to_time(600));
  EXPECT_EQ(scan[kA], 1);
  EXPECT_EQ(keyValue, kA);
}

TEST_F(KeyTest, ExtendedKeysSetTheEntryOfTheirPlainTwin) {
  press(pc::kExtended | kUp);
  EXPECT_EQ(scan[kUp], 1);
  // The prefix byte 0E0h counts as the break code of 60h.
  EXPECT_EQ(scan[0x60], 0);
  release(pc::kExtended | kUp);
  EXPECT_EQ(scan[kUp], 0);
}

TEST_F(KeyTest, AcknowledgeByteClearsEntry7A) {
  send(0x7A);
  EXPECT_EQ(scan[0x7A], 1);
  // 0FAh is 7Ah with bit 7 set, so the handler takes this byte for a release.
  send(0xFA);
  EXPECT_EQ(scan[0x7A], 0);
}

TEST_F(KeyTest, EmptiesTheBiosBufferAtEveryKeystroke) {
  press(kA);
  // The system routine queued the key after ours emptied the buffer: one word at most.
  EXPECT_EQ(pc::bda_read16(pc::kBdaKeyHead), 0x30);
  // Head and tail 2 bytes apart hold one word; equal, they mean an empty buffer, as after the
  // release below, which queues nothing.
  EXPECT_EQ(pc::bda_read16(pc::kBdaKeyTail), 0x32);
  release(kA);
  EXPECT_EQ(pc::bda_read16(pc::kBdaKeyHead), 0x30);
  EXPECT_EQ(pc::bda_read16(pc::kBdaKeyTail), 0x30);
}

TEST_F(KeyTest, ModifierVariablesFollowTheFlagWord) {
  press(kLeftShift);
  EXPECT_EQ(SHIFT_L, 2);
  EXPECT_EQ(SHIFT_R, 0);
  EXPECT_EQ(SHIFT, 1);
  press(kRightShift);
  EXPECT_EQ(SHIFT_R, 1);
  release(kLeftShift);
  release(kRightShift);
  EXPECT_EQ(SHIFT, 0);

  press(pc::kExtended | kCtrlKey);  // right Ctrl only
  EXPECT_EQ(CTRL, 4);
  EXPECT_EQ(CTRL_L, 0);
  // The flag word has 4 for either Ctrl and 100h for the left one, so the right one is inferred
  // from 4 set with 100h clear. With both down CTRL_R is therefore 0.
  EXPECT_EQ(CTRL_R, 1);
  press(kCtrlKey);
  EXPECT_EQ(CTRL_L, 0x100);
  EXPECT_EQ(CTRL_R, 0);
  release(kCtrlKey);
  release(pc::kExtended | kCtrlKey);
  EXPECT_EQ(CTRL, 0);

  press(kAltKey);
  press(pc::kExtended | kAltKey);
  EXPECT_EQ(ALT, 8);
  EXPECT_EQ(ALT_L, 0x200);
  EXPECT_EQ(ALT_R, 0);  // both Alt keys held
  release(kAltKey);
  EXPECT_EQ(ALT_R, 1);
  release(pc::kExtended | kAltKey);
  EXPECT_EQ(ALT, 0);
  EXPECT_EQ(ALT_R, 0);
}

TEST_F(KeyTest, LockFunctionsWriteOnlyTheFlagWord) {
  ASSERT_EQ(flags() & 0x40, 0);
  CapsLock(1);
  EXPECT_EQ(flags() & 0x40, 0x40);
  EXPECT_EQ(CAPS, 0);  // until the next keystroke
  press(kA);
  EXPECT_EQ(CAPS, 0x40);
  CapsLock(0);
  EXPECT_EQ(flags() & 0x40, 0);

  struct Case {
    void (*set)(int8_t);
    uint16_t bit;
    std::atomic<int16_t>* variable;
  };
  for (const Case& c : {Case{NumLock, 0x20, &NUM}, Case{ScrollLock, 0x10, &SCROLL}, Case{Ins, 0x80, &INS}}) {
    c.set(1);
    EXPECT_EQ(flags() & c.bit, c.bit);
    // A is still down from the press above and each round leaves it down again, so this is a real
    // release; it refreshes the variables just as a press does.
    release(kA);
    EXPECT_EQ(*c.variable, c.bit);
    c.set(2);  // any value but 1 clears
    EXPECT_EQ(flags() & c.bit, 0);
    press(kA);
    EXPECT_EQ(*c.variable, 0);
  }
}

TEST_F(KeyTest, CapsLockKeyTogglesThroughTheSystemRoutine) {
  press(kCapsKey);
  release(kCapsKey);
  EXPECT_EQ(CAPS, 0x40);
  press(kCapsKey);
  // Read with the key still down: the handler has to copy the flags after the system routine
  // toggles them, or CAPS would lag one keystroke behind.
  EXPECT_EQ(CAPS, 0);
}

TEST_F(KeyTest, Scan2AscFollowsTheShiftState) {
  struct Case {
    int8_t code, cap;
    uint8_t plain, shifted;
  };
  // In these cases cap acts on the letter and Shift on the other keys: 1Eh gives 'a' even with
  // Shift down, 02h gives '1' even with cap 1. Zero means no character.
  const Case cases[] = {
      {0x1E, 0, 'a', 'a'}, {0x1E, 1, 'A', 'A'}, {0x02, 0, '1', '!'}, {0x0B, 0, '0', ')'},
      {0x35, 0, '/', '?'}, {0x29, 0, '`', '~'}, {0x28, 0, '\'', '"'}, {0x39, 0, ' ', 0},
      {0x1C, 0, 0, 0},     {0x0F, 0, 0, 0},     {0x01, 0, 0, 0},     {0x02, 1, '1', '!'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scan2Asc(c.code, c.cap), c.plain) << int(c.code);
  }
  press(kLeftShift);
  for (const Case& c : cases) {
    EXPECT_EQ(Scan2Asc(c.code, c.cap), c.shifted) << int(c.code);
  }
}

TEST(CodeTable, Asc2ScanFindsTheFirstPair) {
  EXPECT_EQ(Asc2Scan('a'), 0x1E);
  // No pair holds 'A', so the search gives 0; '?' and '/' share a key and give the same code.
  EXPECT_EQ(Asc2Scan('A'), 0);
  EXPECT_EQ(Asc2Scan(13), 0x1C);
  EXPECT_EQ(Asc2Scan(9), 0x0F);
  EXPECT_EQ(Asc2Scan('?'), 0x35);
  EXPECT_EQ(Asc2Scan('/'), 0x35);
  EXPECT_EQ(Asc2Scan(0), 0);
  EXPECT_EQ(codeConvTable[97][0], 0);
  EXPECT_EQ(codeConvTable[97][1], 0);
}

}  // namespace
