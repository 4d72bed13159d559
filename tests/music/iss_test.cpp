// Lyrics files: the name forming, loading within the tables' limits, and the lines and words
// shown on the text console.
#include "wormpit/music/iss.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wormpit/pc/console.h"
#include "tests/platform/ansi_screen.h"

using namespace wormpit;

namespace {

// The fields stand in the file's order. `number` is the word's first byte within its line and
// `sit` its length in bytes; both are signed, so tests can give negative ones.
struct Event {
  int16_t time;
  int8_t line, number, sit;
};

// An ISS file with the given events and lines; `events`/`lines` override the counts in the head.
std::vector<uint8_t> IssBytes(const std::vector<Event>& events, const std::vector<std::string>& lines,
                              int headEvents = -1, int headLines = -1) {
  // 150 bytes of header text come before two 16-bit counts, which makes 154.
  std::vector<uint8_t> b(154, 0);
  std::memcpy(b.data(), "lyrics for the tests", 20);
  // A negative override means the real count. Any other value goes into the head as it is, so a
  // file can claim 1,001 events and hold none.
  const int e = headEvents < 0 ? static_cast<int>(events.size()) : headEvents;
  const int l = headLines < 0 ? static_cast<int>(lines.size()) : headLines;
  b[150] = static_cast<uint8_t>(e & 0xFF);
  b[151] = static_cast<uint8_t>(e >> 8);
  b[152] = static_cast<uint8_t>(l & 0xFF);
  b[153] = static_cast<uint8_t>(l >> 8);
  for (const Event& ev : events) {
    b.push_back(static_cast<uint8_t>(ev.time & 0xFF));
    b.push_back(static_cast<uint8_t>((ev.time >> 8) & 0xFF));
    b.push_back(static_cast<uint8_t>(ev.line));
    b.push_back(static_cast<uint8_t>(ev.number));
    b.push_back(static_cast<uint8_t>(ev.sit));
  }
  for (const std::string& text : lines) {
    std::vector<uint8_t> row(64, 0);
    // A longer text is cut at 64 bytes. One of exactly 64 fills its row and leaves no terminating
    // zero.
    std::copy(text.begin(), text.begin() + std::min<size_t>(text.size(), 64), row.begin());
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

class IssTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it must be a writable array.
    char pattern[] = "/tmp/wormpit-iss-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    start_ = std::filesystem::current_path();
    // The tests use bare file names, for writing and for loading, which now resolve inside the
    // temporary directory.
    std::filesystem::current_path(dir_);
    // The tables and counters are globals that outlive a test, so leftovers of an earlier one
    // would show here.
    std::memset(IssData, 0, sizeof IssData);
    std::memset(Text, 0, sizeof Text);
    Total_event = Total_line = Iss_count = now_line = 0;
    pc::console_set_output(capture_.file());
  }
  void TearDown() override {
    // The console must let go of the capture's file before the fixture's members are destroyed,
    // and the working directory must be left before it is removed.
    pc::console_set_output(nullptr);
    std::filesystem::current_path(start_);
    std::filesystem::remove_all(dir_);
  }
  static void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete when a
    // loader opens it.
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // Fills rows 7 and 8 with 'x', so what the lyrics blank and what they leave shows.
  static void Scribble() {
    pc::console_color(7);
    for (int row : {7, 8}) {
      pc::console_goto(1, row);
      pc::console_write(std::string(80, 'x'));
    }
  }
  // Replays all that was captured since SetUp, so the result is the screen as it stands after
  // every write so far.
  AnsiScreen Screen() { return AnsiScreen(capture_.text()); }

  std::string dir_;
  std::filesystem::path start_;
  AnsiScreen::Capture capture_;
};

const std::vector<std::string> kSong = {"Twinkle twinkle little star", "How I wonder what you are",
                                        "Up above the world so high"};
const std::vector<Event> kSongEvents = {{0, 0, 0, 7}, {48, 0, 8, 7}, {96, 0, 16, 6}, {144, 1, 0, 3}, {200, 2, 9, 5}};

}  // namespace

