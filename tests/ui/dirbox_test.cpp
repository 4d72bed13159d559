// The file selection box driven as a user drives it: keys, the mouse, the scroll bar,
// directories, deleting, and what it leaves on the screen and in its list.
#include "wormpit/ui/dirbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "wormpit/input/key.h"
#include "wormpit/pc/files.h"
#include "wormpit/pc/pc.h"
#include "tests/ui/dialog_fixture.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace {

// Away from (160, 100), where the mouse starts: pointing into the list moves the highlight.
constexpr int16_t kX = 10, kY = 100;
constexpr int kEsc = 1, kEnter = 28, kHome = 71, kUp = 72, kPageUp = 73, kEnd = 79, kDown = 80, kPageDown = 81,
              kDelete = 83;

class DirBoxTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    crntNum = startNum = 1;
  }
  int16_t Open(std::string& file, const std::string& mask = "*.*") {
    return DirBox(*mouse_, *han_, file, kX, kY, mask);
  }
  // The box as it stands when the run's time runs out while it is open.
  void OpenUntilTheEnd(const std::string& mask = "*.*") {
    std::string file;
    EXPECT_THROW(Open(file, mask), pc::QuitRequest);
    mouse_->Hide();
  }
  // Which of the eight rows carries the highlight bar (its white top edge), or -1.
  static int HighlightedRow() {
    const uint8_t white = Screen::ColorSearch(64, 64, 64);
    int found = -1;
    for (int r = 0; r < 8; ++r) {
      if (At(kX + 60, kY + 4 + 10 * r) == white) found = found == -1 ? r : -2;
    }
    return found;
  }
  // Top of the yellow scroll thumb, or -1.
  static int ThumbTop() {
    const uint8_t yellow = Screen::ColorSearch(64, 64, 0);
    for (int y = kY + 13; y <= kY + 75; ++y) {
      if (At(kX + 122, y) == yellow) return y - 1;  // the fill starts below the thumb's frame
    }
    return -1;
  }
  // Whether any pixel of row r's text area (between the columns) is in colour c.
  static bool RowHasColour(int r, int fromX, int toX, uint8_t c) {
    for (int y = kY + 5 + 10 * r; y < kY + 13 + 10 * r; ++y) {
      for (int x = fromX; x <= toX; ++x) {
        if (At(x, y) == c) return true;
      }
    }
    return false;
  }
  // n files named f01.kol, f02.kol, ...
  static void Files(int n) {
    for (int i = 1; i <= n; ++i) Touch((i < 10 ? "f0" : "f") + std::to_string(i) + ".kol");
  }
};

}  // namespace

TEST_F(DirBoxTest, ListOrderCountsAndSpareEntries) {
  Touch("b.kol");
  Touch("A.KOL");
  Touch("c.pcx");
  Touch("a-very-long-host-name-of-a-sprite.kol");
  std::filesystem::create_directory("sub");
  std::filesystem::create_directory("Zdir");
  Start("");
  EXPECT_EQ(DirCount(), 4);
  EXPECT_EQ(FileCount("*.KOL"), 3);
  EXPECT_EQ(FileCount("*.XYZ"), -1);
  MakeList("*.KOL");
  ASSERT_EQ(numFile, 7);
  const std::vector<std::string> want = {"<.",    "<..",  "<sub", "<Zdir", "a-very-long-host-name-of-a-sprite.kol",
                                         "A.KOL", "b.kol"};
  EXPECT_EQ(std::vector<std::string>(dir.begin(), dir.begin() + 7), want);
  ASSERT_GE(dir.size(), 17u);
  for (size_t i = 7; i < dir.size(); ++i) EXPECT_EQ(dir[i], "") << i;
}

