// The text field driven by scripted keys and the mouse: replacing on the first key,
// inserting, moving, deleting, the length limit, cancelling, and what it draws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wormpit/hangul/hangul.h"
#include "tests/ui/dialog_fixture.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace {

// Key codes as the key script takes them, not characters, so a test names the key pressed and the
// field decides which character it gives.
constexpr int kEsc = 1, kBackspace = 14, kEnter = 28, kShift = 42, kHome = 71, kLeft = 75, kRight = 77, kEnd = 79,
              kDelete = 83;
constexpr int kA = 0x1E, kB = 0x30, kC = 0x2E, kD = 0x20, kE = 0x12, kX = 0x2D, kY = 0x15, kOne = 0x02;
constexpr int16_t kFieldX = 40, kFieldY = 80;
// The two rows are offsets from the top of the field: with the field at y = 80, the cursor bar
// starts at 89.
constexpr char kInk = 15, kBack = 1, kCursorRow = 9, kEraseRow = 0;

class TextInputTest : public DialogTest {
 protected:
  // Keys pressed 300 ms apart from 200 ms on, then Enter (or the given ending).
  static std::string Keys(const std::vector<int>& codes, const std::string& ending = "") {
    std::string script;
    int64_t t = 200;
    for (int code : codes) {
      script += Press(t, code);
      t += 300;
    }
    // An ending replaces the Enter and carries its own time, which must come after the last key.
    // Two keys go down at 200 and 500, so 900 is late enough.
    return script + (ending.empty() ? Press(t, kEnter) : ending);
  }
  // Returns 0 after Enter and -1 after a cancel. The text can grow to len + 1 characters, so the
  // buffer needs len + 2 bytes with the terminator: a len of 3 allows ABCD and takes 5.
  int16_t Edit(char* buffer, int16_t len) {
    return han_->In(buffer, len, kFieldX, kFieldY, kInk, kBack, kCursorRow, kEraseRow);
  }
};

}  // namespace

TEST_F(TextInputTest, EditingKeys) {
  struct Case {
    const char* name;
    const char* before;
    int16_t len;
    std::vector<int> keys;
    const char* after;
  };
  // The cursor starts behind the text, and a character replaces the old text only as the very
  // first key. In the second case Left moves from 3 to 2 and ends that state, so X and Y go in
  // before the C.
  const Case cases[] = {
      {"the first key replaces the text", "ABC", 12, {kX}, "X"},
      {"left then a key inserts before the cursor", "ABC", 12, {kLeft, kX, kY}, "ABXYC"},
      {"home then delete", "ABC", 12, {kHome, kDelete}, "BC"},
      {"backspace at the start does nothing", "ABC", 12, {kHome, kDelete, kBackspace}, "BC"},
      {"backspace removes before the cursor", "ABC", 12, {kBackspace, kX}, "ABX"},
      {"right stops at the end", "AB", 12, {kHome, kRight, kRight, kRight, kX}, "ABX"},
      {"end after home", "ABC", 12, {kHome, kEnd, kX}, "ABCX"},
      {"delete after the last character changes nothing", "ABC", 12, {kEnd, kDelete, kX}, "ABCX"},
      {"the text reaches len + 1 characters", "", 3, {kA, kB, kC, kD, kE}, "ABCD"},
      {"inside a full text the last character falls off", "ABCD", 3, {kHome, kX}, "XABC"},
      {"letters are upper case", "", 12, {kA, kB}, "AB"},
  };
  for (const Case& c : cases) {
    // Each case starts anew with its own script, because the key times count from 200 ms again.
    Start(Keys(c.keys));
    char buffer[128] = {};
    std::strcpy(buffer, c.before);
    EXPECT_EQ(Edit(buffer, c.len), 0) << c.name;
    EXPECT_STREQ(buffer, c.after) << c.name;
  }
}

TEST_F(TextInputTest, DeleteActsOnlyBelowTheTwelfthCell) {
  // The first Delete, at 13, is ignored. Home and Right then put the cursor at 1, where the second
  // removes the B. The len of 30 keeps the length limit out of play.
  Start(Keys({kEnd, kLeft, kDelete, kHome, kRight, kDelete}));
  char buffer[128] = "ABCDEFGHIJKLMN";  // End and Left put the cursor at 13
  EXPECT_EQ(Edit(buffer, 30), 0);
  EXPECT_STREQ(buffer, "ACDEFGHIJKLMN");
}

