// The text console: positions, colours, wrapping at column 80, scrolling, wide characters and
// the characters that must never reach the terminal as they are.
#include "wormpit/pc/console.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/ansi_screen.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::console_set_output(capture_.file()); }
  // Runs before capture_ is destroyed and closes its file, so the console is never left writing to
  // a closed stream.
  void TearDown() override { pc::console_set_output(nullptr); }
  // Replays everything sent since the test began into a fresh model, so a later call sees the
  // earlier output too.
  AnsiScreen Screen() { return AnsiScreen(capture_.text()); }
  AnsiScreen::Capture capture_;
};

}  // namespace

TEST_F(ConsoleTest, WritesAtTheCursorInTheChosenColour) {
  pc::console_goto(10, 3);
  pc::console_color(1);
  pc::console_write("blue");
  pc::console_color(14);
  pc::console_write("yellow");
  const AnsiScreen s = Screen();
  EXPECT_EQ(s.Row(3, 10, 19), "blueyellow");
  EXPECT_EQ(s.At(10, 3).colour, 34);
  EXPECT_EQ(s.At(14, 3).colour, 93);
  // Column 10 plus four and six characters leaves the cursor at 20.
  EXPECT_EQ(pc::console_column(), 20);
  EXPECT_EQ(pc::console_row(), 3);
  EXPECT_FALSE(s.overflow);
}

TEST_F(ConsoleTest, TheSixteenColoursInPcOrder) {
  // PC colours have blue in bit 0 and red in bit 2, ANSI the other way round, so 1 becomes 34 and
  // 4 becomes 31. Colours 8 to 15 are the bright ones, from 90 up.
  const int ansi[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int c = 0; c < 16; ++c) {
    pc::console_goto(c + 1, 1);
    pc::console_color(static_cast<uint8_t>(c));
    pc::console_write("#");
  }
  const AnsiScreen s = Screen();
  for (int c = 0; c < 16; ++c) EXPECT_EQ(s.At(c + 1, 1).colour, ansi[c]) << c;
}

TEST_F(ConsoleTest, WrapsAtColumnEightyWhateverTheTerminalWidth) {
  pc::console_goto(79, 4);
  pc::console_write("abcd");
  // a and b fill columns 79 and 80, c and d go to columns 1 and 2 of row 5, and the cursor rests
  // on 3.
  EXPECT_EQ(pc::console_column(), 3);
  EXPECT_EQ(pc::console_row(), 5);

  // Two runs of 78 spaces from column 1: the second ends at column 76 of the next row.
  pc::console_goto(1, 10);
  // Fills rows 10 and 11 with x, so that the spaces written over them leave a visible edge.
  pc::console_write(std::string(80, 'x'));
  pc::console_write(std::string(80, 'x'));
  pc::console_goto(1, 10);
  pc::console_write(std::string(78, ' '));
  pc::console_write(std::string(78, ' '));
  EXPECT_EQ(pc::console_column(), 77);
  EXPECT_EQ(pc::console_row(), 11);

  const AnsiScreen s = Screen();
  EXPECT_EQ(s.Row(4, 79, 80), "ab");
  EXPECT_EQ(s.Row(5, 1, 2), "cd");
  EXPECT_EQ(s.Row(10), std::string(80, ' '));
  // 78 + 78 = 156 spaces cover the 80 cells of row 10 and 76 of row 11; the last four x remain.
  EXPECT_EQ(s.Row(11), std::string(76, ' ') + "xxxx");
  EXPECT_FALSE(s.overflow);
}

TEST_F(ConsoleTest, PastTheLastRowTheScreenScrolls) {
  pc::console_goto(1, 24);
  pc::console_write("upper");
  pc::console_goto(1, 25);
  // The z's fill row 25 and the text after them forces exactly one scroll: "upper" moves from row
  // 24 to 23 and the z's from 25 to 24.
  pc::console_write(std::string(80, 'z') + "next");
  EXPECT_EQ(pc::console_row(), 25);
  const AnsiScreen s = Screen();
  EXPECT_EQ(s.Row(23, 1, 5), "upper");
  EXPECT_EQ(s.Row(24), std::string(80, 'z'));
  // The two blanks after the word show that the row scrolled in was empty and kept no z.
  EXPECT_EQ(s.Row(25, 1, 6), "next  ");
  EXPECT_FALSE(s.overflow);
}

TEST_F(ConsoleTest, HangulTakesTwoColumnsAndNeverSplitsAtTheEdge) {
  pc::console_goto(1, 2);
  pc::console_write("A\xED\x95\x9C\xEA\xB8\x80!");  // A한글!
  // 1 + 2 + 2 + 1 cells are used, so the cursor moves from column 1 to 7.
  EXPECT_EQ(pc::console_column(), 7);
  // Only one cell is left here, so the character moves whole to the start of row 4 and column 80
  // stays blank.
  pc::console_goto(80, 3);
  pc::console_write("\xED\x95\x9C");
  EXPECT_EQ(pc::console_column(), 3);
  EXPECT_EQ(pc::console_row(), 4);
  const AnsiScreen s = Screen();
  EXPECT_EQ(s.Row(2, 1, 6), "A\xED\x95\x9C\xEA\xB8\x80!");
  EXPECT_EQ(s.Row(3, 80, 80), " ");
  EXPECT_EQ(s.Row(4, 1, 2), "\xED\x95\x9C");
  EXPECT_FALSE(s.overflow);
}

TEST_F(ConsoleTest, ControlCharactersAndBrokenSequencesShowAsQuestionMarks) {
  pc::console_goto(1, 1);
  // Holds an escape, a line feed, a bell, a lead byte without its continuation, an encoded
  // surrogate, an overlong form, and U+009B, which some terminals take as the start of a control
  // sequence.
  pc::console_write(std::string("a\x1b[2Jb\nc\x07") + "\xC3" + "d" + "\xED\xA0\x80" + "\xC0\xAF" + "\xC2\x9B");
  const std::string sent = capture_.text();
  const AnsiScreen s = Screen();
  // The six marks after d fit one for each byte of the surrogate and of the overlong form, 3 + 2,
  // and one for U+009B, which is well-formed UTF-8.
  EXPECT_EQ(s.plain, "a?[2Jb?c??d??????");
  // The only escape sequences sent are the console's own cursor move.
  EXPECT_EQ(sent.find('\x1b', sent.find('H')), std::string::npos);
  EXPECT_EQ(sent.find('\n'), std::string::npos);
}

TEST_F(ConsoleTest, PositionsAreHeldToTheScreen) {
  pc::console_goto(0, 0);
  EXPECT_EQ(pc::console_column(), 1);
  EXPECT_EQ(pc::console_row(), 1);
  pc::console_goto(200, 99);
  EXPECT_EQ(pc::console_column(), 80);
  EXPECT_EQ(pc::console_row(), 25);
  // Writes into the very last cell, the position where a cursor held one too far would show as
  // overflow.
  pc::console_write("e");
  EXPECT_FALSE(Screen().overflow);
}