TEST_F(DirBoxTest, ThreeFilesShowTheParentAndUpAtTheTopDoesNothing) {
  Touch("one.pcx");
  Touch("two.pcx");
  Touch("three.pcx");
  Start(Press(200, kUp) + Press(500, kUp));
  OpenUntilTheEnd("*.PCX");
  EXPECT_EQ(numFile, 5);
  EXPECT_EQ(dir[1], "<..");
  EXPECT_EQ(crntNum, 1);
  EXPECT_EQ(HighlightedRow(), 0);
  const uint8_t yellow = Screen::ColorSearch(64, 64, 0);
  for (int r = 1; r < 4; ++r) EXPECT_TRUE(RowHasColour(r, kX + 10, kX + 105, yellow)) << r;
  for (int r = 4; r < 8; ++r) EXPECT_FALSE(RowHasColour(r, kX + 6, kX + 109, yellow)) << r;
}

TEST_F(DirBoxTest, PageDownAndEndWithTwentyEntries) {
  Files(18);  // with "." and "..": 20 entries
  std::string file;
  Start(Press(200, kPageDown) + Press(1000, kEsc));
  EXPECT_EQ(Open(file), -1);
  EXPECT_EQ(numFile, 20);
  EXPECT_EQ(crntNum, 9);
  EXPECT_EQ(startNum, 9);
}

TEST_F(DirBoxTest, EndAndHomeWithTwentyEntries) {
  Files(18);
  Start(Press(200, kEnd));
  OpenUntilTheEnd();
  EXPECT_EQ(crntNum, 19);
  EXPECT_EQ(startNum, 12);
  EXPECT_EQ(HighlightedRow(), 7);
  EXPECT_EQ(ThumbTop(), kY + 64);  // 13 + 18 / (20 / 57.0) = 64.3
}

TEST_F(DirBoxTest, PageUpAndHomeGoBackToTheTop) {
  Files(18);
  Start(Press(200, kEnd) + Press(800, kPageUp) + Press(1400, kHome) + Press(2000, kEsc));
  std::string file;
  Open(file);
  EXPECT_EQ(crntNum, 1);
  EXPECT_EQ(startNum, 1);
}

TEST_F(DirBoxTest, HoldingDownScrollsOneRowAStepPastTheLastRow) {
  Files(30);
  Start("200 down 80\n2400 up 80\n");
  OpenUntilTheEnd();
  EXPECT_GT(crntNum, 12);  // the first press, then repeats from 500 ms at 10.9 a second
  EXPECT_EQ(startNum, crntNum - 7);
  EXPECT_EQ(HighlightedRow(), 7);
}

TEST_F(DirBoxTest, AClickOnTheDownButtonActsLikeOneDown) {
  Files(5);
  Start(MouseAt(100, 0, 0, 0) + MouseAt(300, kX + 122, kY + 78, 1) + MouseAt(340, kX + 122, kY + 78, 0));
  OpenUntilTheEnd();
  EXPECT_EQ(crntNum, 2);
  EXPECT_EQ(HighlightedRow(), 1);
}

TEST_F(DirBoxTest, TheSameMaskOpensWhereTheLastCallClosedAnotherMaskAtTheTop) {
  Files(5);
  Start(Press(200, kDown) + Press(500, kDown) + Press(800, kEsc) + Press(1500, kEsc) + Press(2500, kEsc));
  std::string file;
  EXPECT_EQ(Open(file, "*.KOL"), -1);
  EXPECT_EQ(crntNum, 3);
  EXPECT_EQ(Open(file, "*.KOL"), -1);
  EXPECT_EQ(crntNum, 3);
  EXPECT_EQ(Open(file, "*.PCX"), -1);
  EXPECT_EQ(crntNum, 1);
}

TEST_F(DirBoxTest, EscRestoresTheScreenAndLeavesTheNameAlone) {
  Files(3);
  Start(MouseAt(50, 10, 190, 0) + Press(200, kDown) + "600 down 1\n");
  for (int i = 0; i < kPageSize; ++i) displayScr[i] = static_cast<uint8_t>(1 + i % 200);
  const std::vector<uint8_t> before(displayScr, displayScr + kPageSize);
  std::string file = "kept";
  EXPECT_EQ(Open(file), -1);
  EXPECT_EQ(file, "kept");
  EXPECT_EQ(scan[kEsc], 1);  // still held when the box returns
  mouse_->Hide();
  EXPECT_EQ(std::vector<uint8_t>(displayScr, displayScr + kPageSize), before);
}