TEST_F(TextInputTest, ShiftGivesTheShiftedSignAndStillUpperCaseLetters) {
  const std::string shift = std::to_string(kShift);
  // Shift is held from 200 to 900 ms, around both keys. Only the 1 changes, to an exclamation
  // mark; the A is upper case with or without it.
  Start("200 down " + shift + "\n" + Press(300, kA) + Press(600, kOne) + "900 up " + shift + "\n" +
        Press(1200, kEnter));
  char buffer[128] = "";
  EXPECT_EQ(Edit(buffer, 12), 0);
  EXPECT_STREQ(buffer, "A!");
}

TEST_F(TextInputTest, EscAndTheRightButtonPutTheOldTextBack) {
  // X has already replaced the old text when Esc comes, so the field must bring back the text it
  // was given.
  Start(Keys({kX, kY}, "900 down " + std::to_string(kEsc) + "\n"));
  char buffer[128] = "OLD.KOL";
  EXPECT_EQ(Edit(buffer, 12), -1);
  EXPECT_STREQ(buffer, "OLD.KOL");

  // The last argument of 2 is the right button, at 600 ms, after the Backspace at 200.
  Start(Keys({kBackspace}, MouseAt(600, 0, 0, 2)));
  char second[128] = "NAME";
  EXPECT_EQ(Edit(second, 12), -1);
  EXPECT_STREQ(second, "NAME");
}

TEST_F(TextInputTest, TheFieldIsErasedBehindAShorterTextAndTheCursorFollows) {
  Start(Keys({kX}));
  char buffer[128] = "ABCDEF";
  // The page is filled with the field's background first, so any ink counted later was drawn by
  // the field.
  for (int i = 0; i < kPageSize; ++i) displayScr[i] = kBack;
  EXPECT_EQ(Edit(buffer, 12), 0);
  // The cursor colour is looked up as a palette index, as the test assumes no fixed number for it.
  const uint8_t cursor = Screen::ColorSearch(64, 64, 64);
  int inkLeft = 0, inkRight = 0;
  for (int y = kFieldY; y < kFieldY + 8; ++y) {
    for (int x = kFieldX; x < kFieldX + 8; ++x) inkLeft += At(x, y) == kInk;
    // Covers the seven cells after the first, x from 48 to 103. B to F stood in the first five of
    // them, up to x = 87.
    for (int x = kFieldX + 8; x < kFieldX + 64; ++x) inkRight += At(x, y) == kInk;
  }
  EXPECT_GT(inkLeft, 0);   // the X
  EXPECT_EQ(inkRight, 0);  // B to F erased
  // The bar under the cell after the X, two rows high.
  for (int x = kFieldX + 8; x < kFieldX + 16; ++x) {
    EXPECT_EQ(At(x, kFieldY + kCursorRow), cursor) << x;
    EXPECT_EQ(At(x, kFieldY + kCursorRow + 1), cursor) << x;
    EXPECT_EQ(At(x, kFieldY + kCursorRow + 2), kBack) << x;
  }
  // The last pixel column under the X: the bar must not reach into the cell before the cursor.
  EXPECT_EQ(At(kFieldX + 7, kFieldY + kCursorRow), kBack);
}

TEST_F(TextInputTest, MovingTheCursorErasesItsOldBar) {
  Start(Keys({kLeft, kLeft}));
  char buffer[128] = "ABC";
  EXPECT_EQ(Edit(buffer, 12), 0);
  const uint8_t cursor = Screen::ColorSearch(64, 64, 64);
  EXPECT_EQ(At(kFieldX + 8, kFieldY + kCursorRow), cursor);
  // The cursor went from cell 3 over 2 to 1, so its bars were at x = 64, 56 and 48. The page was
  // not filled beforehand, so only the absence of the cursor colour is checked.
  EXPECT_NE(At(kFieldX + 16, kFieldY + kCursorRow), cursor);
  EXPECT_NE(At(kFieldX + 24, kFieldY + kCursorRow), cursor);
}