// A dot in a directory name is no extension: "v1.2/song" gets .ISS added, not its "2/song"
// replaced.
TEST(IssName, OnlyTheLastExtensionOfTheFileNameIsReplaced) {
  const struct {
    const char* ims;
    const char* iss;
  } cases[] = {
      {"gunis.ims", "gunis.ISS"},
      {"a.b.ims", "a.b.ISS"},
      {"SONG.IMS", "SONG.ISS"},
      {"noext", "noext.ISS"},
      {"music/x.ims", "music/x.ISS"},
      {"v1.2/song", "v1.2/song.ISS"},
      {"a-very-long-host-name.score.ims", "a-very-long-host-name.score.ISS"},
  };
  for (const auto& c : cases) EXPECT_EQ(IssFileName(c.ims), c.iss) << c.ims;
}

TEST_F(IssTest, LoadsEventsAndLinesFoundWithoutRegardToCase) {
  Write("song.iss", IssBytes(kSongEvents, kSong));
  // Nonzero values are set first, so the zeros expected below prove that ready_iss resets them.
  iss_is_check = iss_return_status = 1;
  now_line = Iss_count = 3;
  EXPECT_EQ(ready_iss("song.ims"), 1);
  EXPECT_EQ(iss_is_check, 0);
  EXPECT_EQ(iss_return_status, 0);
  EXPECT_EQ(now_line, 0);
  EXPECT_EQ(Iss_count, 0);
  EXPECT_EQ(Total_event, 5);
  EXPECT_EQ(Total_line, 3);
  EXPECT_EQ(IssData[1].Time, 48);
  EXPECT_EQ(IssData[4].Line, 2);
  EXPECT_EQ(IssData[4].Number, 9);
  EXPECT_EQ(IssData[4].Sit, 5);
  EXPECT_STREQ(Text[1], "How I wonder what you are");
  // The row after the three loaded ones is still empty from SetUp.
  EXPECT_STREQ(Text[3], "");
}

TEST_F(IssTest, FilesThatDoNotFitAreRefusedAndTheTablesKept) {
  Write("good.iss", IssBytes(kSongEvents, kSong));
  ASSERT_EQ(load_iss("good.ims"), 1);

  std::vector<uint8_t> truncated = IssBytes(kSongEvents, kSong);
  // The last row loses 10 of its 64 bytes while the head still promises three lines.
  truncated.resize(truncated.size() - 10);
  // The refusals cover counts over the limits, a file shorter than its counts and one shorter than
  // its head. 65,535 would be -1 as a signed 16-bit number; the message shows that the counts are
  // taken as unsigned.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"many", IssBytes({}, {}, 1001, 0), "<many.ISS> holds 1001 events and 0 lines; at most 1000 and 100 fit\n"},
      {"long", IssBytes({}, {}, 0, 101), "<long.ISS> holds 0 events and 101 lines; at most 1000 and 100 fit\n"},
      {"cut", truncated, "<cut.ISS> ends before its 5 events and 3 lines\n"},
      {"head", std::vector<uint8_t>(100, 1), "<head.ISS> is too short for a lyrics file\n"},
      {"huge", IssBytes({}, {}, 65535, 65535),
       "<huge.ISS> holds 65535 events and 65535 lines; at most 1000 and 100 fit\n"},
  };
  for (const auto& c : cases) {
    Write(std::string(c.name) + ".ISS", c.bytes);
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_iss((std::string(c.name) + ".ims").c_str()), 0) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    // These are the counts of good.ISS: a refused file must leave both tables and counts
    // untouched.
    EXPECT_EQ(Total_event, 5);
    EXPECT_EQ(Total_line, 3);
    EXPECT_STREQ(Text[0], kSong[0].c_str());
  }
  testing::internal::CaptureStdout();
  // A song without lyrics is ordinary, so a missing file returns 0 and prints nothing.
  EXPECT_EQ(load_iss("absent.ims"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Total_event, 5);

  // The largest file that fits loads whole; its last line has no row beneath.
  std::vector<Event> many(1000, Event{0, 99, 0, 1});
  std::vector<std::string> lines(100, "line");
  lines[99] = "the last line";
  Write("full.ISS", IssBytes(many, lines));
  EXPECT_EQ(load_iss("full.ims"), 1);
  EXPECT_EQ(Total_event, 1000);
  EXPECT_STREQ(Text[99], "the last line");
}