TEST_F(DirBoxTest, TheRightButtonCancels) {
  Files(3);
  Start(MouseAt(100, 20, 20, 0) + MouseAt(300, 20, 20, 2) + MouseAt(400, 20, 20, 0));
  std::string file = "kept";
  EXPECT_EQ(Open(file), -1);
  EXPECT_EQ(file, "kept");
  EXPECT_EQ(msRight, 0);  // it waited for the button to come up
}

TEST_F(DirBoxTest, EnterOnADirectoryEntersItAndOnAFileChoosesIt) {
  std::filesystem::create_directory("sub");
  std::filesystem::create_directory("sub/deeper");
  Touch("top.kol");
  std::ofstream("sub/inner.kol") << "x";
  Start(Press(200, kDown) + Press(500, kEnter) + Press(1200, kDown) + Press(1500, kDown) + Press(1800, kEnter));
  std::string file;
  EXPECT_EQ(Open(file, "*.KOL"), 0);
  EXPECT_EQ(file, "inner.kol");
  EXPECT_EQ(std::filesystem::current_path(), files_ / "sub");
  EXPECT_EQ(dir[1], "<..");
  EXPECT_EQ(dir[2], "<deeper");
  EXPECT_EQ(crntNum, 3);
}

TEST_F(DirBoxTest, ParentDirectoryAndTheListFromTheTop) {
  std::filesystem::create_directory("sub");
  Start(Press(200, kEnter));
  std::filesystem::current_path(files_ / "sub");
  OpenUntilTheEnd();
  EXPECT_EQ(std::filesystem::current_path(), files_);
  EXPECT_EQ(dir[2], "<sub");
  EXPECT_EQ(startNum, 1);
}