TEST_F(IssTest, TheLineAndTheNextOneOnRowsSevenAndEight) {
  Write("song.ISS", IssBytes(kSongEvents, kSong));
  ASSERT_EQ(ready_iss("song.ims"), 1);
  Scribble();
  Iss_count = 3;  // on line 1
  iss_line_out();
  const AnsiScreen s = Screen();
  // Row 7 is blanked over all 80 columns, row 8 over 76, so four of the scribbled x remain there.
  EXPECT_EQ(s.Row(7), kSong[1] + std::string(80 - kSong[1].size(), ' '));
  EXPECT_EQ(s.Row(8), kSong[2] + std::string(76 - kSong[2].size(), ' ') + "xxxx");
  EXPECT_EQ(s.At(1, 7).colour, 34);  // blue
  EXPECT_EQ(s.At(1, 8).colour, 34);
  EXPECT_FALSE(s.overflow);
}

TEST_F(IssTest, PastTheLastLineRowEightIsOnlyBlanked) {
  Write("song.ISS", IssBytes(kSongEvents, kSong));
  ASSERT_EQ(ready_iss("song.ims"), 1);
  Scribble();
  // now_line lies past the three lines loaded, which keeps row 8 empty; row 7 still takes its line
  // from the current event.
  now_line = 4;
  Iss_count = 0;
  iss_line_out();
  const AnsiScreen s = Screen();
  EXPECT_EQ(s.Row(7, 1, 27), kSong[0]);
  EXPECT_EQ(s.Row(8), std::string(76, ' ') + "xxxx");
}

TEST_F(IssTest, BeneathTheLastLoadedLineTheNextTableRowShows) {
  // This file has four lines and the next one three, so loading the second leaves row 3 of the
  // table as it was.
  Write("first.ISS", IssBytes({}, {"a", "b", "c", "left over"}));
  ASSERT_EQ(load_iss("first.ims"), 1);
  Write("song.ISS", IssBytes(kSongEvents, kSong));
  ASSERT_EQ(ready_iss("song.ims"), 1);
  Iss_count = 4;  // on line 2, the last of this file
  iss_line_out();
  EXPECT_EQ(Screen().Row(8, 1, 9), "left over");
}

TEST_F(IssTest, TheWordIsRewrittenInYellowInItsPlace) {
  // The second line fills its 64 bytes without a terminator, and its word claims bytes 60 to 69.
  Write("song.ISS", IssBytes({{0, 0, 5, 3}, {10, 1, 60, 10}}, {"0123456789", std::string(63, 'q') + "Z"}));
  ASSERT_EQ(ready_iss("song.ims"), 1);
  iss_line_out();
  iss_word_out();
  AnsiScreen s = Screen();
  EXPECT_EQ(s.Row(7, 1, 10), "0123456789");
  // Byte 5 is column 6, so a word of three bytes covers columns 6 to 8. Colour 93 is bright
  // yellow, 34 blue.
  for (int c = 1; c <= 10; ++c) EXPECT_EQ(s.At(c, 7).colour, c >= 6 && c <= 8 ? 93 : 34) << c;

  // A word running past its line's 64 bytes stops at the line's end.
  Iss_count = 1;
  iss_line_out();
  iss_word_out();
  s = Screen();
  EXPECT_EQ(s.Row(7, 61, 64), "qqqZ");
  EXPECT_EQ(s.At(61, 7).colour, 93);
  EXPECT_EQ(s.At(65, 7).colour, 34);
  // Four bytes are written from column 61, which leaves the cursor at 65.
  EXPECT_EQ(pc::console_column(), 65);
}

TEST_F(IssTest, AnEmptyWordStillTakesTheColourAndTheCursorToItsPlace) {
  // The second event has a negative length, which must act like zero.
  Write("song.ISS", IssBytes({{0, 0, 5, 0}, {0, 0, 3, -2}}, {"0123456789", "next"}));
  ASSERT_EQ(ready_iss("song.ims"), 1);
  for (uint16_t i = 0; i < 2; ++i) {
    Iss_count = i;
    iss_line_out();
    iss_word_out();
    EXPECT_EQ(pc::console_column(), IssData[i].Number + 1) << i;
    EXPECT_EQ(pc::console_row(), 7) << i;
  }
  pc::console_write("x");
  const AnsiScreen s = Screen();
  // The cursor stood at column 4 after the second event, so the x replaces the "3" there and comes
  // out yellow.
  EXPECT_EQ(s.Row(7, 1, 10), "012x456789");
  EXPECT_EQ(s.At(4, 7).colour, 93);
  EXPECT_EQ(s.At(3, 7).colour, 34);
}

TEST_F(IssTest, HangulWordsKeepTheirColumns) {
  // "하나 둘" in Johab: each syllable two bytes and two columns.
  const std::string line = "\xD0\x61\x90\x61 \x96\x89";
  // Offsets count bytes, and since a syllable takes two bytes and two columns, byte 2 is column 3
  // and byte 5 is column 6.
  Write("kor.ISS", IssBytes({{0, 0, 2, 2}, {5, 0, 5, 2}}, {line}));
  ASSERT_EQ(ready_iss("kor.ims"), 1);
  iss_line_out();
  iss_word_out();
  // The line is not drawn again before the second word, so the first one stays yellow.
  Iss_count = 1;
  iss_word_out();
  const AnsiScreen s = Screen();
  EXPECT_EQ(s.Row(7, 1, 7), "\xED\x95\x98\xEB\x82\x98 \xEB\x91\x98");  // 하나 둘
  EXPECT_EQ(s.At(1, 7).colour, 34);
  EXPECT_EQ(s.At(3, 7).colour, 93);
  EXPECT_EQ(s.At(6, 7).colour, 93);
}

// A Johab pair is a set top bit and three 5-bit codes: initial, vowel and final. D0 65 splits into
// 20, 3 and 5, the three letters of its syllable. A pair of fillers becomes two spaces, which
// keeps its two columns.
TEST(JohabOnTheConsole, SyllablesLettersAndBrokenPairs) {
  const struct {
    std::string johab, utf8;
  } cases[] = {
      {"\xD0\x65", "\xED\x95\x9C"},  // 한
      {"\x89\xC1", "\xEA\xB3\xBC"},  // 과
      {"\x8B\x69", "\xEA\xB8\x80"},  // 글
      {"\x88\x41", "\xE3\x84\xB1"},  // ㄱ alone (vowel and final fillers)
      {"\x84\x61", "\xE3\x85\x8F"},  // ㅏ alone
      {"\x84\x45", "\xE3\x84\xB4"},  // final ㄴ alone
      {"\x84\x41", "  "},            // fillers only
      {"ab\xD0", "ab?"},             // cut off by the end
      {"x\xD0\x65y", "x\xED\x95\x9Cy"},
  };
  for (const auto& c : cases) EXPECT_EQ(JohabToConsole(c.johab), c.utf8);
}

TEST_F(IssTest, EventsPointingOutsideTheTablesShowNothingBeyondThem) {
  Write("odd.ISS", IssBytes({{0, -1, 0, 5}, {0, 99, 0, 5}, {0, 0, -4, 3}, {0, 0, 70, 3}, {0, 0, 2, -1}},
                            {std::string(64, 'w')}));  // a line without its terminator
  ASSERT_EQ(ready_iss("odd.ims"), 1);
  // Row 99 is the last of the table, so the line shown beneath it would lie outside.
  std::memcpy(Text[99], "ninety-nine", 12);
  for (uint16_t i = 0; i < 5; ++i) {
    Iss_count = i;
    iss_line_out();
    iss_word_out();
  }
  // The table holds 1,000 events, so this index is one past the last; both calls must return
  // without writing a byte.
  Iss_count = 1000;
  const std::string before = capture_.text();
  iss_line_out();
  iss_word_out();
  EXPECT_EQ(capture_.text(), before);
  const AnsiScreen s = Screen();
  EXPECT_FALSE(s.overflow);
  // The unterminated line ends after 64 characters and does not run on into the next row of the
  // table.
  EXPECT_EQ(s.Row(7), std::string(64, 'w') + std::string(16, ' '));
}