TEST_F(DirBoxTest, DeleteMovesFilesToTheTrashButNeverDirectories) {
  std::filesystem::create_directory("keep");
  Touch("a.txt");
  Touch("b.txt");
  // Row 1 is "<keep", row 3 "b.txt" (the last entry).
  Start(Press(200, kDown) + Press(500, kDelete) + Press(800, kDown) + Press(1100, kDown) + Press(1400, kDelete));
  OpenUntilTheEnd();
  EXPECT_TRUE(std::filesystem::is_directory("keep"));
  EXPECT_TRUE(std::filesystem::exists("a.txt"));
  EXPECT_FALSE(std::filesystem::exists("b.txt"));
  // The file is in the Trash, with the record a file manager brings it back from.
  std::ifstream trashed(root_ / "data" / "Trash" / "files" / "b.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(trashed), {}), "b.txt");
  std::ifstream info(root_ / "data" / "Trash" / "info" / "b.txt.trashinfo");
  std::string line;
  std::getline(info, line);
  EXPECT_EQ(line, "[Trash Info]");
  std::getline(info, line);
  EXPECT_EQ(line, "Path=" + (files_ / "b.txt").string());
  EXPECT_EQ(numFile, 4);
  EXPECT_EQ(crntNum, 4);  // the highlight stays on the now empty row
  EXPECT_EQ(HighlightedRow(), 3);
}

// The box says nothing when a file cannot be removed (as it never did), but tells a program
// that asks which file and why. The files of /proc cannot be removed, whoever asks.
TEST_F(DirBoxTest, ADeleteThatFailsIsToldToTheProgramThatAsks) {
  static std::string failed_name;
  static int failed_error = 0;
  failed_name.clear();
  failed_error = 0;
  dirBoxDeleteFailed = [](const std::string& name, int error) {
    failed_name = name;
    failed_error = error;
  };
  std::filesystem::current_path("/proc/self");
  Start(Press(200, kEnd) + Press(600, kDelete));
  OpenUntilTheEnd();
  dirBoxDeleteFailed = nullptr;
  ASSERT_FALSE(failed_name.empty());
  EXPECT_NE(failed_name[0], '<');  // a file, not a directory
  EXPECT_TRUE(failed_error == EPERM || failed_error == EACCES) << std::strerror(failed_error);
  EXPECT_TRUE(std::filesystem::exists(failed_name));
}

TEST_F(DirBoxTest, ChoosingAnEmptyRowGivesAnEmptyName) {
  Touch("only.txt");
  Start(Press(200, kEnd) + Press(600, kDelete) + Press(900, kEnter));
  std::string file = "before";
  EXPECT_EQ(Open(file), 0);
  EXPECT_EQ(file, "");
  EXPECT_FALSE(std::filesystem::exists("only.txt"));
}

TEST_F(DirBoxTest, PointingHighlightsAndAClickChooses) {
  Files(6);
  // Row 4 is entry 5, f04.kol.
  Start(MouseAt(100, kX + 50, kY + 4 + 45, 0) + MouseAt(400, kX + 50, kY + 4 + 45, 1) +
        MouseAt(450, kX + 50, kY + 4 + 45, 0));
  std::string file;
  EXPECT_EQ(Open(file), 0);
  EXPECT_EQ(file, "f04.kol");
}

TEST_F(DirBoxTest, DraggingInTheTroughScrollsTheList) {
  Files(56);  // 58 entries: each trough pixel is about one entry
  Start(MouseAt(100, kX + 122, kY + 40, 1) + MouseAt(300, kX + 122, kY + 40, 0));
  OpenUntilTheEnd();
  // (40 - 13) x (58 / 57.0) + 1 = 28.47
  EXPECT_EQ(startNum, 28);
  EXPECT_EQ(crntNum, 28);
  EXPECT_EQ(HighlightedRow(), 0);
}

TEST_F(DirBoxTest, LongNamesAreCutToTheirRowAndChosenWhole) {
  const std::string longName = "a-picture-with-a-very-long-host-name.pcx";
  Touch(longName);
  std::filesystem::create_directory("a-directory-with-a-long-name");
  Start(Press(200, kDown) + Press(200 + 300, kDown));
  OpenUntilTheEnd("*.PCX");
  const uint8_t white = Screen::ColorSearch(64, 64, 64), yellow = Screen::ColorSearch(64, 64, 0);
  EXPECT_EQ(HighlightedRow(), 2);
  EXPECT_TRUE(RowHasColour(2, kX + 98, kX + 105, white));    // the twelfth cell is drawn
  EXPECT_FALSE(RowHasColour(2, kX + 106, kX + 109, white));  // nothing beyond the row
  EXPECT_TRUE(RowHasColour(1, kX + 98, kX + 105, yellow));   // the directory's closing bracket
  EXPECT_FALSE(RowHasColour(1, kX + 106, kX + 115, yellow));
  EXPECT_EQ(dir[3], longName);
}

TEST_F(DirBoxTest, ALongNameIsReturnedWhole) {
  const std::string longName = "a-picture-with-a-very-long-host-name.pcx";
  Touch(longName);
  Start(Press(200, kDown) + Press(500, kEnter));
  std::string file;
  EXPECT_EQ(Open(file, "*.PCX"), 0);
  EXPECT_EQ(file, longName);
}

TEST_F(DirBoxTest, HangulInANameIsShownBesideCharactersTheFontLacks) {
  // "한é.kol": the syllable has a Johab code, the accented letter has none.
  Touch("\xED\x95\x9C\xC3\xA9.kol");
  Start("", 2000);
  OpenUntilTheEnd("*.KOL");
  const uint8_t yellow = Screen::ColorSearch(64, 64, 0);
  // What the row should read: the syllable, then "?" for the letter, then the extension.
  std::vector<uint8_t> expected(kPageSize, 0);
  const int16_t textX = kX + 10, textY = kY + 5 + 10;
  han_->Screen(expected.data());
  han_->Out("\xD0\x65?.kol", textX, textY, static_cast<char>(yellow), 0);
  han_->Screen(displayScr);
  for (int y = textY; y < textY + 16; ++y) {
    for (int x = textX; x < textX + 16 + 5 * 8; ++x) {
      ASSERT_EQ(expected[y * 320 + x] == yellow, At(x, y) == yellow) << "at (" << x << ", " << y << ")";
    }
  }
}
